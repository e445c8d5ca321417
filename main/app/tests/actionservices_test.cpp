// What start-up gives the keyboard actions: the Far toggle of the listed
// meshes parents them to the active camera by position only (and frees them
// again), each keeping where it is at the current frame.
#include <gtest/gtest.h>

#include "app/appentry.h"
#include "app/tests/apptest.h"
#include "core/transform.h"
#include "mesh/data/meshrow.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/actions.h"

namespace {

class ActionServicesTest : public AppSceneTest {
 protected:
  void SetUp() override {
    AppSceneTest::SetUp();
    InstallAppHooks();
    scene->mondoDepth++;
    camera = scene->activeObject;
    scene->SetInt(0, A_SHOT, 0, ShotF::Start);
    scene->SetInt(9, A_SHOT, 0, ShotF::Stop);
    scene->SetInt(10, A_SHOT, 0, ShotF::FrameCount);
    HexKey key{2, -1, 4, 0.2, 0.3, 0.1, 2, DefaultPathKeyTypes};
    for (int f = 0; f < 10; ++f) scene->SetObjPathKey(camera, f, &key, kPathSeed);
    mesh = CreateMesh(scene.get());
    SetMeshWorldTransform(scene.get(), mesh, 3, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7}});
    scene->SetInt(mesh, A_SCENE, ScnF::MultiSelection, 0);
    scene->currentFrame = 3;
    scene->mondoDepth--;
  }
  Transform World() {
    Transform t;
    GetMeshWorldTransform(scene.get(), mesh, 3, &t);
    return t;
  }
  ObjRef camera;
  int mesh = -1;
};

TEST_F(ActionServicesTest, FarParentsTheListedMeshToTheCameraAndBackInPlace) {
  const Transform before = World();
  DoAction(scene.get(), 2059, 0);
  EXPECT_EQ(scene->GetInt(A_MESH, mesh, MeshF::Parent), camera.row);
  EXPECT_EQ(scene->GetInt(A_MESH, mesh, MeshF::IsFar), 1);
  Transform after = World();
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(after.m[k], before.m[k], 1e-9) << k;

  DoAction(scene.get(), 2059, 0);
  EXPECT_EQ(scene->GetInt(A_MESH, mesh, MeshF::Parent), -1);
  EXPECT_EQ(scene->GetInt(A_MESH, mesh, MeshF::IsFar), 0);
  after = World();
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(after.m[k], before.m[k], 1e-9) << k;
}

}  // namespace
