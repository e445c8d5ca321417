// The mouse trail: the breadcrumb's text, the message names and hold
// states, and runs of unchanged moves logged once.
#include "ui/mouselog.h"

#include <string>
#include <vector>

#include "core/base/crashtrail.h"
#include "core/base/globals.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "ui/tests/scenetest.h"

namespace {

// The collected breadcrumbs. The hook's lambda captures nothing and reaches the list through this
// function. The list is static and outlives each test, so `SetUp` clears it.
std::vector<std::string>& Crumbs() {
  static std::vector<std::string> crumbs;
  return crumbs;
}

class MouseLogTest : public SceneWindowTest {
protected:
  void SetUp() override {
    SceneWindowTest::SetUp();
    RegisterTestClass("LogTarget");
    parent = CreateWindowEx(0, "LogTarget", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                            AppInstance, nullptr);
    // For a child window the menu argument is the control id, so the 7 here is the id expected
    // after the class name in the logged text.
    window = CreateWindowEx(0, "LogTarget", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, parent,
                            reinterpret_cast<HMENU>(7), AppInstance, nullptr);
    CrashTrailHook hook;
    // Holds leave breadcrumbs of their own; only the mouse trail counts here.
    hook.breadcrumb = [](const char* text, int) {
      // `rfind` from position 0 matches only at the start, so this is a prefix test. A message
      // named by number, such as "#522", would not be collected.
      if (std::string(text).rfind("WM_", 0) == 0) Crumbs().push_back(text);
    };
    InstallCrashTrail(hook);
    Crumbs().clear();
    ResetMouseLog();
    previous = TheSceneInterface;
    // `LogMouseMessage` is given no scene, so a hold that a test begins shows up in the log
    // through this global.
    TheSceneInterface = scene.get();
  }
  void TearDown() override {
    // The global goes back before the base class tears the scene down. Destroying the parent also
    // destroys the child window.
    TheSceneInterface = previous;
    InstallCrashTrail(CrashTrailHook{});
    if (IsWindow(parent)) DestroyWindow(parent);
    SceneWindowTest::TearDown();
  }
  HWND parent = nullptr, window = nullptr;
  QilI* previous = nullptr;
};

TEST(MouseLogNames, EveryNamedMessageAndOthersByNumber) {
  const struct {
    UINT msg;
    const char* name;
  } cases[] = {{256, "WM_KEYDOWN"},       {512, "WM_MOUSEMOVE"},     {513, "WM_LBUTTONDOWN"},
               {514, "WM_LBUTTONUP"},     {515, "WM_LBUTTONDBLCLK"}, {516, "WM_RBUTTONDOWN"},
               {517, "WM_RBUTTONUP"},     {518, "WM_RBUTTONDBLCLK"}, {519, "WM_MBUTTONDOWN"},
               {520, "WM_MBUTTONUP"},     {521, "WM_MBUTTONDBLCLK"}, {533, "WM_CAPTURECHANGED"},
               {522, "#522"},             {0, "#0"}};
  for (const auto& c : cases) {
    Str name;
    MouseMessageName(c.msg, &name);
    EXPECT_STREQ(name.Text(), c.name) << c.msg;
  }
}

TEST_F(MouseLogTest, TheTextNamesClassIdDragAndHold) {
  Str text, expected;
  FormatMouseMessage(&text, window, WM_LBUTTONDOWN, 3, scene.get());
  // The expected text goes through the same `Printf`, so the pointer is spelled alike on both
  // sides.
  expected.Printf("WM_LBUTTONDOWN HWND 0x%p (LogTarget: 7) dragging 3 status: Idle", static_cast<void*>(window));
  EXPECT_STREQ(text.Text(), expected.Text());
  FormatMouseMessage(&text, nullptr, WM_MOUSEMOVE, 0, nullptr);
  expected.Printf("WM_MOUSEMOVE HWND 0x%p (: 0) dragging 0 status: ???", static_cast<void*>(nullptr));
  EXPECT_STREQ(text.Text(), expected.Text());
}

TEST_F(MouseLogTest, HoldStates) {
  EXPECT_STREQ(HoldStatusText(scene.get()), "Idle");
  scene->Begin(QM_BEGIN_TAG);
  EXPECT_STREQ(HoldStatusText(scene.get()), "Holding");
  // The plain hold ends first, so that "Suspended" comes from `MondoBegin` alone.
  scene->Cancel();
  scene->MondoBegin();
  EXPECT_STREQ(HoldStatusText(scene.get()), "Suspended");
  scene->MondoCancel();
  EXPECT_STREQ(HoldStatusText(nullptr), "???");
}

TEST_F(MouseLogTest, RepeatedMovesAreLoggedOnce) {
  LogMouseMessage(window, WM_MOUSEMOVE, 0);
  LogMouseMessage(window, WM_MOUSEMOVE, 0);
  LogMouseMessage(window, WM_MOUSEMOVE, 0);
  EXPECT_EQ(Crumbs().size(), 1u);
  LogMouseMessage(window, WM_MOUSEMOVE, 3);  // the drag value changed
  LogMouseMessage(window, WM_LBUTTONUP, 3);
  LogMouseMessage(window, WM_LBUTTONUP, 3);  // only moves collapse
  LogMouseMessage(window, WM_MOUSEMOVE, 3);  // the last logged was not a move
  scene->Begin(QM_BEGIN_TAG);
  LogMouseMessage(window, WM_MOUSEMOVE, 3);  // the hold status changed
  scene->Cancel();
  // Of the eight moves and releases two are dropped: one for the first three moves, one for the
  // new drag value, two releases, one move after them and one under the hold make 6.
  EXPECT_EQ(Crumbs().size(), 6u);
}

}  // namespace
