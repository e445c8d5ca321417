// The main window's procedure as the start-up code creates it: what it does
// not handle itself goes to the default procedure (title, background).
#include <gtest/gtest.h>

#include <string>

#include "app/appentry.h"
#include "core/base/globals.h"
#include "platform/dc.h"
#include "platform/gdi.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "ui/panels/winproc.h"

namespace {

// Each test gets its own window from a class whose procedure is MainWndProc. TearDown also runs
// when SetUp's ASSERT fails, so it must cope with a null main, and it clears the MainWindow global
// so no stale handle reaches the next test.
struct MainWindowTest : testing::Test {
  void SetUp() override {
    InitApplication(0);
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = MainWndProc;
    wc.hbrBackground = CreateSolidBrush(0x203040);
    wc.lpszClassName = "QmMainWindowTest";
    RegisterClass(&wc);
    main = CreateWindowEx(0, "QmMainWindowTest", "Quillmere", WS_OVERLAPPEDWINDOW, 80, 80, 300, 200,
                          nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
  }
  void TearDown() override {
    if (IsWindow(main)) DestroyWindow(main);
    MainWindow = nullptr;
  }
  HWND main = nullptr;
};

TEST_F(MainWindowTest, UpdateMainTitleSetsTheTitle) {
  // SetUp never assigns MainWindow, so this shows that it was set while the window was being
  // created.
  EXPECT_EQ(MainWindow, main);
  QilI scene(0);
  scene.fileName.Set("/x/y/shot.qmf");
  scene.mainWindow = main;
  UpdateMainTitle(&scene);
  char want[1024], got[1024] = "";
  ComposeMainTitle(&scene, want, sizeof want);
  GetWindowText(main, got, sizeof got);
  EXPECT_STREQ(got, want);
  // rfind from position 0 is a starts-with test: "/x/y/shot.qmf" must lose its directory and
  // extension.
  EXPECT_EQ(std::string(got).rfind("shot - ", 0), 0u) << got;
}

TEST_F(MainWindowTest, TheBackgroundIsPainted) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_NE(SendMessage(main, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
  DeleteDC(dc);
}

}  // namespace
