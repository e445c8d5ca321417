// The perspective view's shot images: row 0 at the bottom, opaque unless
// an alpha is asked for, and with the roto flag the object's roto matte as
// that alpha (not the image's own).
#include "app/perspshotimage.h"

#include <gtest/gtest.h>

#include <vector>

#include "camview/tests/camtest.h"
#include "roto/access/rotoaccess.h"

namespace {

class PerspShotImageTest : public CamTest {};

TEST_F(PerspShotImageTest, TheRotoFlagMakesTheObjectsMatteTheAlpha) {
  // A full-frame spline belongs to the camera only: its matte is 255
  // everywhere, another object's 0.
  const int sp = scene.CreateSpline(0, SplineShape::FullFrame());
  scene.SetSplineObject(sp, cam);
  const int moving = scene.NewObject(1).row;
  struct {
    int object, flags, alpha;
    const char* what;
  } cases[] = {
      {cam.row, 2 | 4, 255, "the camera's matte"},
      {moving, 2 | 4, 0, "another object's matte"},
      {moving, 0, 255, "no alpha asked for: opaque"},
  };
  for (const auto& c : cases) {
    ImgBuffer* frame = QuadrantFrame(8, 6);
    frame->AddRef();
    std::vector<uint8_t> rgba;
    int W = 0, H = 0;
    ASSERT_TRUE(ShotFrameRGBA(&scene, frame, 0, c.object, 0, c.flags, &rgba, &W, &H)) << c.what;
    ASSERT_EQ(W, 8);
    ASSERT_EQ(H, 6);
    int wrong = 0;
    for (int p = 0; p < W * H; ++p) wrong += rgba[4 * size_t(p) + 3] != c.alpha;
    EXPECT_EQ(wrong, 0) << c.what;
    // Row 0 is the image's bottom row: blue.
    EXPECT_EQ(rgba[0], 0) << c.what;
    EXPECT_EQ(rgba[2], 255) << c.what;
  }
}

}  // namespace
