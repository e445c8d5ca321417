// The icon button grid: presses, clicks, disabled and hidden buttons and
// tips, with the owner window on the test's display (the click reports are
// sent to it).
#include "ui/oglbuttons.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/keys.h"
#include "ui/tests/commandwindow.h"

namespace {

// Packs a point as mouse messages carry it, x in the low word and y in the high word: At(10, 22)
// is 0x0016000A. x is not masked, so it must not be negative, or its sign bits would overwrite y.
LPARAM At(int x, int y) { return static_cast<LPARAM>(y) << 16 | x; }

// No strip is loaded in these tests, so the values only tell the icon slots apart; -1 stands for
// no icon.
enum Icon { kRed, kGreen, kBlue, kWhite };

class OGLButtonGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid_.owner = NewCommandWindow(80, 40);
    ASSERT_NE(grid_.owner, nullptr);
    // Two columns of 16-pixel cells from (8, 4): 0 | 1 on the first row, 2 on the second.
    grid_.originX = 8;
    grid_.originY = 4;
    grid_.cellWidth = grid_.cellHeight = 16;
    grid_.drawOffsetX = grid_.drawOffsetY = 8;
    grid_.rows = 2;
    grid_.columns = 2;
    // The icons after the id are, in order, for the on, pressed, disabled and normal looks.
    OGLButtonGrid::AddButton(&grid_, 101, kGreen, kBlue, kWhite, kRed);
    OGLButtonGrid::AddButton(&grid_, 102, kGreen, -1, -1, kRed);
    OGLButtonGrid::AddButton(&grid_, 103, kGreen, kBlue, kWhite, kRed);
    OGLButtonGrid::SetTip(&grid_, 101, "Einrasten", "Snap");
    OGLButtonGrid::SetTip(&grid_, 102, "Zoom", nullptr);
  }
  void TearDown() override {
    OGLButtonGrid::Free(&grid_);
    // The tip test sets modifier flags that live outside the fixture, so they are cleared before
    // the next test.
    SetHardwareModifierFlags(0);
    if (IsWindow(grid_.owner)) DestroyWindow(grid_.owner);
  }
  // Calls the grid's handler directly, without the message queue, so its effects can be checked on
  // the next line.
  void Send(UINT msg, int x, int y) { OGLButtonGrid::HandleMessage(&grid_, grid_.owner, msg, nullptr, At(x, y)); }

  OGLButtonGrid grid_;
};

TEST_F(OGLButtonGridTest, CellsUnderPoints) {
  struct {
    // Cells include their first pixel and exclude the next cell's: x 8 to 23 is column 0, and 24
    // gives (24 - 8) / 16 = 1. The point (24, 20) lies in the fourth cell, which has no button, so
    // it gives -1.
    int x, y, index;
  } cases[] = {{8, 4, 0}, {23, 19, 0}, {24, 4, 1}, {8, 20, 2}, {24, 20, -1}, {7, 4, -1}, {40, 4, -1}, {8, 36, -1}};
  for (const auto& c : cases) EXPECT_EQ(OGLButtonGrid::ButtonAt(&grid_, c.x, c.y), c.index) << c.x << "," << c.y;
}

TEST_F(OGLButtonGridTest, APressFollowsTheMouseAndOnlyAReleaseOnTheButtonClicks) {
  OGLGridButton& b = *grid_.buttons[0];
  Send(WM_LBUTTONDOWN, 10, 10);
  // pressedButton is the index plus one, which leaves 0 free to mean no press.
  EXPECT_EQ(grid_.pressedButton, 1);
  EXPECT_EQ(b.pressedLook, 1);
  EXPECT_EQ(b.BaseIcon(), kBlue);
  Send(WM_MOUSEMOVE, 30, 10);
  EXPECT_EQ(b.pressedLook, 0);
  EXPECT_EQ(b.BaseIcon(), kRed);
  // The look comes back without a new button-down, so leaving the cell only suspends the press.
  Send(WM_MOUSEMOVE, 12, 12);
  EXPECT_EQ(b.pressedLook, 1);
  Send(WM_MOUSEMOVE, 30, 10);
  Send(WM_LBUTTONUP, 30, 10);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(grid_.pressedButton, 0);
  EXPECT_EQ(b.pressedLook, 0);

  Send(WM_LBUTTONDOWN, 10, 10);
  Send(WM_LBUTTONUP, 11, 11);
  Send(WM_RBUTTONDOWN, 26, 6);
  Send(WM_RBUTTONUP, 26, 6);
  ASSERT_EQ(Commands().size(), 2u);
  EXPECT_EQ(Commands()[0], 101u);
  // A right click sets the high word to 1 above the id; a left click reports the bare id.
  EXPECT_EQ(Commands()[1], (1u << 16) | 102u);

  // Losing the capture ends a press without a click.
  Send(WM_LBUTTONDOWN, 10, 10);
  Send(WM_CAPTURECHANGED, 0, 0);
  EXPECT_EQ(grid_.pressedButton, 0);
  EXPECT_EQ(b.pressedLook, 0);
  // This release lies inside button 0, so only the press dropped by the capture change keeps it
  // from counting as a third click.
  Send(WM_LBUTTONUP, 10, 10);
  EXPECT_EQ(Commands().size(), 2u);
}

TEST_F(OGLButtonGridTest, DisabledAndHiddenButtonsCannotBePressed) {
  OGLGridButton& disabled = *grid_.buttons[0];
  OGLGridButton& hidden = *grid_.buttons[1];
  disabled.enabled = 0;
  hidden.enabled = -1;
  OGLButtonGrid::AddStateIcon(&grid_, 101, kGreen);
  for (int x : {10, 26}) {
    Send(WM_LBUTTONDOWN, x, 10);
    Send(WM_LBUTTONUP, x, 10);
  }
  EXPECT_EQ(grid_.pressedButton, 0);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(disabled.BaseIcon(), kWhite);
  EXPECT_EQ(disabled.OverlayIcon(), -1);  // its one state gives way to the disabled look
  OGLButtonGrid::AddStateIcon(&grid_, 101, kBlue);
  EXPECT_EQ(disabled.OverlayIcon(), kGreen);
  OGLButtonGrid::SetState(&grid_, 101, 1);
  EXPECT_EQ(disabled.OverlayIcon(), kBlue);
  // Two state icons were added, so state 2 is past the last one and yields no overlay.
  OGLButtonGrid::SetState(&grid_, 101, 2);
  EXPECT_EQ(disabled.OverlayIcon(), -1);
  // The hidden button still holds its cell: the third one is on row 2.
  EXPECT_EQ(OGLButtonGrid::ButtonAt(&grid_, 26, 10), 1);
  // Row (22 - 4) / 16 = 1, column 0: index 2, which is id 103.
  Send(WM_LBUTTONDOWN, 10, 22);
  Send(WM_LBUTTONUP, 10, 22);
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0], 103u);
}

TEST_F(OGLButtonGridTest, TipsAnswerTheEnglishTextWithShiftOrCtrl) {
  struct {
    uint32_t mods;
    int x, y;
    int result;
    const char* text;
  } cases[] = {
      {0, 10, 10, 1, "Einrasten"},       {kModShift, 10, 10, 1, "Snap"}, {kModControl, 10, 10, 1, "Snap"},
      {kModShift, 26, 10, 1, "Zoom"},    {0, 10, 22, 0, ""},           {0, 26, 22, 0, ""},
  };
  for (const auto& c : cases) {
    SetHardwareModifierFlags(c.mods);
    // The old text shows that a query without a tip also empties the string, besides returning 0.
    Str text("stale");
    EXPECT_EQ(OGLButtonGrid::HandleMessage(&grid_, grid_.owner, kGridTipQuery, &text, At(c.x, c.y)), c.result);
    EXPECT_STREQ(text.Text(), c.text);
  }
}

}  // namespace
