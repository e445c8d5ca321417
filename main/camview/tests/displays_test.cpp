// The feature panel's display types in the camera view: the filter sizes
// of Small and Big, and each type shows the picture made for it (the
// roto overlay still goes over it).
#include "camview/camdisplays.h"

#include <cstdlib>
#include <vector>

#include "camview/tests/camtest.h"
#include "scene/nodetab.h"
#include "scene/shotaxs.h"
#include "scene/shots/shotimages.h"

namespace {

class DisplaysTest : public CamTest {
 protected:
  void SetUp() override {
    InstallShotImages(kShotImagesOfShots);  // a shot without a file is 1920 x 1080
    CamTest::SetUp();
  }
  void TearDown() override {
    InstallCamDisplayHooks(CamDisplayHooks{});
    CamTest::TearDown();
  }
  void SetBlipSizes(int small, int big) {
    if (scene.GetSafeType(A_SHOT, 0, ShotF::Detector) != DT_NOD) scene.NewNodeTab(A_SHOT, 0, ShotF::Detector);
    scene.SetInt(small, A_SHOT, 0, ShotF::Detector, DetF::SmallBlipSize);
    scene.SetInt(big, A_SHOT, 0, ShotF::Detector, DetF::BigBlipSize);
  }
};

TEST_F(DisplaysTest, BlipFilterSizesAreOddAndAtLeastThree) {
  struct Case {
    int small, big;
    double aspect;  // image aspect of a 1920 x 1080 shot
    int kind, sx, sy;
  };
  const double square = 16.0 / 9.0, twice = 2 * 16.0 / 9.0;
  const Case cases[] = {
      {2, 9, square, 1, 3, 3},  {2, 9, square, 2, 9, 9},  {1, 9, square, 1, 3, 3},
      {6, 9, square, 1, 7, 7},  {7, 9, twice, 1, 7, 5},   {0, 15, twice, 2, 15, 9},
  };
  for (const Case& c : cases) {
    SetBlipSizes(c.small, c.big);
    SetAspect(c.aspect);
    int sx = 0, sy = 0;
    BlipDisplaySizes(&scene, 0, c.kind, &sx, &sy);
    EXPECT_EQ(sx, c.sx) << c.small << " " << c.big << " " << c.kind;
    EXPECT_EQ(sy, c.sy) << c.small << " " << c.big << " " << c.kind;
  }
}

struct Asked {
  int sx = 0, sy = 0, kind = 0;
};
Asked asked;

// A 2 x 2 picture of one grey level: 10 + sx for the filter, kind for edges.
bool Picture(BITMAPINFOHEADER* h, uint8_t** pixels, int level) {
  *h = BITMAPINFOHEADER{};
  h->biSize = 40;
  h->biWidth = h->biHeight = 2;
  h->biPlanes = 1;
  h->biBitCount = 24;
  *pixels = static_cast<uint8_t*>(malloc(16));
  for (int i = 0; i < 16; ++i) (*pixels)[i] = static_cast<uint8_t>(level);
  return true;
}

TEST_F(DisplaysTest, EachTypeShowsItsOwnPicture) {
  CamDisplayHooks hooks;
  hooks.blipFilter = [](QilI*, int, int, int sx, int sy, BITMAPINFOHEADER* h, uint8_t** p) {
    asked.sx = sx;
    asked.sy = sy;
    return Picture(h, p, 10 + sx);
  };
  hooks.edges = [](QilI*, int, int, BITMAPINFOHEADER* h, uint8_t** p, int kind) {
    asked.kind = kind;
    return Picture(h, p, kind);
  };
  InstallCamDisplayHooks(hooks);
  SetBlipSizes(2, 9);
  SetAspect(16.0 / 9.0);
  MakeView(8, 8, 8, 8);
  ImgBuffer* frame = QuadrantFrame(8, 8);
  struct Case {
    int kind, level;
  };
  const Case cases[] = {{1, 13}, {2, 19}, {5, 5}, {6, 6}};
  for (const Case& c : cases) {
    scene.SetInt(c.kind, A_SCENE, ScnF::CameraViewType);
    BITMAPINFOHEADER h{};
    uint8_t* pixels = nullptr;
    bool kept = true;
    ASSERT_TRUE(view->PrepareFrame(frame, &h, &pixels, &kept));
    EXPECT_FALSE(kept);
    EXPECT_EQ(h.biWidth, 2);
    EXPECT_EQ(pixels[0], c.level) << c.kind;
    free(pixels);
  }
  EXPECT_EQ(asked.kind, 6);
  // Normal and B/G (no keying yet) show the frame.
  for (int kind : {0, 4}) {
    scene.SetInt(kind, A_SCENE, ScnF::CameraViewType);
    BITMAPINFOHEADER h{};
    uint8_t* pixels = nullptr;
    bool kept = false;
    ASSERT_TRUE(view->PrepareFrame(frame, &h, &pixels, &kept));
    EXPECT_TRUE(kept) << kind;
    EXPECT_EQ(h.biWidth, 8) << kind;
  }
  scene.SetInt(0, A_SCENE, ScnF::CameraViewType);
  delete frame;
}

int gKeyShown = 0;

// With keying on, the key's picture replaces the frame: the mask whenever
// the dialog asks for it, the checkerboard on B/G Screen and on Normal while
// the dialog shows it but not over an alpha display; nothing without keying.
TEST_F(DisplaysTest, TheKeyShowsByTypeAndTheDialogsSwitches) {
  CamDisplayHooks hooks;
  hooks.key = [](QilI*, int, int, int mask, BITMAPINFOHEADER* h, uint8_t** p) { return Picture(h, p, mask ? 255 : 90); };
  hooks.keyShown = [](QilI*) { return gKeyShown; };
  InstallCamDisplayHooks(hooks);
  MakeView(8, 8, 8, 8);
  ImgBuffer* frame = QuadrantFrame(8, 8);
  struct Case {
    int keying, kind, shown, channel, level;  // level -1: the frame itself
  };
  const Case cases[] = {
      {1, 0, 0, 0, -1}, {1, 0, 1, 0, 90}, {1, 0, 2, 0, 255}, {1, 4, 0, 0, 90}, {1, 4, 2, 0, 255},
      {1, 3, 2, 0, 255}, {1, 0, 2, 5, 255}, {1, 3, 1, 0, -1}, {1, 4, 1, 5, -1},
      {0, 4, 1, 0, -1},  {0, 0, 2, 0, -1},
  };
  for (const Case& c : cases) {
    scene.SetInt(c.keying, A_SHOT, 0, ShotF::BgEnable);
    scene.SetInt(c.kind, A_SCENE, ScnF::CameraViewType);
    gKeyShown = c.shown;
    view->channel = c.channel;
    BITMAPINFOHEADER h{};
    uint8_t* pixels = nullptr;
    bool kept = false;
    ASSERT_TRUE(view->PrepareFrame(frame, &h, &pixels, &kept));
    const bool key = h.biWidth == 2 && !kept;
    EXPECT_EQ(key, c.level >= 0) << c.keying << c.kind << c.shown << c.channel;
    if (key) { EXPECT_EQ(pixels[0], c.level); }
    if (!kept) free(pixels);
  }
  view->channel = 0;
  scene.SetInt(0, A_SCENE, ScnF::CameraViewType);
  delete frame;
}

}  // namespace
