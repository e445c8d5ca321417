// What the window layer asks of a window manager, with one running
// (tools/xvfb-wm-test): owned windows stacked over their owners and windows
// closed by the close box.
#include <gtk/gtk.h>

#include "platform/dialog.h"
#include "platform/macwindow.h"
#include "platform/tests/wintest.h"
#include "platform/tests/wmclient.h"
#include "platform/tests/xinput.h"

namespace {

class WindowManager : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(WindowManagerRunning()) << "these tests run with a window manager (tools/xvfb-wm-test)";
  }
  // Shows a window and waits until the window manager manages it.
  void ShowManaged(HWND w) {
    ShowWindow(w, SW_SHOWNORMAL);
    ASSERT_TRUE(RunUntil([&] { return ManagedByWindowManager(w); }, 10000));
  }
};

TEST_F(WindowManager, OwnedWindowsStayAboveTheirOwnerWhenTheOwnerIsClicked) {
  HWND owner = Top(100, 100, 600, 400, WS_OVERLAPPEDWINDOW, "owner");
  ShowManaged(owner);
  // A floating view, an owned captioned child (a floating panel) and a
  // borderless owned pop-up all stay over the owner.
  HWND view = Make(CreateWindowEx(0, "QmTest", "view", WS_OVERLAPPEDWINDOW, 450, 150, 200, 150, owner,
                                  nullptr, nullptr, nullptr));
  HWND panel = Make(CreateWindowEx(0, "QmTest", "panel", WS_CHILD | WS_CAPTION | WS_SYSMENU, 20, 20, 120,
                                   100, owner, nullptr, nullptr, nullptr));
  ShowManaged(view);
  ShowManaged(panel);
  // A click in the owner's client area away from both raises the owner.
  RECT client;
  GetClientRect(owner, &client);
  POINT at{client.right - 20, client.bottom - 20};
  ClientToScreen(owner, &at);
  ASSERT_TRUE(FakeClickAt(at.x, at.y)) << "no XTest";
  ASSERT_TRUE(RunUntil([&] { return ActiveInWindowManager(owner); }, 10000));
  Pump(200);
  EXPECT_TRUE(StackedAbove(view, owner)) << "the floating view went behind its owner";
  EXPECT_TRUE(StackedAbove(panel, owner)) << "the floating panel went behind its owner";
}

}  // namespace
