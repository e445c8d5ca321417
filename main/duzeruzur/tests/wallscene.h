// The scene the re-projection run tests render: the camera at the origin
// with a 90-degree view of an 8 x 6 frame, facing a wall at z = -2 that
// fills the view, every frame of its shot one flat grey picture.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "duzeruzur/vsrender.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/readerpool.h"
#include "mesh/tests/meshfixture.h"
#include "prep/resampletab.h"

class WallSceneTest : public MeshTest {
protected:
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    BuildLanczos2Tables();
  }
  // The test installs the image source that hands out `picture`.
  void SetUp() override {
    MeshTest::SetUp();
    picture = NewGeneric24(8, 6, nullptr, 0);
    std::vector<uint8_t> row(3 * 8, 120);
    for (int y = 0; y < 6; ++y) picture->PutRow8(0, y, 8, row.data());
    picture->AddRef();
    scene.SetDouble(8.0 / 6, A_SHOT, 0, ShotF::ImageAspect);
    for (int f = 0; f < 100; ++f) scene.SetObjFOV(cam, f, 1, M_PI / 2);
    PoseObject(cam, 0, {0, 0, 0});
    MeshWith({{-50, -50, -2}, {50, -50, -2}, {50, 50, -2}, {-50, 50, -2}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
    scene.Get(DT_LONG, &camId, sizeof camId, A_OBJ, cam.row, ObjF::UniqueId);
  }
  void TearDown() override {
    ResetDuzeRuzurImageSource();
    picture->Release();
    ReaderPool::Flush();
    MeshTest::TearDown();
  }
  ImgBuffer* picture = nullptr;
  int64_t camId = 0;
};
