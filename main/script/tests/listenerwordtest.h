// A scene with a camera and three trackers, and a client whose words run on
// this thread as a connection runs them under the lock. Message boxes are
// counted and answered at once (a failed open tells the user).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "script/listener.h"
#include "testing/testutil.h"

class ListenerWordTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    user = TestFolder();
    oldUser = UserFolder;
    UserFolder = const_cast<char*>(user.c_str());
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    MessageBoxes() = 0;
    oldAnswers = SetDialogAnswerHook([](int templateId, const char*, const char*) {
      if (templateId == -1) ++MessageBoxes();
      return templateId == -1 ? 1 : kNoAnswer;
    });
    scene = std::make_unique<QilI>(0);
    NewScene(scene.get());
    scene->Begin("Begin() at listener word test");
    for (int k = 0; k < 3; ++k) scene->CreateTracker(scene->activeObject.row);
    scene->Accept("trackers");
  }
  void TearDown() override {
    if (scene->holding) scene->Cancel();
    scene.reset();
    SetDialogAnswerHook(oldAnswers);
    delete TheWFPrefs;
    TheWFPrefs = nullptr;
    delete TheWFPStore;
    TheWFPStore = nullptr;
    UserFolder = oldUser;
    WindowTest::TearDown();
  }
  // Runs one line of words for the client; returns what it answered.
  std::string Ask(const std::string& line) {
    ListenerTokenizer tok(&client);
    auto run = [this](int code, int) { ListenerDispatchCommand(&client, scene.get(), code); };
    tok.Feed(line.data(), line.size(), run, [] {});
    tok.Feed("\n", 1, run, [] {});
    std::string out = client.out;
    client.out.clear();
    return out;
  }
  // A main window whose command messages are kept in `commands`.
  HWND MainWindowRecordingCommands() {
    HWND main = Top();
    scene->mainWindow = main;
    Override() = [this, main](HWND w, UINT msg, WPARAM wp, LPARAM, LRESULT*) {
      if (w == main && msg == WM_COMMAND) commands.push_back(wp);
      return false;
    };
    return main;
  }
  // A control of `cls` with control id `id` at row `y` of `main`, which
  // becomes the scene's main window.
  HWND MainControl(HWND main, const char* cls, int id, int y = 0, const char* text = "") {
    scene->mainWindow = main;
    return Make(CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE, 0, y, 300, 20, main,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr));
  }
  static int& MessageBoxes() {
    static int n = 0;
    return n;
  }

  ListenerClient client;
  std::unique_ptr<QilI> scene;
  std::vector<WPARAM> commands;
  std::string user;
  char* oldUser = nullptr;
  DialogAnswerHook oldAnswers = nullptr;
};
