// Which window owns a new modal dialog.
#include "ui/dlgowner.h"

#include "core/base/globals.h"
#include "platform/tests/wintest.h"

namespace {

// Checks GetDialogOwner on chains of owned windows, where MainWindow owns a panel and the panel
// owns a further window. The active window decides first; without one, the windows owned by
// MainWindow, directly or through others, are considered. The fixture points the global MainWindow
// at a new window and resets it afterwards, so no later test sees a stale handle.
class DialogOwner : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    MainWindow = Top(50, 50, 400, 300, WS_OVERLAPPEDWINDOW, "main");
  }
  void TearDown() override {
    MainWindow = nullptr;
    WindowTest::TearDown();
  }
  HWND Owned(HWND owner, const char* title) {
    // With WS_POPUP the handle passed as parent becomes the owner.
    return Make(CreateWindowEx(0, "QmTest", title, WS_POPUP | WS_CAPTION, 80, 80, 120, 80, owner,
                               nullptr, nullptr, nullptr));
  }
};

TEST_F(DialogOwner, AFloatingPanelHandsOverToTheMainWindowAndADialogOwnsItself) {
  HWND panel = Owned(MainWindow, "panel");
  HWND dialog = Owned(panel, "dialog");
  ShowWindow(MainWindow, SW_SHOW);
  ShowWindow(panel, SW_SHOW);
  SetActiveWindow(panel);
  if (GetActiveWindow() != panel) GTEST_SKIP() << "the window system did not activate the panel";
  EXPECT_EQ(GetDialogOwner(), MainWindow);
  ShowWindow(dialog, SW_SHOW);
  SetActiveWindow(dialog);
  if (GetActiveWindow() == dialog) { EXPECT_EQ(GetDialogOwner(), dialog); }
}

TEST_F(DialogOwner, WithoutAnActiveWindowTheFrontmostEnabledOwnedWindow) {
  if (GetActiveWindow()) SetActiveWindow(nullptr);
  if (GetActiveWindow()) GTEST_SKIP() << "a window stays active";
  EXPECT_EQ(GetDialogOwner(), MainWindow);
  HWND panel = Owned(MainWindow, "panel");
  HWND inner = Owned(panel, "inner");
  HWND stranger = Owned(nullptr, "stranger");
  (void)stranger;
  HWND front = GetDialogOwner();
  // Stacking order decides between the two, so either is accepted.
  EXPECT_TRUE(front == panel || front == inner) << "owned through the panel";
  // Now just stranger is enabled, but nothing links it to MainWindow, so MainWindow itself is
  // returned.
  EnableWindow(panel, FALSE);
  EnableWindow(inner, FALSE);
  EXPECT_EQ(GetDialogOwner(), MainWindow);
  MainWindow = nullptr;
  EXPECT_EQ(GetDialogOwner(), nullptr);
}

}  // namespace
