// The window classes the start-up registers keep their real procedures: a
// stand-in registered after the real class replaced it, and its windows
// neither drew nor closed.
#include <gtest/gtest.h>

#include "app/appentry.h"
#include "panels/phaseview.h"
#include "platform/macwindow.h"
#include "platform/tests/wintest.h"
#include "prep/window/prepui.h"
#include "prep/window/zazedit.h"
#include "ui/carrier.h"
#include "panels/splashpopup.h"
#include "testing/blankwindow.h"

namespace {

class StartupWindowClasses : public WindowTest {};

TEST_F(StartupWindowClasses, ViewsThatHaveLandedAreNotReplacedByStandIns) {
  RegisterWindowClasses();
  RegisterSplashPopup();
  const struct {
    const char* name;
    WNDPROC proc;
  } kReal[] = {{"PhaseView", PhaViewWndProc}, {"Carrier", CarrierWndProc}, {"PrepView", PrepViewProc},
               {"PrepGutter", PrepGutterProc}, {"Zazide", ZazideViewProc}, {"SplashPopup", SplashPopupProc}};
  for (const auto& c : kReal) {
    const MacClassNode* cls = FindWindowClass(c.name);
    ASSERT_NE(cls, nullptr) << c.name;
    EXPECT_NE(cls->wc.lpfnWndProc, BlankWindowProc) << c.name << " is a stand-in";
    EXPECT_EQ(cls->wc.lpfnWndProc, c.proc) << c.name;
  }
}

TEST_F(StartupWindowClasses, AStandInWindowClosesByItsCloseBox) {
  // Uses a name of its own, so no real class is involved.
  RegisterStandInClass("QmStandInView");
  HWND w = CreateWindowEx(0, "QmStandInView", "stand-in", WS_OVERLAPPEDWINDOW, 100, 100, 200, 150, nullptr,
                          nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // SendMessage returns only after the window procedure has handled the message, so the window can
  // be tested straight away.
  SendMessage(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w)) << "a stand-in window ignored its close box";
  // Reached with a live window only when the expectation failed; it keeps that window from
  // outliving the test.
  if (IsWindow(w)) DestroyWindow(w);
}

}  // namespace
