// The icon strips' shapes, where their pixels fall in a painted strip, and
// the panels' icon sheet.
#include "ui/panels/iconpaint.h"

#include <gtest/gtest.h>

#include <utility>

#include "ui/buttimage.h"
#include "ui/panels/iconsheet.h"

namespace {

TEST(IconShapes, PointTheirWayAndStrokeTheirLines) {
  const struct {
    IconShape shape;
    int x, y;
    bool in;
  } kCases[] = {
      // A triangle up is wide at its base and narrow at its point.
      {{'^', 3, 13, 4, 12}, 8, 5, true},  {{'^', 3, 13, 4, 12}, 3, 4, false}, {{'^', 3, 13, 4, 12}, 3, 11, true},
      {{'v', 3, 13, 4, 12}, 8, 10, true}, {{'v', 3, 13, 4, 12}, 3, 11, false}, {{'v', 3, 13, 4, 12}, 3, 4, true},
      {{'>', 3, 13, 2, 14}, 3, 2, true},  {{'>', 3, 13, 2, 14}, 12, 2, false},
      // Strokes: the cross on its diagonals, the plus and bar through the middle.
      {{'x', 3, 13, 3, 13}, 3, 3, true},  {{'x', 3, 13, 3, 13}, 8, 4, false}, {{'x', 3, 13, 3, 13}, 12, 3, true},
      {{'+', 3, 13, 3, 13}, 7, 3, true},  {{'+', 3, 13, 3, 13}, 4, 4, false}, {{'-', 3, 13, 3, 13}, 7, 3, false},
      {{'-', 3, 13, 3, 13}, 4, 7, true},
      // The ring is hollow; the square's outline too.
      {{'o', 2, 14}, 8, 8, false},        {{'o', 2, 14}, 8, 3, true},          {{'o', 2, 14}, 2, 2, false},
      {{'s', 2, 14}, 2, 8, true},         {{'s', 2, 14}, 8, 8, false},
      // Nothing lies outside the shape's box.
      {{'|', 4, 12, 4, 12}, 3, 8, false}, {{'|', 4, 12, 4, 12}, 8, 13, false}, {{'|', 4, 12, 4, 12}, 8, 8, true},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.in, InIconShape(c.shape, c.x, c.y)) << c.shape.kind << " at " << c.x << "," << c.y;
}

TEST(IconShapes, AStripHoldsItsCellsSideBySideBottomRowFirst) {
  const IconCell cells[] = {{{}, 0}, {{{'^', 3, 13, 0, 16}}, 1}};
  ButtBitmap strip;
  ASSERT_EQ(&strip, PaintIconStrip(&strip, cells, 2, 200));
  ASSERT_EQ(2 * kIconCell, strip.header.biWidth);
  ASSERT_EQ(kIconCell, strip.header.biHeight);
  const auto alpha = [&](int x, int y) { return strip.pixels[4 * ((kIconCell - 1 - y) * 2 * kIconCell + x) + 3]; };
  EXPECT_EQ(0, alpha(8, 15));                      // the clear first cell
  EXPECT_EQ(255, alpha(kIconCell + 8, 2));         // the point near the top of the second
  EXPECT_EQ(0, alpha(kIconCell + 3, 0));
  EXPECT_EQ(255, alpha(kIconCell + 3, 15));        // its base at the bottom
  EXPECT_EQ(200, strip.pixels[4 * (kIconCell + 3)]);  // in its grey (bottom row)
  const uint8_t* first = strip.pixels;
  EXPECT_EQ(first, PaintIconStrip(&strip, cells, 2, 90)->pixels) << "a painted strip is kept";
}

TEST(IconSheet, ItsDrawnCellsHoldPixelsAndTheRestAreClear) {
  const ButtImageSet sheet = PanelIconSheet();
  ASSERT_NE(nullptr, sheet.normal);
  ASSERT_NE(nullptr, sheet.disabled);
  const int width = sheet.normal->header.biWidth;
  ASSERT_GE(width, (kIconMinus + 1) * kIconCell);
  const auto inked = [&](int cell) {
    int n = 0;
    for (int y = 0; y < kIconCell; ++y)
      for (int x = 0; x < kIconCell; ++x) n += sheet.normal->pixels[4 * (y * width + cell * kIconCell + x) + 3] != 0;
    return n;
  };
  for (int cell : {kIconBackwards, kIconForwards, kIconSave, kIconUndo, kIconRedo, kIconCreate, kIconDelete, kIconUp, kIconDown, kIconBox, kIconCircle,
                   kIconLocked, kIconUnlocked, kIconOn, kIconOff, kIconRgb, kIconRed, kIconGreen, kIconBlue,
                   kIconLuma, kIconPlus, kIconMinus, kIconOneChannel, kIconAllChannels, kIconMaskOff, kIconMaskOn,
                   kIconMore, kIconMaskRgb, kIconAlpha, kIconMatch, kIconDarkSpot, kIconBrightSpot, kIconSymmetric,
                   kIconPlanar, kIconNeural, kIconFinalize, kIconKeyNow, kIconByHand, kIconCliff, kIconEditOffset,
                   kIconOffset, kIconNewOffset, kIconExact, kIconZwt})
    EXPECT_GT(inked(cell), 10) << cell;
  EXPECT_EQ(0, inked(5)) << "a cell no icon uses is clear";
  // The channel icons keep their colours, dimmed like the grey.
  const uint8_t* red = sheet.normal->pixels + 4 * (8 * width + kIconRed * kIconCell + 8);
  EXPECT_GT(red[0], red[1]);
  EXPECT_GT(red[0], red[2]);
  // Every state of a state button looks different from the others, and so
  // do the icons of buttons side by side.
  const auto same = [&](int a, int b) {
    for (int y = 0; y < kIconCell; ++y)
      for (int x = 0; x < 4 * kIconCell; ++x)
        if (sheet.normal->pixels[4 * (y * width + a * kIconCell) + x] !=
            sheet.normal->pixels[4 * (y * width + b * kIconCell) + x])
          return false;
    return true;
  };
  for (auto pair : {std::pair{kIconOn, kIconOff}, {kIconForwards, kIconBackwards}, {kIconLocked, kIconUnlocked},
                    {kIconOneChannel, kIconAllChannels}, {kIconMaskOff, kIconMaskOn}, {kIconMaskOn, kIconMaskRgb},
                    {kIconRed, kIconGreen}, {kIconLuma, kIconAlpha}, {kIconUndo, kIconRedo},
                    {kIconDarkSpot, kIconBrightSpot}, {kIconMatch, kIconSymmetric}, {kIconPlanar, kIconNeural},
                    {kIconEditOffset, kIconOffset}, {kIconNewOffset, kIconCreate}, {kIconExact, kIconZwt},
                    {kIconKeyNow, kIconByHand}, {kIconCliff, kIconZwt}})
    EXPECT_FALSE(same(pair.first, pair.second)) << pair.first << " and " << pair.second;
  EXPECT_EQ(sheet.normal, PanelIconSheet().normal) << "one sheet, made once";
}

}  // namespace
