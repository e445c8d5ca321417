// Fixture of the action and shortcut tests: a main window that records its
// commands, the factory key map in a private folder that is also the user
// folder (so a saved map lands there), a counted alert sound.
#pragma once

#include <memory>
#include <string>

#include "core/base/folders.h"
#include "platform/keys.h"
#include "platform/tests/wintest.h"
#include "scene/qili.h"
#include "testing/testutil.h"
#include "ui/keymgr.h"
#include "ui/shortcut.h"

inline int& AlertCount() {
  static int n = 0;
  return n;
}

class ActionTest : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    for (const char* cls : {"RadOr", "Simul", "Perspect", "AxisCtl", "SplashPopup", "REdit", "Lister", "Edit",
                            "Listbox", "Spinner", "Boxer", "TopTabber", "TimeBar"})
      RegisterTestClass(cls);
  }
  void SetUp() override {
    WindowTest::SetUp();
    UsePrivateUserFolder();
    folder = MakeTempDir("actions");
    oldUserFolder = UserFolder;
    UserFolder = folder.data();
    const std::string path = folder + "/keybd14.ini";
    TheKeyMgr.BuildKeyContexts(path.c_str(), {}, {}, {});
    scene = std::make_unique<QilI>(0);
    main = Top();
    scene->mainWindow = main;
    TheKeyMgr.scene = scene.get();
    AlertCount() = 0;
    TheAlertSound = [] { ++AlertCount(); };
    TheActiveCamView = nullptr;
    SetHardwareModifierFlags(0);
    Log().clear();
  }
  void TearDown() override {
    SetHardwareModifierFlags(0);
    TheActiveCamView = nullptr;
    TheKeyMgr.scene = nullptr;
    WindowTest::TearDown();
    scene.reset();
    UserFolder = oldUserFolder;
  }
  // The WM_COMMAND ids `w` received, in order.
  std::string Commands(HWND w) {
    std::string s;
    for (const Recorded& r : Log())
      if (r.hwnd == w && r.msg == WM_COMMAND) s += (s.empty() ? "" : " ") + std::to_string(LOWORD(r.wParam));
    return s;
  }
  HWND Window(const char* cls) { return Child(main, 0, 0, 50, 50, WS_CHILD | WS_VISIBLE, cls); }

  std::unique_ptr<QilI> scene;
  HWND main = nullptr;
  std::string folder;
  char* oldUserFolder = nullptr;
};
