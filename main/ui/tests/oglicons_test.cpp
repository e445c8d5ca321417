// Icon strips: the records of the Parts' strip layouts, and icons drawn into
// an offscreen OpenGL view and read back (row order, colour order, hot spot
// and scaling).
#include "ui/oglicons.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ui/tests/offscreengl.h"

namespace {

// A 32-bit BMP image, cells of one colour each (0xRRGGBBAA), icon order row
// by row from the top.
std::vector<unsigned char> Strip(int w, int h, int cw = 1, int ch = 1, std::vector<uint32_t> colours = {0}) {
  std::vector<unsigned char> v(54 + static_cast<size_t>(w) * h * 4, 0);
  auto put = [&](int at, int x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<unsigned char>(x >> (8 * i));
  };
  v[0] = 'B';
  v[1] = 'M';
  put(18, w);
  put(22, h);
  v[28] = 32;
  const int perRow = w / cw;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      size_t cell = static_cast<size_t>(y / ch * perRow + x / cw);
      uint32_t c = cell < colours.size() ? colours[cell] : 0;
      unsigned char* p = &v[54 + (static_cast<size_t>(h - 1 - y) * w + x) * 4];
      p[0] = c >> 8 & 255;   // blue
      p[1] = c >> 16 & 255;  // green
      p[2] = c >> 24;        // red
      p[3] = c & 255;
    }
  }
  return v;
}

class OGLIconsTest : public OffscreenGLTest {
 protected:
  void TearDown() override {
    OGLIcons::Free(&icons_);
    OffscreenGLTest::TearDown();
  }
  OGLIcons icons_{};
};

TEST_F(OGLIconsTest, RecordsFollowTheCellGrid) {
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
      EXPECT_FLOAT_EQ(r.texLeft, static_cast<float>(c.cw * (n % perRow)) / c.w);
      EXPECT_FLOAT_EQ(r.texTop, static_cast<float>(c.ch * (n / perRow)) / c.h);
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
    EXPECT_EQ(mode, GL_TEXTURE);
    glMatrixMode(GL_MODELVIEW);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<unsigned char> px = ReadBack();
    auto rgb = [&](int x, int y) {
      const unsigned char* p = &px[(static_cast<size_t>(y) * w_ + x) * 4];
      return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    };
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        bool in = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
        ASSERT_EQ(rgb(x, y), in ? c.rgb : 0u) << "icon " << c.index << " at " << x << ", " << y;
      }
    }
  }
}

}  // namespace
