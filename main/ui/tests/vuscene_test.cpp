// A floating window open when a scene is saved is open again, at its
// placement, when the scene is reopened.
#include <string>

#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "scene/sceneopen.h"
#include "scene/scenesave.h"
#include "scene/tests/scenefilesfixture.h"
#include "script/scenesource.h"
#include "ui/vucache.h"
#include "ui/vudisplays.h"

namespace {

// Used both as the command that opens the window and as the menu id of its view state.
constexpr int kCoordinatesView = 40611;
// Points into the fixture's scene without owning it. It is null outside a running test, and
// FloatingProc checks for that.
QilI* gCurrent = nullptr;
// Set when FloatingProc creates the window. The test clears it to find out whether a second window
// gets made.
HWND gFloating = nullptr;

// A floating window of one kind: its view state opened at creation and
// placed from it, saved when asked, closed when destroyed.
bool FloatingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
  *result = 0;
  if (msg == WM_COMMAND && LOWORD(wParam) == kCoordinatesView && gCurrent &&
      hwnd == gCurrent->mainWindow) {
    // The starting rectangle differs from the one the test moves the window to, so a match after
    // reopening must come from the stored placement.
    gFloating = CreateWindowEx(0, "QmTest", "Coordinates", WS_OVERLAPPEDWINDOW, 10, 10, 100, 100,
                               nullptr, nullptr, nullptr, nullptr);
    VuState s;
    VuCache::OpenWindowState(&TheVuCache, &s, kCoordinatesView, 0, 1, gFloating);
    RECT p;
    // A state without a placement leaves the window where it was created.
    if (s.GetPlacement(&p))
      MoveWindow(gFloating, p.left, p.top, p.right - p.left, p.bottom - p.top, TRUE);
    return true;
  }
  if (msg == WMU_SAVEVIEWSTATE) {
    VuState s;
    // The zoom value is added just here, while saving. Reading 4 after the reopening shows that
    // the value travelled through the scene file.
    if (VuCache::SaveWindowState(&TheVuCache, &s, hwnd)) s.SetInt("zoom", 4);
    return true;
  }
  // Detaches the state from the dying window, then falls through to false, unlike the two branches
  // above.
  if (msg == WM_DESTROY) VuCache::CloseWindowState(&TheVuCache, hwnd);
  return false;
}

// The window tests' start-up (application, test window classes) for a
// fixture that is a scene-files test.
struct WindowSuite : WindowTest {
  // VuSceneTest derives from another fixture and cannot inherit this static start-up, so it
  // reaches it through here.
  static void Start() { SetUpTestSuite(); }
};

// Joins the scene file tests with real windows. The hooks installed in SetUp link saving and
// opening a scene to the cache, as the functions under test know nothing of this window
// themselves.
class VuSceneTest : public scenefiles::SceneFilesTest {
 protected:
  static void SetUpTestSuite() { WindowSuite::Start(); }
  void SetUp() override {
    SceneFilesTest::SetUp();
    ASSERT_TRUE(HaveDisplay()) << "window tests run under a private X server";
    InjectDisplays({{{0, 0, 1920, 1080}, {0, 25, 1920, 1075}}});
    gCurrent = &*scene;
    // These callbacks capture nothing, so they reach the scene through the global pointer, which
    // must be set by the time they run.
    InstallSceneSource([]() -> Scene* { return gCurrent; });
    // Runs during the save, so the file receives the window positions of that moment.
    InstallSceneSaveHook({[](QilI*) { VuCache::SaveAllWindowStates(&TheVuCache); }});
    SceneOpenHook open;
    open.closeAllFloatingWindows = [](QilI* s) {
      VuCache::CloseAllFloatingWindows(&TheVuCache, s);
    };
    InstallSceneOpenHook(open);
    main = CreateWindowEx(0, "QmTest", "Main", WS_OVERLAPPEDWINDOW, 0, 25, 800, 600, nullptr,
                          nullptr, nullptr, nullptr);
    scene->mainWindow = main;
    // Set last, after the main window exists and the scene knows it, because FloatingProc compares
    // against that handle.
    Override() = FloatingProc;
  }
  void TearDown() override {
    // Cleared first, so that destroying the windows below no longer reaches FloatingProc and the
    // cache.
    Override() = nullptr;
    if (gFloating && IsWindow(gFloating)) DestroyWindow(gFloating);
    if (IsWindow(main)) DestroyWindow(main);
    gFloating = nullptr;
    InstallSceneOpenHook({});
    InstallSceneSaveHook({});
    InstallSceneSource(nullptr);
    InjectDisplays({});
    gCurrent = nullptr;
    SceneFilesTest::TearDown();
  }
  HWND main = nullptr;
};

TEST_F(VuSceneTest, AFloatingWindowComesBackAtItsPlacement) {
  SetPref(332, 3);
  SendMessage(main, WM_COMMAND, kCoordinatesView, 0);
  ASSERT_TRUE(IsWindow(gFloating));
  MoveWindow(gFloating, 300, 200, 400, 300, TRUE);
  ShowWindow(gFloating, SW_SHOW);
  Pump(20);
  RECT before;
  // The measured rectangle is the reference, not the numbers passed to MoveWindow, so any change
  // the platform makes to them does not matter.
  GetWindowRect(gFloating, &before);

  scene->fileName = Path("floating.qmf").c_str();
  ASSERT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  const std::string path = Path("floating.qmf");
  HWND old = gFloating;
  ASSERT_EQ(OpenSceneFile(&*scene, path.c_str(), 0), 1);
  EXPECT_FALSE(IsWindow(old));  // closed before the other scene came in
  {
    // The load changes presets, so it runs inside a store unit of its own, as in the preference
    // tests.
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    VuCache::LoadSceneViewState(&TheVuCache, &*scene, 0);
    TheWFPStore->Accept("Configure UI");
  }
  // Cleared so that a handle found afterwards can only be a new window, created when the launch
  // sent the command to the main window.
  gFloating = nullptr;
  VuCache::LaunchFloatingWindows(&TheVuCache, &*scene);
  ASSERT_TRUE(gFloating && IsWindow(gFloating));
  RECT after;
  GetWindowRect(gFloating, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
  VuState s;
  ASSERT_TRUE(VuCache::UpdateWindowState(&TheVuCache, &s, gFloating));
  int zoom, floating;
  s.GetInt("zoom", &zoom, 0);
  s.GetInt("FloatingState", &floating, 0);
  EXPECT_EQ(zoom, 4);
  EXPECT_EQ(floating, 2);
}

}  // namespace
