// Auto-save: the interval, the rules for a busy user, the question, the
// untitled scene and the guard against running inside itself. The clock is
// never waited on: the last save is moved into the past instead.
#include "ui/panels/autosave.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "platform/dlghook.h"
#include "platform/menu.h"
#include "platform/macwindow.h"
#include "platform/menu_pvt.h"
#include "platform/tests/wintest.h"
#include "platform/view.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "script/listener.h"
#include "script/tests/listenerclient.h"
#include "testing/testutil.h"
#include "ui/shortcut.h"
#include "ui/tests/scenetest.h"
#include "ui/menuroute.h"

namespace {

std::vector<std::string>& Status() { return StatusCapture::Lines(); }

std::vector<int> gSaves;
QilI* gScene = nullptr;
bool gSaveLands = true;  // false: the save fails or its question is cancelled
void RecordCommand(HWND, int id) {
  gSaves.push_back(id);
  if (gSaveLands) gScene->unsavedChanges = 0;
}

int gAnswer = IDYES;
int gQuestions = 0;
int AnswerQuestion(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  ++gQuestions;
  // A tick while the question is open does nothing.
  AutoSaveCheck(gScene);
  return std::string(text).rfind("Do you want to use auto-save", 0) == 0 ? gAnswer : IDOK;
}

int gAlerts = 0;

class AutoSaveTest : public SceneWindowTest {
protected:
  void SetUp() override {
    SceneWindowTest::SetUp();
    oldUser = UserFolder;
    UserFolder = const_cast<char*>(folder.c_str());
    gScene = scene.get();
    gSaves.clear();
    gQuestions = 0;
    gAnswer = IDYES;
    gAlerts = 0;
    TheMenuCommandHook = RecordCommand;
    oldAlert = TheAlertSound;
    TheAlertSound = [] { ++gAlerts; };
    SetDialogAnswerHook(AnswerQuestion);
    status = std::make_unique<StatusCapture>();
    // A day ahead of the real clock, so "saved 1000 s ago" fits even on a
    // machine booted a minute ago.
    TheAutoSaveClock = [] { return MonotonicTicks() + static_cast<uint64_t>(86400 / SecondsPerTick()); };
    Prefs(1, 5, 2);
    scene->fileName.Set((folder + "/shot.qmf").c_str());
    scene->unsavedChanges = 3;
  }
  void TearDown() override {
    status.reset();
    SetDialogAnswerHook(nullptr);
    TheAlertSound = oldAlert;
    TheMenuCommandHook = nullptr;
    TheAutoSaveClock = MonotonicTicks;
    UserFolder = oldUser;
    SceneWindowTest::TearDown();
  }
  void Prefs(int enable, int minutes, int untitled) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(enable, 246);
    TheWFPrefs->SetInt(minutes, 83);
    TheWFPrefs->SetInt(untitled, 247);
    TheWFPStore->Accept("test preference");
  }
  // The last save `seconds` ago.
  void SavedAgo(double seconds) {
    scene->lastSaveTime = TheAutoSaveClock() - static_cast<uint64_t>(seconds / SecondsPerTick());
    scene->autoSaveTime = 0;
  }
  bool Began() {
    for (const auto& s : Status())
      if (s == "Auto-save beginning") return true;
    return false;
  }

  char* oldUser = nullptr;
  std::unique_ptr<StatusCapture> status;
  AlertSoundFn oldAlert = nullptr;
};

TEST_F(AutoSaveTest, TheIntervalInMinutes) {
  const struct {
    int minutes;
    double ago;
    bool saves;
  } cases[] = {
      {0, 61, true}, {1, 61, true}, {0, 59, false}, {1, 59, false},
      {5, 299, false}, {5, 301, true}, {2, 119, false}, {2, 121, true},
  };
  for (const auto& c : cases) {
    Prefs(1, c.minutes, 2);
    scene->unsavedChanges = 1;
    SavedAgo(c.ago);
    gSaves.clear();
    AutoSaveCheck(scene.get());
    EXPECT_EQ(!gSaves.empty(), c.saves) << c.minutes << " min, " << c.ago << " s ago";
    if (c.saves) { EXPECT_EQ(gSaves[0], 40003); }
  }
  Prefs(0, 1, 2);  // off
  scene->unsavedChanges = 1;
  SavedAgo(1000);
  gSaves.clear();
  AutoSaveCheck(scene.get());
  EXPECT_TRUE(gSaves.empty());
}

TEST_F(AutoSaveTest, AnUnchangedSceneNeverBegins) {
  scene->unsavedChanges = 0;
  SavedAgo(1000);
  AutoSaveCheck(scene.get());
  AutoSaveCheck(scene.get());
  EXPECT_FALSE(Began());
  EXPECT_TRUE(gSaves.empty());
  // The interval starts again from that tick.
  scene->unsavedChanges = 1;
  AutoSaveCheck(scene.get());
  EXPECT_TRUE(gSaves.empty());
}

TEST_F(AutoSaveTest, ABusyUserIsAskedAgainAtTheNextTick) {
  SavedAgo(400);
  HWND main = Top();
  scene->mainWindow = main;
  const std::function<void(bool)> busy[] = {
      [&](bool on) { scene->playState = on ? 1 : 0; },
      [&](bool on) { on ? scene->Begin(QM_BEGIN_TAG) : scene->Cancel(); },
      [&](bool on) { EnableWindow(main, on ? FALSE : TRUE); },
      // The question would take the open menu's grab and the click meant
      // for its item.
      [&](bool on) {
        if (on) {
          ShowWindow(main, SW_SHOW);
          ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(main->parentNSWindow) != FALSE; }));
          HMENU popup = CreatePopupMenu();
          AppendMenuString(popup, 7001, "One", 0);
          TrackPopupMenu(popup, 0, 0, 0, 0, main, nullptr);
          DestroyMenu(popup);
          ASSERT_TRUE(RunUntil([] { return IsMenuActive(); }));
        } else {
          gtk_menu_shell_deactivate(GTK_MENU_SHELL(OpenPopupMenuWidget()));
          ASSERT_TRUE(RunUntil([] { return !IsMenuActive(); }));
        }
      },
  };
  int which = 0;
  for (const auto& set : busy) {
    ++which;
    gSaves.clear();
    scene->unsavedChanges = 1;
    set(true);
    AutoSaveCheck(scene.get());
    EXPECT_TRUE(gSaves.empty());
    set(false);
    AutoSaveCheck(scene.get());  // the next tick, not an interval later
    EXPECT_EQ(gSaves.size(), 1u) << which;
    SavedAgo(400);
  }
  scene->mainWindow = nullptr;
}

TEST_F(AutoSaveTest, TheQuestion) {
  Prefs(2, 1, 2);
  SavedAgo(100);
  gAnswer = IDCANCEL;  // asks again an interval later
  AutoSaveCheck(scene.get());
  EXPECT_EQ(gQuestions, 1);
  EXPECT_TRUE(gSaves.empty());
  AutoSaveCheck(scene.get());
  EXPECT_EQ(gQuestions, 1);
  EXPECT_EQ(PrefInt(246), 2);

  SavedAgo(100);
  gAnswer = IDYES;  // on for good and saved at once
  AutoSaveCheck(scene.get());
  EXPECT_EQ(gQuestions, 2);
  EXPECT_EQ(gSaves.size(), 1u);
  EXPECT_EQ(PrefInt(246), 1);

  Prefs(2, 1, 2);
  SavedAgo(100);
  scene->unsavedChanges = 1;
  gAnswer = IDNO;  // off for good
  AutoSaveCheck(scene.get());
  EXPECT_EQ(PrefInt(246), 0);
  EXPECT_EQ(gSaves.size(), 1u);
}

TEST_F(AutoSaveTest, UntitledScenes) {
  scene->fileName.Set("");
  Prefs(1, 1, 0);  // don't save: says it begins at every tick, saves nothing
  SavedAgo(100);
  AutoSaveCheck(scene.get());
  AutoSaveCheck(scene.get());
  EXPECT_EQ(std::count(Status().begin(), Status().end(), "Auto-save beginning"), 2);
  EXPECT_TRUE(gSaves.empty());

  Prefs(1, 1, 1);  // ask: the alert, then the save asks for the name
  AutoSaveCheck(scene.get());
  EXPECT_EQ(gAlerts, 1);
  EXPECT_EQ(gSaves.size(), 1u);
  EXPECT_TRUE(scene->fileName.IsEmpty());

  Prefs(1, 1, 2);  // saved as untitled in the user folder
  scene->unsavedChanges = 1;
  SavedAgo(100);
  AutoSaveCheck(scene.get());
  EXPECT_EQ(std::string(scene->fileName.Text()), folder + "/untitled.qmf");

  // A second untitled scene takes the next free name.
  WriteTextFile(folder + "/untitled.qmf", "x");
  WriteTextFile(folder + "/untitled2.qmf", "x");
  Str name;
  UntitledSceneName(&name);
  EXPECT_EQ(std::string(name.Text()), folder + "/untitled3.qmf");
}

TEST_F(AutoSaveTest, ATickWhileTheQuestionIsOpenDoesNothing) {
  Prefs(2, 1, 2);
  SavedAgo(100);
  gAnswer = IDYES;
  AutoSaveCheck(scene.get());  // AnswerQuestion ticks once inside
  EXPECT_EQ(gQuestions, 1);
  EXPECT_EQ(gSaves.size(), 1u);
  ASSERT_GE(Status().size(), 2u);
  EXPECT_EQ(Status().back().rfind("Auto-save completed, ", 0), 0u);
}

// A save that did not land (refused, failed, or its question cancelled)
// is never called completed, and is tried again only after the interval.
TEST_F(AutoSaveTest, ASaveThatDidNotLandIsNotCalledCompleted) {
  Prefs(1, 1, 2);
  SavedAgo(100);
  gSaveLands = false;
  AutoSaveCheck(scene.get());
  gSaveLands = true;
  EXPECT_EQ(gSaves.size(), 1u);
  ASSERT_FALSE(Status().empty());
  EXPECT_EQ(Status().back(), "Auto-save did not save the scene");
  AutoSaveCheck(scene.get());
  EXPECT_EQ(gSaves.size(), 1u);
}

}  // namespace

// The question comes by the program's own timer, which the main loop still
// serves while a client of the command connection holds the lock: it waits
// for the lock's end rather than hold the client's UNLOCK until the user
// answers, and is asked at the first tick after it.
TEST_F(AutoSaveTest, UnderAClientsLockTheQuestionWaitsForTheUnlock) {
  constexpr const char* kPin = "Pin_of.12chr";
  Prefs(2, 1, 2);
  SavedAgo(100);
  gAnswer = IDCANCEL;
  HWND main = Top();
  scene->mainWindow = main;
  QilI* const before = TheSceneInterface;
  TheSceneInterface = scene.get();
  Override() = [this](HWND, UINT msg, WPARAM, LPARAM l, LRESULT*) {
    if (msg != kMsgListenerLock) return false;
    ListenerLockLoop(scene.get(), reinterpret_cast<ListenerClient*>(l));
    return true;
  };
  ASSERT_EQ(StartListener(0, kPin), 1);
  std::atomic<int> askedUnderLock{-1};
  std::atomic<bool> done{false};
  std::thread client([&] {
    TestListenerClient c;
    if (c.Open(ListenerPort(), kPin) && c.Ask("LOCK ISLOCKEDBYME") == "1 ") {
      // The timer's tick, run by the main loop under the lock.
      std::atomic<bool> ticked{false};
      struct Tick {
        QilI* scene;
        std::atomic<bool>* ticked;
      } tick{scene.get(), &ticked};
      g_idle_add([](gpointer t) {
        auto* tick = static_cast<Tick*>(t);
        AutoSaveCheck(tick->scene);
        *tick->ticked = true;
        return G_SOURCE_REMOVE;
      }, &tick);
      for (int k = 0; k < 1000 && !ticked; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      askedUnderLock = ticked ? gQuestions : -2;
      EXPECT_EQ(c.Ask("UNLOCK ISLOCKEDBYME", 5000), "0 ");
      while (!ticked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    done = true;
  });
  EXPECT_TRUE(RunUntil([&] { return done.load(); }, 30000));
  client.join();
  EXPECT_EQ(askedUnderLock.load(), 0) << "asked under the client's lock (-2: no tick under it)";
  AutoSaveCheck(scene.get());
  EXPECT_EQ(gQuestions, 1) << "not asked once the lock had ended";
  EXPECT_TRUE(RunUntil([] { return CountConnectedListenerClients() == 0; }, 10000));
  TheSceneInterface = before;
  scene->mainWindow = nullptr;
}
