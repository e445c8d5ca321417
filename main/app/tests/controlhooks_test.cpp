// What start-up gives the program's controls: a list panned with the middle
// button goes on past the display's edge, the cursor jumping across.
#include <gtest/gtest.h>

#include "app/tests/apptest.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "ui/panels/lister.h"

namespace {

class ControlHooks : public MainWindowTest {
 protected:
  void SetCursorWrap(int on) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetDouble(kPrefWrapCursor, on);
    TheWFPStore->Accept("Test preference");
  }
};

TEST_F(ControlHooks, AMiddleButtonPanOfAListWrapsAtTheDisplaysEdge) {
  HWND list = CreateWindowEx(0, "Lister", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 140, main, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(list, nullptr);
  for (int k = 0; k < 40; ++k) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("row"));
  POINT origin{0, 0};
  ClientToScreen(list, &origin);
  // A pan from the list's middle to 10 pixels from the display's left edge.
  const LPARAM start = MAKELPARAM(100, 70), edge = MAKELPARAM(10 - origin.x, 70);
  const struct {
    int wrap;
    bool jumps;
  } kCases[] = {{0, false}, {1, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.wrap);
    SetCursorWrap(c.wrap);
    SendMessage(list, WM_MBUTTONDOWN, MK_MBUTTON, start);
    const LONG before = ListerOf(list)->panStart.x;
    SendMessage(list, WM_MOUSEMOVE, MK_MBUTTON, edge);
    EXPECT_EQ(ListerOf(list)->panStart.x != before, c.jumps);
    if (c.jumps) {
      POINT at{};
      GetCursorPos(&at);
      EXPECT_GT(at.x, 1000) << "the cursor is across the display";
    }
    SendMessage(list, WM_MBUTTONUP, 0, edge);
  }
  SetCursorWrap(0);
  DestroyWindow(list);
}

}  // namespace
