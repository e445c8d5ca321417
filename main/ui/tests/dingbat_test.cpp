// The glyphs' geometry and their cache.
#include "ui/dingbat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Row r of a rendered glyph as text, top row first: '.' transparent, else
// the digit of the slot whose colour the pixel has (slot colours 1, 2, 3 in
// red). Colours are all 0 without preferences, so classify directly.
std::string Rows(Dingbat& g, int w, int h) {
  g.width = w;
  g.height = h;
  g.Layout();
  std::string out;
  for (int r = h - 1; r >= 0; --r) {
    for (int c = 0; c < w; ++c) {
      int slot = g.ClassifyPoint(-w / 2.0 + c + 0.5, -h / 2.0 + r + 0.5);
      out += slot < 0 ? '.' : static_cast<char>('0' + slot);
    }
    out += '\n';
  }
  return out;
}

const int kColours[] = {1, 2, 3};

TEST(Dingbat, CheckBoxFramesAndMarksAt13Pixels) {
  Chexbox off(0, kColours), mixed(3, kColours), on(1, kColours);
  const std::string frame = Rows(off, 13, 13);
  EXPECT_EQ(frame.substr(0, 14), "0000000000000\n");
  EXPECT_EQ(frame.substr(2 * 14, 14), "00.........00\n") << "a 2-pixel frame";
  const std::string centre = Rows(mixed, 13, 13);
  EXPECT_EQ(centre.substr(6 * 14, 14), "00..00000..00\n") << "a 5 x 5 centre square";
  const std::string mark = Rows(on, 13, 13);
  EXPECT_EQ(mark.find('.'), std::string::npos) << "no transparent pixel";
  EXPECT_NE(mark.find('2'), std::string::npos);
}

TEST(Dingbat, RadioRingAndDot) {
  RadioDot on(1, kColours), off(0, kColours);
  const std::string dot = Rows(on, 13, 13);
  EXPECT_EQ(dot[6 * 14 + 6], '2');
  EXPECT_EQ(dot[6 * 14 + 0], '0');
  EXPECT_EQ(dot[0], '.');
  const std::string ring = Rows(off, 13, 13);
  EXPECT_EQ(ring[6 * 14 + 6], '.');
  EXPECT_EQ(ring[6 * 14 + 0], '0');
}

TEST(Dingbat, HalfCoveredPixelGetsAlpha128AndTheSlotsColour) {
  // Left half of the box opaque in slot 0.
  struct Half : Dingbat {
    int ClassifyPoint(double x, double) override { return x < 0 ? 0 : -1; }
    int GetColors(const int** list) override {
      static const int k[] = {5};
      *list = k;
      return 1;
    }
  } half;
  EXPECT_EQ(half.Update(1, 1), 1);
  uint8_t* px = half.Render(1);
  ASSERT_TRUE(px);
  EXPECT_EQ(px[3], 128);
  std::free(px);
  EXPECT_EQ(half.Update(1, 1), 2) << "nothing changed";
  EXPECT_EQ(half.Update(2, 1), 1);
}

}  // namespace

namespace {

TEST(Dingbat, TheDropArrowIsAChevronPointingDown) {
  DropArr arrow(0);
  const std::string rows = Rows(arrow, 16, 16);
  // u = 1: the joint at (0, -3) lies below the centre, the ends at y = 2.
  auto at = [&](int col, int row) { return rows[row * 17 + col]; };
  EXPECT_EQ(at(7, 10), '0') << "the joint, below the centre";
  EXPECT_EQ(at(8, 10), '0');
  EXPECT_EQ(at(7, 6), '.') << "open above the joint";
  EXPECT_EQ(at(4, 6), '0') << "the left arm rises";
  EXPECT_EQ(at(11, 6), '0') << "the right arm rises";
  EXPECT_EQ(at(0, 6), '.') << "square ends stop the arms";
}

}  // namespace
