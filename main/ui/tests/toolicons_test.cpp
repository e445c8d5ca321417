// The built-in tool icon strip: the generated pictures (layout, ink inside
// every cell and never on its rim, distinct symbols, the looks) and the
// loaded strip drawn into an offscreen OpenGL view at both resolutions.
#include "ui/toolicons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/oglicons.h"
#include "ui/tests/offscreengl.h"

namespace {

// A 32-bit BMP file image read back: blue, green, red, alpha at (x, y), y
// from the top.
struct Bmp {
  const unsigned char* data;
  size_t size;
  int32_t Field(size_t at) const {
    int32_t v;
    std::memcpy(&v, data + at, 4);
    return v;
  }
  int Width() const { return Field(18); }
  int Height() const { return Field(22); }
  const unsigned char* At(int x, int y) const {
    return data + 54 + (static_cast<size_t>(Height() - 1 - y) * Width() + x) * 4;
  }
};

struct CellInk {
  int inked = 0;  // pixels with any alpha
  int rim = 0;    // of those, on the cell's outer ring
  int maxAlpha = 0;
  long red = 0, blue = 0;  // alpha-weighted sums
};

CellInk Ink(const Bmp& b, int cell, int column, int row) {
  CellInk ink;
  for (int y = 0; y < cell; ++y) {
    for (int x = 0; x < cell; ++x) {
      const unsigned char* p = b.At(column * cell + x, row * cell + y);
      if (p[3] == 0) continue;
      ++ink.inked;
      if (x == 0 || y == 0 || x == cell - 1 || y == cell - 1) ++ink.rim;
      ink.maxAlpha = std::max<int>(ink.maxAlpha, p[3]);
      ink.red += p[2] * p[3];
      ink.blue += p[0] * p[3];
    }
  }
  return ink;
}

bool SameCell(const Bmp& b, int cell, int c0, int c1, int row) {
  for (int y = 0; y < cell; ++y)
    if (std::memcmp(b.At(c0 * cell, row * cell + y), b.At(c1 * cell, row * cell + y), cell * 4) !=
        0)
      return false;
  return true;
}

TEST(ToolIconStrips, EveryCellHoldsItsOwnSymbolInsideItsRim) {
  const unsigned char *a, *b;
  size_t na, nb;
  ToolIconStrips(&a, &na, &b, &nb);
  struct Case {
    Bmp bmp;
    int cell;
  } cases[] = {{{a, na}, kToolIconCell}, {{b, nb}, kToolIconCell / 2}};
  for (const Case& c : cases) {
    const Bmp& bmp = c.bmp;
    ASSERT_EQ(bmp.Width(), c.cell * kToolSymbolCount);
    ASSERT_EQ(bmp.Height(), c.cell * kToolLookCount);
    EXPECT_EQ(bmp.data[28], 32);
    ASSERT_EQ(bmp.size, 54 + static_cast<size_t>(bmp.Width()) * bmp.Height() * 4);
    for (int s = 0; s < kToolSymbolCount; ++s) {
      CellInk looks[kToolLookCount];
      for (int l = 0; l < kToolLookCount; ++l) {
        looks[l] = Ink(bmp, c.cell, s, l);
        EXPECT_GT(looks[l].inked, c.cell * c.cell / 20)
            << "symbol " << s << " look " << l << " cell " << c.cell;
        EXPECT_EQ(looks[l].rim, 0) << "symbol " << s << " look " << l << " cell " << c.cell;
      }
      EXPECT_EQ(looks[kToolNormal].maxAlpha, 255);
      EXPECT_LT(looks[kToolDisabled].maxAlpha, 160) << "the disabled look is faint";
      EXPECT_GT(looks[kToolChecked].red, looks[kToolChecked].blue * 2)
          << "the checked look is amber";
      for (int t = 0; t < s; ++t)
        EXPECT_FALSE(SameCell(bmp, c.cell, s, t, kToolNormal)) << s << " and " << t;
    }
  }
}

class ToolIconsGLTest : public OffscreenGLTest {
 protected:
  void TearDown() override {
    OGLIcons::Free(&icons_);
    OffscreenGLTest::TearDown();
  }
  OGLIcons icons_{};
};

TEST_F(ToolIconsGLTest, IconsDrawAt32PixelsFromEitherLevelCentredOnThePoint) {
  LoadToolIcons(&icons_);
  ASSERT_NE(icons_.texture, 0u);
  ASSERT_EQ(icons_.count, static_cast<int>(kToolSymbolCount) * kToolLookCount);
  const IconRecord& r = icons_.icons[ToolIcon(kToolStop, kToolDisabled)];
  EXPECT_EQ(r.drawWidth, 32);
  EXPECT_EQ(r.drawHeight, 32);
  EXPECT_EQ(r.hotX, 16);
  EXPECT_EQ(r.hotY, 16);
  // The stop square fills the middle of its cell: its centre shows the
  // look's colour, the pixels just beyond the quad the black background.
  struct Case {
    ToolLook look;
    double scale;
    uint32_t centre;
  } cases[] = {
      {kToolNormal, 1, 0xD1D1D1},  {kToolNormal, 2, 0xD1D1D1},   {kToolHot, 1, 0xFFFFFF},
      {kToolChecked, 2, 0xFFB840}, {kToolDisabled, 1, 0x464646},
  };
  for (const Case& c : cases) {
    BeginFrame();
    OGLIcons::DrawSingle(&icons_, ToolIcon(kToolStop, c.look), 60, 50, c.scale, c.scale);
    glMatrixMode(GL_MODELVIEW);
    const std::vector<unsigned char> px = ReadBack();
    const uint32_t centre = Rgb(px, 60, 50);
    for (int k = 0; k < 3; ++k) {
      const int got = centre >> (8 * k) & 255, want = c.centre >> (8 * k) & 255;
      EXPECT_NEAR(got, want, 3) << "look " << c.look << " scale " << c.scale;
    }
    const int reach = static_cast<int>(16 * c.scale);
    EXPECT_EQ(Rgb(px, 60 + reach + 1, 50), 0u);
    EXPECT_EQ(Rgb(px, 60, 50 - reach - 2), 0u);
  }
}

}  // namespace
