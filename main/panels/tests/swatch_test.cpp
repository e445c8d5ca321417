// The swatch, clicked as a user clicks it, with the colour chooser answered
// by the dialog drive hook.
#include "panels/swatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/commdlg.h"
#include "platform/dlghook.h"
#include "platform/message.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"

namespace {

COLORREF gChosen = 0;
bool gAccept = false;
int gChooserRuns = 0;

void Drive(HWND, int id) {
  if (id != kColorDialogId) return;
  ++gChooserRuns;
  if (gAccept)
    AcceptColorDialog(gChosen);
  else
    CancelCommonDialog();
}

class SwatchTest : public WindowTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterSwatch();
    RegisterSwatch();  // a second registration changes nothing
  }
  void SetUp() override {
    WindowTest::SetUp();
    parent = Top();
    ShowWindow(parent, SW_SHOW);
    window = Child(parent, 10, 10, 20, 14, WS_CHILD | WS_VISIBLE, "Swatch", 0x12345);
    SetSwatchChooserOwner(window, parent);
    gChooserRuns = 0;
    previous = SetDialogDriveHook(Drive);
    Log().clear();
  }
  void TearDown() override {
    SetDialogDriveHook(previous);
    WindowTest::TearDown();
  }
  // The notification codes the parent got.
  std::vector<int> Codes() {
    std::vector<int> out;
    for (const Recorded& r : Log()) {
      if (r.hwnd != parent || r.msg != WM_COMMAND) continue;
      EXPECT_EQ(LOWORD(r.wParam), 0x2345);
      EXPECT_EQ(r.lParam, reinterpret_cast<LPARAM>(window));
      out.push_back(HIWORD(r.wParam));
    }
    return out;
  }
  void Click(int x, int y) {
    SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessage(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  HWND parent = nullptr, window = nullptr;
  DialogDriveHook previous = nullptr;
};

TEST_F(SwatchTest, ANewSwatchShowsItsStartColour) { EXPECT_EQ(GetSwatchColor(window), 0xE08080u); }

TEST_F(SwatchTest, TheChooserSetsTheColourAndCancellingStillNotifies) {
  gAccept = true;
  gChosen = 0x336699;
  Click(5, 5);
  EXPECT_EQ(GetSwatchColor(window), 0x336699u);
  gAccept = false;
  Click(19, 13);  // the last pixel inside
  EXPECT_EQ(GetSwatchColor(window), 0x336699u);
  EXPECT_EQ(gChooserRuns, 2);
  EXPECT_EQ(Codes(), (std::vector<int>{0, 0}));
}

// The swatch is a button to the keyboard and to readers: a press (Space on
// it, a reader's click) opens the chooser as a click does; not when disabled.
TEST_F(SwatchTest, APressOpensTheChooserAsAClickDoes) {
  gAccept = true;
  gChosen = 0x114477;
  SendMessage(window, BM_CLICK, 0, 0);
  EXPECT_EQ(gChooserRuns, 1);
  EXPECT_EQ(GetSwatchColor(window), 0x114477u);
  EXPECT_EQ(Codes(), (std::vector<int>{0}));
  EnableWindow(window, FALSE);
  SendMessage(window, BM_CLICK, 0, 0);
  EXPECT_EQ(gChooserRuns, 1);
}

TEST_F(SwatchTest, ReleasesOutsideAndAbandonedClicksOpenNothing) {
  Click(20, 5);
  Click(5, -1);
  SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessage(window, WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));  // abandons: no code 1
  SendMessage(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessage(window, WM_CAPTURECHANGED, 0, 0);
  SendMessage(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(gChooserRuns, 0);
  EXPECT_TRUE(Codes().empty());
}

TEST_F(SwatchTest, DisabledSwatchesIgnoreLeftClicksButReportRightOnes) {
  SwatchOf(window)->disabled = 1;
  Click(5, 5);
  SendMessage(window, WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(gChooserRuns, 0);
  EXPECT_EQ(Codes(), std::vector<int>{1});
}

}  // namespace
