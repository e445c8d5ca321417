// Icon strips: the records of the strip layouts, and icons drawn into
// an offscreen OpenGL view and read back (row order, colour order, hot spot
// and scaling).
#include "ui/oglicons.h"
#include "ui/oglbuttons.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ui/tests/offscreengl.h"

namespace {

class OGLIconsTest : public OffscreenGLTest {
 protected:
  void TearDown() override {
    // The texture belongs to the view's context, so it is released before the base class destroys
    // the view.
    OGLIcons::Free(&icons_);
    OffscreenGLTest::TearDown();
  }
  // Zero-initialised so that Free has a defined state to work on even in a test that never loads
  // this strip.
  OGLIcons icons_{};
};

TEST_F(OGLIconsTest, RecordsFollowTheCellGrid) {
  // With a half-size strip the drawn size and hot spot halve, while the texture fractions stay
  // those of the full strip. In the third case 100 / 42 gives 2 columns and 64 / 32 gives 2 rows,
  // so 4 icons. A strip narrower or lower than one cell has none.
  struct Case {
    int w, h, cw, ch;
    bool half;
    int count;
    float drawW, drawH, hotX, hotY, texW;
  } cases[] = {
      {756, 64, 42, 64, true, 18, 21, 32, 11, 16, 42.0f / 756},  // 10.5 goes to 11
      {756, 64, 42, 64, false, 18, 42, 64, 21, 32, 42.0f / 756},
      {100, 64, 42, 32, false, 4, 42, 32, 21, 16, 42.0f / 100},  // the partial column is not an icon
      {40, 64, 42, 64, false, 0, 0, 0, 0, 0, 0},
      {84, 30, 42, 32, false, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> strip = Strip(c.w, c.h), half = Strip(c.w / 2, c.h / 2);
    OGLIcons::Load(&icons_, strip.data(), strip.size(), c.cw, c.ch, c.half ? half.data() : nullptr, half.size(), 0);
    // A texture is made even when the strip holds no whole cell, so the count is what tells
    // whether there are icons.
    ASSERT_NE(icons_.texture, 0u);
    EXPECT_EQ(icons_.width, c.w);
    ASSERT_EQ(icons_.count, c.count) << c.w << "x" << c.h;
    for (int n = 0; n < c.count; ++n) {
      const IconRecord& r = icons_.icons[n];
      const int perRow = c.w / c.cw;
      EXPECT_EQ(r.drawWidth, c.drawW);
      EXPECT_EQ(r.drawHeight, c.drawH);
      EXPECT_EQ(r.hotX, c.hotX);
      EXPECT_EQ(r.hotY, c.hotY);
      EXPECT_FLOAT_EQ(r.texWidth, c.texW);
      // Icons are numbered row by row. In the third case icon 3 is column 1, row 1: left 42 / 100,
      // top 32 / 64.
      EXPECT_FLOAT_EQ(r.texLeft, static_cast<float>(c.cw * (n % perRow)) / c.w);
      EXPECT_FLOAT_EQ(r.texTop, static_cast<float>(c.ch * (n / perRow)) / c.h);
      // cellX is in drawing units, not strip pixels: icon 1 of the first case starts at 42 * 0.5 =
      // 21.
      EXPECT_EQ(r.cellX, c.cw * (n % perRow) * (c.half ? 0.5f : 1.0f));
    }
    OGLIcons::Free(&icons_);
  }
}

TEST_F(OGLIconsTest, IconsAreDrawnAboutTheirHotSpotInTheirOwnColours) {
  const uint32_t red = 0xFF0000FF, green = 0x00FF00FF, blue = 0x0000FFFF, white = 0xFFFFFFFF;
  std::vector<unsigned char> strip = Strip(32, 32, 16, 16, {red, green, blue, white});
  OGLIcons::Load(&icons_, strip.data(), strip.size(), 16, 16, nullptr, 0, 0);
  ASSERT_EQ(icons_.count, 4);
  struct Case {
    int index;
    double scale;
    uint32_t rgb;
    // The hot spot of a 16-pixel icon is (8, 8), so at scale 1 it covers x from 30 - 8 = 22 to 37
    // and y from 20 - 8 = 12 to 27. At scale 2 the distance doubles: x from 30 - 16 = 14 to 45.
    int x0, y0, x1, y1;  // covered pixels, inclusive
  } cases[] = {
      {2, 1, 0x0000FF, 22, 12, 37, 27},  // the bottom-left cell: rows run from the top
      {1, 1, 0x00FF00, 22, 12, 37, 27},
      {3, 2, 0xFFFFFF, 14, 4, 45, 35},  // doubled about the hot spot at (30, 20)
      {0, 1, 0xFF0000, 22, 12, 37, 27},
  };
  for (const Case& c : cases) {
    BeginFrame();
    OGLIcons::DrawSingle(&icons_, c.index, 30, 20, c.scale, c.scale);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // DrawSingle leaves the texture matrix selected, so a caller must choose the modelview matrix
    // again before changing it.
    EXPECT_EQ(mode, GL_TEXTURE);
    glMatrixMode(GL_MODELVIEW);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<unsigned char> px = ReadBack();
    auto rgb = [&](int x, int y) { return Rgb(px, x, y); };
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        bool in = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
        // Checks the whole view, so an icon that is shifted, too large or bleeding in from a
        // neighbouring cell fails as well as a wrong colour.
        ASSERT_EQ(rgb(x, y), in ? c.rgb : 0u) << "icon " << c.index << " at " << x << ", " << y;
      }
    }
  }
}

// Two columns of 16-pixel cells from (8, 4): buttons 0 and 1 on the first
// row, 2 on the second.
TEST_F(OGLIconsTest, AButtonGridDrawsEachButtonsIconInItsCell) {
  OGLButtonGrid grid_;
  grid_.originX = 8;
  grid_.originY = 4;
  grid_.cellWidth = grid_.cellHeight = 16;
  // The offset equals the icons' hot spot, so each icon fills its cell exactly: button 0 is drawn
  // about (16, 12) and covers 8 to 23 across and 4 to 19 down.
  grid_.drawOffsetX = grid_.drawOffsetY = 8;
  grid_.rows = grid_.columns = 2;
  for (int id : {101, 102, 103}) OGLButtonGrid::AddButton(&grid_, id, 1, 2, 3, 0);
  std::vector<unsigned char> strip = Strip(64, 16, 16, 16, {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF});
  OGLIcons::Load(&grid_.icons, strip.data(), strip.size(), 16, 16, nullptr, 0, 0);
  grid_.buttons[0]->on = 1;         // green
  grid_.buttons[1]->enabled = -1;   // hidden: nothing
  grid_.buttons[2]->enabled = 0;    // disabled: white
  BeginFrame();
  OGLButtonGrid::Draw(&grid_);
  glMatrixMode(GL_MODELVIEW);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  std::vector<unsigned char> px = ReadBack();
  auto rgb = [&](int x, int y) { return Rgb(px, x, y); };
  EXPECT_EQ(rgb(8, 4), 0x00FF00u);
  // With (8, 4) this is the opposite corner of cell 0, which pins both position and size.
  EXPECT_EQ(rgb(23, 19), 0x00FF00u);
  // Inside the hidden button's cell, which stays black.
  EXPECT_EQ(rgb(30, 10), 0u);
  EXPECT_EQ(rgb(15, 27), 0xFFFFFFu);
  EXPECT_EQ(rgb(7, 4), 0u);
  EXPECT_EQ(rgb(8, 36), 0u);
  // The grid is local, so TearDown does not reach it; it is freed here while the context is still
  // current.
  OGLButtonGrid::Free(&grid_);
}

}  // namespace
