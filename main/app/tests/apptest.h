// Shared pieces of the application services' tests: message boxes
// answered without a person, and a fresh preset store over a private user
// folder.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/appentry.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "core/base/win32.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/testutil.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/winproc.h"

// Each box as "caption|text", oldest first; every box gets BoxAnswer().
inline std::vector<std::string>& AnsweredBoxes() {
  static std::vector<std::string> boxes;
  return boxes;
}
inline int& BoxAnswer() {
  static int answer = IDOK;
  return answer;
}
inline int AnswerAndRecordBoxes(int templateId, const char* caption, const char* text) {
  if (templateId != -1) return kNoAnswer;
  AnsweredBoxes().push_back(std::string(caption ? caption : "") + "|" + (text ? text : ""));
  return BoxAnswer();
}

// The user folder points at `folder` and the store is made anew; the box
// hook records. Close puts everything back.
struct PrivateStore {
  void Open(const std::string& userFolder, int answer) {
    folder = userFolder;
    oldUser = UserFolder;
    UserFolder = const_cast<char*>(folder.c_str());
    unsetenv(kFacilityPresetsEnv);
    unsetenv(kUserPresetsEnv);
    WFPStore::Create();
    oldHook = SetDialogAnswerHook(AnswerAndRecordBoxes);
    AnsweredBoxes().clear();
    BoxAnswer() = answer;
  }
  void Close() {
    SetDialogAnswerHook(oldHook);
    delete TheWFPrefs;
    TheWFPrefs = nullptr;
    delete TheWFPStore;
    TheWFPStore = nullptr;
    UserFolder = oldUser;
  }
  std::string folder;
  char* oldUser = nullptr;
  DialogAnswerHook oldHook = nullptr;
};

// A window test with a private store (boxes answered OK) and a new scene.
class AppSceneTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    store.Open(TestFolder(), IDOK);
    scene = std::make_unique<QilI>(1);
    NewScene(scene.get());
    scene->FlushUndo();
  }
  // The windows go first: views made over the scene read it as they close.
  void TearDown() override {
    WindowTest::TearDown();
    scene.reset();
    store.Close();
  }
  PrivateStore store;
  std::unique_ptr<QilI> scene;
};

// The main window as start-up makes it, over the hooks start-up installs.
class MainWindowTest : public AppSceneTest {
 protected:
  void SetUp() override {
    AppSceneTest::SetUp();
    // The classes start-up registers, the main window's as it does.
    RegisterGroupAndTextControls();
    RegisterWindowClasses();
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = MainWndProc;
    wc.lpszClassName = "Quillmere";
    RegisterClass(&wc);
    InstallAppHooks();
    TheSceneInterface = scene.get();
    main = Make(CreateWindowEx(0, "Quillmere", "Quillmere", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, 900,
                               600, nullptr, nullptr, nullptr, scene.get()));
    ASSERT_NE(main, nullptr);
  }
  void TearDown() override {
    if (IsWindow(main)) SetWindowLongPtr(main, GWLP_USERDATA, 0);
    TheSceneInterface = nullptr;
    AppSceneTest::TearDown();
  }
  HWND main = nullptr;
};
