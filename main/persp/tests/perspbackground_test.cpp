// The shot image behind a locked view: the part of the image the 2-D zoom
// and pan window shows, and its pixels in an offscreen view.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "persp/perspect.h"
#include "persp/tests/perspmeshgl.h"

namespace {

constexpr int W = 8, H = 4;  // aspect 2

// Bottom-up blue-green-red rows padded to 4 bytes: blue 30 x column, green
// 60 x row from the bottom, red 200.
std::vector<uint8_t> Picture() {
  const size_t rowBytes = (W * 3 + 3) & ~3;
  std::vector<uint8_t> px(rowBytes * H, 0);
  for (int r = 0; r < H; r++)
    for (int c = 0; c < W; c++) {
      uint8_t* p = &px[r * rowBytes + 3 * c];
      p[0] = uint8_t(30 * c), p[1] = uint8_t(60 * r), p[2] = 200;
    }
  return px;
}

class PerspBackgroundTest : public PerspMeshGLTest {};

TEST_F(PerspBackgroundTest, TheZoomAndPanWindowPicksTheVisibleColumnsAndRows) {
  const double w = w_, h = h_;
  const struct {
    const char* name;
    double zoom, ox, oy;
    bool visible;
    int c0, nc, r0, nr;
    double rx, ry, zoomX;
  } cases[] = {
      // The image is w / 2 points high, centred: y from -0.625 to 0.625.
      {"zoom 1", 1, 0, 0, true, 0, W, 0, H, -1, -0.625, w / W},
      // The window's y from -0.5 to 0.5 leaves out the bottom row and most of the top one.
      {"zoom 2, right half", 2, 0.5, 0, true, W / 2, W / 2, 1, 3, -1, -0.625, 2 * w / W},
      {"panned off to the right", 1, 2.5, 0, false, 0, 0, 0, 0, 0, 0, 0},
      {"panned off upwards", 1, 0, 3, false, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    view->zoom2D = c.zoom, view->offset2D[0] = c.ox, view->offset2D[1] = c.oy;
    PerspBackgroundRect r;
    ASSERT_EQ(PerspBackgroundWindow(view.get(), W, H, 2, &r), c.visible) << c.name;
    if (!c.visible) continue;
    EXPECT_EQ(r.c0, c.c0) << c.name;
    EXPECT_EQ(r.nc, c.nc) << c.name;
    EXPECT_EQ(r.r0, c.r0) << c.name;
    EXPECT_EQ(r.nr, c.nr) << c.name;
    EXPECT_NEAR(r.rx, c.rx, 1e-12) << c.name;
    EXPECT_NEAR(r.ry, c.ry * 128 / h * w / 160, 1e-12) << c.name;
    EXPECT_NEAR(r.zoomX, c.zoomX, 1e-12) << c.name;
  }
}

// At zoom 2 and offset (0.5, 0), view column 0 shows image column W/2,
// each image pixel 2 w / W view pixels wide; just below the view's centre
// is the image's row 1 (rows from the bottom).
TEST_F(PerspBackgroundTest, PixelsOfTheVisibleWindowLandAtDoubledZoom) {
  view->zoom2D = 2, view->offset2D[0] = 0.5;
  const std::vector<uint8_t> picture = Picture();
  BeginLit();
  glDisable(GL_LIGHTING);
  PerspDrawBackgroundPixels(view.get(), picture.data(), W, H, 2);
  glFinish();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const std::vector<unsigned char> px = ReadBack();
  const int step = 2 * w_ / W, y = h_ / 2 + 4;
  const struct {
    int x;
    uint32_t rgb;  // 0xRRGGBB
  } cases[] = {
      {0, 200u << 16 | 60 << 8 | 120},  // column 4
      {step - 1, 200u << 16 | 60 << 8 | 120},
      {step, 200u << 16 | 60 << 8 | 150},  // column 5
      {w_ - 1, 200u << 16 | 60 << 8 | 210},  // column 7
  };
  for (const auto& c : cases) EXPECT_EQ(Rgb(px, c.x, y), c.rgb) << c.x;
  EXPECT_EQ(Rgb(px, 0, y - 8), 200u << 16 | 120 << 8 | 120);  // row 2 above the centre
  // Depth writes were off and are on again.
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_TRUE(mask);
}

}  // namespace
