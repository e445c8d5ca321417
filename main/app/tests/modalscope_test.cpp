// The dialogs with an undo scope (Edit > Edit Scene Settings, Shot > Edit
// Shot, and the preferences' own in Edit > Edit Preferences) while the command connection asks for a change beside them: the
// request waits until the dialog has ended, the dialog's scope closes by OK
// or Cancel without a fault, and what was asked is done afterwards and kept
// whichever button closed the dialog.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "app/menu.h"
#include "app/menushot.h"
#include "panels/prefsdlgwnd.h"
#include "panels/scenesettings.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/dialogs/shotdlg.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneopen.h"
#include "scene/scenesave.h"
#include "scene/shots/shotimages.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "script/listener.h"
#include "script/listenertms.h"
#include "script/tests/listenerclient.h"
#include "script/tests/listeneronloop.h"
#include "testing/testutil.h"

namespace {

constexpr const char* kShotFile = "empty_shot_1920_1080_1.77778_10_24";

std::function<void(HWND, int)> gDrive;

class DialogScopes : public ListenerOnLoopTest {
protected:
  void SetUp() override {
    ListenerOnLoopTest::SetUp();
    UsePrivateUserFolder();
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    InstallListenerScriptWords();
    // Every question on the way (the shot dialog's) is answered OK.
    oldAnswers = SetDialogAnswerHook([](int templateId, const char*, const char*) {
      return templateId == -1 ? IDOK : kNoAnswer;
    });
    oldDrive = SetDialogDriveHook([](HWND dialog, int templateId) {
      if (gDrive) gDrive(dialog, templateId);
    });
    scene = std::make_unique<QilI>(1);
    TheSceneInterface = scene.get();
    scene->mainWindow = main;
    cam = NewScene(scene.get());
    Trackers(3);
    saved = TestFolder() + "/three trackers.qmf";
    scene->fileName.Set(saved.c_str());
    ASSERT_EQ(SaveSceneFile(scene.get(), kSaveNormal), 1);
    // The same scene on a PNG sequence, whose images Edit Shot reads
    // again after its dialog.
    const std::string frames = TestFolder() + "/frames";
    const std::string make = "mkdir -p '" + frames + "' && for f in 1 2 3 4 5 6 7 8 9 10; do convert -size 64x36 " +
                             "xc:gray \"" + frames + "/plate.$(printf %04d $f).png\" || exit 1; done 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << "ImageMagick's convert made no frames";
    scene->Begin("Begin() at modalscope_test");
    scene->SetString((frames + "/plate.0001.png").c_str(), A_SHOT, 0, ShotF::Name);
    scene->Accept("images");
    withImages = TestFolder() + "/on images.qmf";
    scene->fileName.Set(withImages.c_str());
    ASSERT_EQ(SaveSceneFile(scene.get(), kSaveNormal), 1);
    scene->fileName.Set("");
    Trackers(1);
    // A word that changes the scene, or a lock, run while a dialog's
    // command is still under way.
    const auto listener = Override();
    Override() = [this, listener](HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT* result) {
      const int steps = scene->undoable.Count();
      const bool handled = listener(h, msg, w, l, result);
      if (inCommand && ((msg == kMsgListenerCommand && *result != kListenerHeld &&
                         ListenerCommandWaitsForModals(static_cast<int>(w))) ||
                        scene->undoable.Count() != steps))
        ranInCommand = true;
      return handled;
    };
  }
  void TearDown() override {
    gDrive = nullptr;
    SetDialogDriveHook(oldDrive);
    SetDialogAnswerHook(oldAnswers);
    ListenerOnLoopTest::TearDown();
  }
  void Trackers(int n) {
    scene->Begin("Begin() at modalscope_test");
    for (int k = 0; k < n; ++k) scene->CreateTracker(cam.row);
    scene->Accept("trackers");
  }
  int TrackerCount() { return scene->GetSafeCount(A_TRACKER); }
  int64_t TrackerUid(int row) {
    int64_t uid = 0;
    scene->Get(DT_LONG, &uid, sizeof uid, A_TRACKER, row, TrkF::UniqueId);
    return uid;
  }
  std::string TopUndo() {
    Str label;
    return scene->DescribeUndo(&label, 0) ? label.Text() : "";
  }
  std::string ShotName() {
    Str name;
    if (scene->GetSafeType(A_SHOT, 0, ShotF::Name) == DT_STR) scene->GetString(&name, A_SHOT, 0, ShotF::Name);
    return name.Text() ? name.Text() : "";
  }

  // Runs a menu command from a posted call, as the main window runs the
  // menu's, with the main loop outside it.
  void PostedCommand(int command) {
    struct Posted {
      DialogScopes* self;
      int command;
      bool done;
    } posted{this, command, false};
    PostCall(
        [](void* p) -> LRESULT {
          auto* posted = static_cast<Posted*>(p);
          posted->self->inCommand = true;
          OnMenuCommand(posted->self->scene.get(), posted->command, kCommandFromMenu);
          posted->self->inCommand = false;
          posted->done = true;
          return 0;
        },
        &posted);
    EXPECT_TRUE(RunUntil([&] { return posted.done; }, 60000)) << "the command did not end";
  }

  ObjRef cam;
  std::string saved, withImages;
  bool inCommand = false, ranInCommand = false;
  DialogAnswerHook oldAnswers = nullptr;
  DialogDriveHook oldDrive = nullptr;
};

TEST_F(DialogScopes, AChangeAskedBesideTheDialogWaitsAndIsKeptWhicheverButtonEndsIt) {
  const std::string copy = TestFolder() + "/saved beside.qmf";
  struct Request {
    const char* name;
    std::string line, reply;
    std::function<bool()> done;
  };
  const Request requests[] = {
      {"flush", "FLUSHUNDO", "", [&] { return scene->undoable.Count() == 0; }},
      {"open", "\"" + saved + "\" OPENQMF1", "1 ",
       [&] { return saved == scene->fileName.Text() && TrackerCount() == 3; }},
      {"new shot", std::string("\"") + kShotFile + "\" 0 NEWSHOT2", "1 ",
       [&] { return ShotName() == kShotFile && TrackerCount() == 0 && TopUndo() == "opened shot"; }},
      {"delete", "LOCK BEGIN 0 DELETETRACKER1 \"Parlune: delete tracker\" ACCEPT1 UNLOCK", "",
       [&] { return TrackerCount() == 3 && TopUndo() == "Parlune: delete tracker"; }},
      {"save", "\"" + copy + "\" SETQMFFILENAME1 SAVEFILENOW", "1 ", [&] { return access(copy.c_str(), F_OK) == 0; }},
      {"reload", "RELOADALL REDRAW", "", [] { return true; }},
      // The chat's "delete tracker 3", by the tracker's unique id.
      {"chat's delete",
       "LOCK BEGIN \"@\" \"TRK\" FINDTMSBYUID2 DELETETMS2 \"Parlune: Deleted tracker Tracker3\" ACCEPT1 RELOADALL "
       "REDRAW UNLOCK",
       "", [&] { return TrackerCount() == 3 && TopUndo() == "Parlune: Deleted tracker Tracker3"; }},
  };
  // Edit Shot shows the short form of the shot settings (the preferences'
  // default), on a shot without images and on a PNG sequence.
  const struct {
    int command, dialog;
    const std::string& scene;
  } dialogs[] = {{kSceneSettingsCommand, kSceneSettingsDialog, saved},
                 {IDM_SHOT_EDIT, kSimpleShotDialog, saved},
                 {IDM_SHOT_EDIT, kSimpleShotDialog, withImages},
                 {IDM_EDIT_PREFS, kPreferencesDialog, saved}};
  for (const auto& d : dialogs) {
    for (int button : {IDOK, IDCANCEL}) {
      for (const Request& r : requests) {
        SCOPED_TRACE(testing::Message() << "dialog " << d.dialog << ", button " << button << ", " << r.name);
        // Each case starts from the scene the file holds plus one tracker.
        ASSERT_EQ(OpenSceneFile(scene.get(), d.scene.c_str(), 0), 1);
        scene->fileName.Set("");
        unlink(copy.c_str());
        cam = scene->activeObject;
        Trackers(1);
        const int trackers = TrackerCount();
        std::string line = r.line;
        if (const size_t at = line.find('@'); at != std::string::npos)
          line.replace(at, 1, std::to_string(TrackerUid(2)));
        ranInCommand = false;
        TestListenerClient client;
        ASSERT_TRUE(client.Open(port, kPin));
        std::atomic<bool> replied{false};
        std::string reply;
        std::thread asking;
        bool driven = false;
        gDrive = [&](HWND dialog, int id) {
          // Any other dialog would wait for a person: it ends the case.
          if (id != d.dialog) {
            ADD_FAILURE() << "dialog " << id << " came up";
            if (dialog) EndDialog(dialog, IDCANCEL);
            return;
          }
          driven = true;
          const int steps = scene->undoable.Count();
          asking = std::thread([&] {
            reply = client.Ask(line, 20000);
            replied = true;
          });
          EXPECT_TRUE(RunUntil([] { return CountListenerRequestsHeldByModals() == 1; }, 10000))
              << "the request was not held";
          EXPECT_FALSE(replied.load());
          EXPECT_EQ(TrackerCount(), trackers);
          EXPECT_EQ(scene->undoable.Count(), steps);
          // Pressed, the button takes the focus (Preferences' OK searches
          // while the search field holds it).
          SetFocus(GetDlgItem(dialog, button));
          SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(button), 0);
        };
        PostedCommand(d.command);
        gDrive = nullptr;
        EXPECT_TRUE(driven);
        EXPECT_FALSE(ranInCommand) << "the request ran before the dialog's command had ended";
        EXPECT_EQ(scene->dlgStack.Count(), 0);
        EXPECT_TRUE(RunUntil([&] { return replied.load(); }, 10000)) << "the request never ran";
        if (asking.joinable()) asking.join();
        EXPECT_EQ(reply, r.reply);
        EXPECT_TRUE(r.done()) << "what was asked is not done or did not last";
        EXPECT_EQ(scene->holding, 0);
      }
    }
  }
}

}  // namespace
