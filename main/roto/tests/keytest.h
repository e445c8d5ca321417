// Keyed shots for tests: shot 0 reading one picture file, made of flat
// rectangles on a background.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camview/tests/camtest.h"
#include "image/factory.h"
#include "image/readerpool.h"
#include "image/writerchoice.h"
#include "scene/shots/shotimages.h"
#include "testing/testutil.h"

struct KeyPatch {
  int x0, y0, x1, y1;  // end-exclusive
  uint8_t r, g, b;
};

class KeyTest : public CamTest {
 protected:
  void SetUp() override {
    InstallShotImages(kShotImagesOfShots);
    CamTest::SetUp();
  }
  void TearDown() override {
    CamTest::TearDown();
    ReaderPool::Flush();
  }
  // An 8-bit picture of the background colour with the patches on it.
  static ImgBuffer* Picture(int w, int h, const uint8_t bg[3], const std::vector<KeyPatch>& patches) {
    ImgBuffer* image = NewGeneric24(w, h, nullptr, 1);
    std::vector<uint8_t> row(3 * static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint8_t* c = bg;
        uint8_t own[3];
        for (const KeyPatch& p : patches) {
          if (x >= p.x0 && x < p.x1 && y >= p.y0 && y < p.y1) {
            own[0] = p.r, own[1] = p.g, own[2] = p.b;
            c = own;
          }
        }
        row[3 * x] = c[2];
        row[3 * x + 1] = c[1];
        row[3 * x + 2] = c[0];
      }
      image->PutRow8(0, y, w, row.data());
    }
    return image;
  }
  // Shot 0 reads the picture (written to a file) at every frame; the
  // picture is deleted.
  void UseFrame(ImgBuffer* image) {
    const std::string file = MakeTempDir("greenkey") + "/plate_0001.bmp";
    ASSERT_EQ(WriteImageFile(file.c_str(), image, nullptr, 1.0), 1);
    SetAspect(static_cast<double>(image->Wid()) / image->Hei());
    delete image;
    scene.SetString(file.c_str(), A_SHOT, 0, ShotF::Name);
    scene.ResyncShots();
    int w = 0, h = 0;
    scene.GetShotImages(0)->GetSize(&w, &h);
    ASSERT_GT(w, 0);
  }
};
