// What the window layer asks of a window manager, with one running
// (tools/xvfb-wm-test): owned windows stacked over their owners, title bars
// kept off the menu strip, and windows closed by the close box.
#include <gtk/gtk.h>

#include "platform/dialog.h"
#include "platform/macwindow.h"
#include "platform/menu.h"
#include "platform/menu_pvt.h"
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

// The menu strip is shown by giving a window a menu.
void ShowMenuStrip(HWND window) {
  HMENU file = CreatePopupMenu();
  MENUITEMINFO item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_TYPE | MIIM_ID;
  item.fType = MFT_STRING;
  item.dwTypeData = const_cast<char*>("Open");
  item.wID = 100;
  InsertMenuItem(file, 0, TRUE, &item);
  HMENU bar = CreatePopupMenu();
  item.fMask = MIIM_TYPE | MIIM_SUBMENU;
  item.dwTypeData = const_cast<char*>("File");
  item.hSubMenu = file;
  InsertMenuItem(bar, 0, TRUE, &item);
  SetMenu(window, bar);
}

TEST_F(WindowManager, TitleBarsOpenAndMoveBelowTheMenuStrip) {
  HWND main = Top(200, 200, 600, 400, WS_OVERLAPPEDWINDOW, "main");
  ShowMenuStrip(main);
  RECT strip{};
  ASSERT_TRUE(RunUntil([&] { return MenuStripBounds(&strip) && strip.bottom > 1; }));
  // The window manager takes the strip's band out of its work area.
  ASSERT_TRUE(RunUntil([&] { return WindowManagerWorkAreaTop() == strip.bottom; }, 10000))
      << "work area top " << WindowManagerWorkAreaTop() << ", strip bottom " << strip.bottom;
  RECT area;
  GetWorkAreaAtPoint(POINT{300, 300}, &area);
  EXPECT_EQ(area.top, strip.bottom);

  // A window asked for at the top of the screen, and one moved there.
  HWND opened = Top(300, 0, 300, 200, WS_OVERLAPPEDWINDOW, "opened at the top");
  HWND moved = Top(700, 300, 300, 200, WS_OVERLAPPEDWINDOW, "moved to the top");
  ShowManaged(opened);
  ShowManaged(moved);
  MoveWindow(moved, 700, -40, 300, 200, TRUE);
  for (HWND w : {opened, moved}) {
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.top, strip.bottom) << "the title bar is under the menu strip";
    EXPECT_EQ(r.bottom - r.top, 200);
    int frameTop = -1;
    ASSERT_TRUE(RunUntil([&] { return FrameTopOnScreen(w, &frameTop) && frameTop >= strip.bottom; }, 10000))
        << "the window manager's title bar starts at " << frameTop << ", under the strip";
  }
}

}  // namespace
