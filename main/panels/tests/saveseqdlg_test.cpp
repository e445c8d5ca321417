// The Save Sequence dialog driven through the dialog hooks: a run from
// Start writes the sequence and leaves the scene as it was; a bad file name,
// no channel and a refused channel set are told; the file chooser, the
// sequence-number note, the alpha check box by writer and the prepset list.
#include "panels/saveseqdlg.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "core/base/globals.h"
#include "image/saveseq.h"
#include "image/saveseqshot.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/tests/modaldrive.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "testing/testutil.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "testing/threadless.h"

namespace {

// Text of the message boxes shown so far. SetUp clears it and the looping tests clear it before
// each run, so its size is the number of boxes that one run showed.
std::vector<std::string> gMessages;
// Template id -1 stands for a message box here: its text is recorded and it is answered with OK.
// Other templates get kNoAnswer, which leaves the Save Sequence dialog itself to ModalDriver. A
// null text is stored as "", since a std::string may not be built from null.
int AnswerBoxes(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  gMessages.push_back(text ? text : "");
  return IDOK;
}

// SendMessage returns after the dialog has handled the command, so the line after a Click can
// check its effect. The command goes straight to the dialog, not through the button, so the
// button's own state is not touched.
void Click(HWND dlg, int id) {
  SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}
// The box is flipped before the click is sent, because the click alone does not change the check
// mark and the dialog's handler would read the old state. A box at 1 goes to 0; one at 0 goes to
// 1.
void Toggle(HWND dlg, int id) {
  HWND box = GetDlgItem(dlg, id);
  SendMessage(box, BM_SETCHECK, SendMessage(box, BM_GETCHECK, 0, 0) == 1 ? 0 : 1, 0);
  Click(dlg, id);
}
bool On(HWND dlg, int id) { return SendDlgItemMessage(dlg, id, BM_GETCHECK, 0, 0) == 1; }
// Text longer than 299 characters comes back cut. The buffer starts zeroed, so a control without
// text gives "".
std::string Text(HWND dlg, int id) {
  char buf[300] = {};
  GetDlgItemText(dlg, id, buf, sizeof buf);
  return buf;
}

class SaveSequenceDialog : public ModalDialogTest {
protected:
  // The control classes are registered once for the whole suite, after the base class has set up,
  // and have to exist before the first dialog is created.
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterButt();
    RegisterChekr();
    RegisterBoxer();
  }
  // Leaves a new scene whose shot 0 runs from frame 0 to 1 with no output file. FlushUndo comes
  // after that setup so that it does not count in a test's undo checks, and the previous hook is
  // kept for TearDown to put back.
  void SetUp() override {
    ModalDialogTest::SetUp();
    InstallShotImages(kShotImagesOfShots);
    owner = Top(100, 80, 640, 420, WS_OVERLAPPEDWINDOW, "main");
    scene = std::make_unique<QilI>(1);
    NewScene(scene.get());
    dir = TestFolder();
    SetShot(0, 1, "");
    scene->FlushUndo();
    gMessages.clear();
    oldHook = SetDialogAnswerHook(AnswerBoxes);
  }
  void TearDown() override {
    SetDialogAnswerHook(oldHook);
    scene.reset();
    ModalDialogTest::TearDown();
  }
  // Writes the four fields of shot 0 as one undo step, so a test that counts steps flushes
  // afterwards. Leaving out settings stores "", which also wipes what an earlier case or run had
  // stored.
  void SetShot(int start, int stop, const std::string& path, const char* settings = "") {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(start, A_SHOT, 0, ShotF::Start);
    scene->SetInt(stop, A_SHOT, 0, ShotF::Stop);
    scene->SetString(path.c_str(), A_SHOT, 0, ShotF::RenderFile);
    scene->SetString(settings, A_SHOT, 0, ShotF::RenderSettings);
    scene->Accept("shot");
  }
  // The new set goes in at the current row count, so sets are numbered from 0 in the order they
  // are added. FindOutputPrepSet answers with this row number.
  void AddPrepSet(int shot, const char* name) {
    scene->Begin(QM_BEGIN_TAG);
    const int r = scene->GetSafeCount(A_PREPSET);
    scene->NewNodeTab(A_PREPSET, r);
    scene->SetInt(shot, A_PREPSET, r, PrepF::Shot);
    scene->SetString(name, A_PREPSET, r, PrepF::Name);
    scene->SetInt(0, A_PREPSET, r, PrepF::Active);
    scene->Accept("prep set");
  }
  // Opens the dialog and returns when it has ended: 1 after a sequence was written, 0 after a
  // cancel, a refused script start or a failed run. ModalDriver has to be set first, as it acts
  // while this call is waiting.
  int Run(int autoStart = 0) { return RunSaveSequence(scene.get(), 0, owner, autoStart, 0); }
  HWND owner = nullptr;
  std::unique_ptr<QilI> scene;
  std::string dir;
  DialogAnswerHook oldHook = nullptr;
};

TEST_F(SaveSequenceDialog, StartWritesTheSequenceAndLeavesTheScene) {
  SetShot(0, 2, dir + "/plate0001.bmp");
  scene->FlushUndo();
  std::string status;
  // Called while Run waits inside the dialog, so it may capture the test's locals by reference.
  // What is to be checked after the dialog has gone is copied out into them.
  ModalDriver() = [&](HWND dlg, int id) {
    ASSERT_EQ(id, kSaveSeqDialog);
    status = Text(dlg, kSaveSeqStatus);
    EXPECT_EQ(Text(dlg, kSaveSeqPath), dir + "/plate0001.bmp");
    EXPECT_TRUE(On(dlg, kSaveSeqRGB));  // field 79 empty: RGB only
    EXPECT_FALSE(On(dlg, kSaveSeqAlpha));
    // The click comes back with the dialog still up and the run under way, so the next two checks
    // see its running state, with Browse disabled.
    Click(dlg, IDOK);
    EXPECT_EQ(Text(dlg, IDCANCEL), "Cancel");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kSaveSeqBrowse)));
  };
  EXPECT_EQ(Run(), 1);
  // Frames 0 to 2 are both included, which makes 3. File numbers count up from the number in the
  // name, 0001, so the run ends at plate0003 and a fourth file would mean one frame too many.
  EXPECT_EQ(status, "Output size: 1920x1080, 3 frames");
  for (const char* f : {"plate0001.bmp", "plate0002.bmp", "plate0003.bmp"}) EXPECT_TRUE(PathExists(dir + "/" + f)) << f;
  EXPECT_FALSE(PathExists(dir + "/plate0004.bmp"));
  EXPECT_TRUE(gMessages.empty());
  // Only the stored settings remain, as one step; the run's hold is gone.
  EXPECT_EQ(scene->holding, 0);
  // The flush before the run emptied the list, so this one step comes from the run itself.
  EXPECT_EQ(scene->undoable.Count(), 1);
  Str settings;
  scene->GetString(&settings, A_SHOT, 0, ShotF::RenderSettings);
  // After "imp:" come the RGB, alpha and meshes flags, then the prepset name in angle brackets.
  // This run had RGB alone and no prepset.
  EXPECT_STREQ(settings.Text(), "imp: 1,0,0,<>");
}

TEST_F(SaveSequenceDialog, StartRefusesWithTheReason) {
  // The toggles act on the defaults, because SetShot stores empty settings and the dialog then
  // opens with RGB on and alpha off. Toggling RGB therefore leaves no channel at all, and toggling
  // alpha asks the .mov writer for RGB with alpha, which it refuses.
  struct {
    const char* file;
    std::vector<int> toggles;
    const char* message;
  } cases[] = {
      {"out.xyz", {}, "Bad filename or extension"},
      {"", {}, "Bad filename or extension"},
      {"out0001.bmp", {kSaveSeqRGB}, "Nothing selected for output!"},
      {"out.mov", {kSaveSeqAlpha}, "Invalid channel selections for selected output file type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // An empty name has to stay empty; with the folder put in front it would test a folder path
    // instead.
    SetShot(0, 1, *c.file ? dir + "/" + c.file : "");
    gMessages.clear();
    bool startOff = false;
    ModalDriver() = [&](HWND dlg, int) {
      for (int id : c.toggles) Toggle(dlg, id);
      Click(dlg, IDOK);
      // A refused Start leaves the dialog open with its Start button disabled, so the driver must
      // cancel to let Run return, and the result is 0.
      startOff = !IsWindowEnabled(GetDlgItem(dlg, IDOK));
      Click(dlg, IDCANCEL);
    };
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0], c.message);
    EXPECT_TRUE(startOff);
    EXPECT_EQ(scene->holding, 0);
  }
  // Started by a script, a bad name ends the dialog at once.
  SetShot(0, 1, dir + "/out.xyz");
  gMessages.clear();
  ModalDriver() = nullptr;
  // This run starts inside an undo block that the test has already opened. The refused run leaves
  // that block to the test, which closes it with Cancel below.
  scene->Begin(QM_BEGIN_TAG);
  EXPECT_EQ(Run(1), 0);
  EXPECT_EQ(gMessages.size(), 1u);
  scene->Cancel();
}

// With no thread to write on (an address-space limit) Start ends the
// dialog as a failed run: the box says why, no frame is written and the
// scene keeps no hold and no change; before, the writer's start ended the
// program.
TEST_F(SaveSequenceDialog, NoThreadToWriteOnIsSaidAndWritesNothing) {
  SetShot(0, 2, dir + "/plate0001.bmp");
  scene->FlushUndo();
  ModalDriver() = [&](HWND dlg, int) {
    // Lives to the end of the driver call, so it covers the Start click and is lifted again when
    // the driver returns. No Cancel is clicked here, because the failed run ends the dialog by
    // itself.
    NoThreadsHere none;
    Click(dlg, IDOK);
  };
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(gMessages.size(), 1u);
  // rfind with position 0 matches at the very start only, so this checks the prefix and leaves the
  // reason inside the parentheses open.
  EXPECT_EQ(gMessages[0].rfind("No thread could be started for Save Sequence (", 0), 0u) << gMessages[0];
  // The folder must be wholly empty, so a partly written frame would fail this as well.
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{});
  EXPECT_EQ(scene->holding, 0);
  EXPECT_EQ(scene->undoable.Count(), 1);  // the stored settings, as after any Start
}

TEST_F(SaveSequenceDialog, ChoosingAFileShowsTheSequenceNote) {
  // The note is due only for a still image whose name has no number: plate.bmp gets it,
  // plate0001.bmp already has a number, and a movie is a single file.
  struct {
    const char* file;
    bool note;
  } cases[] = {{"plate.bmp", true}, {"plate0001.bmp", false}, {"clip.mov", false}};
  for (const auto& c : cases) {
    const std::string chosen = dir + "/" + c.file;
    // The chooser opens on the type of the name set before.
    Str ext;
    ext.ExtensionOf(chosen.c_str(), 1);
    SetShot(0, 1, dir + "/before" + ext.Text());
    gMessages.clear();
    std::string shown;
    ModalDriver() = [&](HWND dlg, int id) {
      // The same driver serves both dialogs. Clicking Browse opens the chooser, which calls the
      // driver again while the outer call still waits in Click. The inner call has to return here,
      // or it would go on to click Browse on the chooser.
      if (id == kSaveFileDialogId) {
        const char* paths[] = {chosen.c_str()};
        AcceptFileDialog(paths, 1);
        return;
      }
      Click(dlg, kSaveSeqBrowse);
      shown = Text(dlg, kSaveSeqPath);
      Click(dlg, IDCANCEL);
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(shown, chosen);
    EXPECT_EQ(gMessages.size(), c.note ? 1u : 0u) << c.file;
    Str stored;
    scene->GetString(&stored, A_SHOT, 0, ShotF::RenderFile);  // kept on Close
    EXPECT_EQ(std::string(stored.Text()), chosen);
  }
}

TEST_F(SaveSequenceDialog, AlphaFollowsTheWriterAndClearEmptiesThePath) {
  // Both .cin rows name the same file and differ only in whether RGB stays on: that writer offers
  // alpha only without RGB, while .bmp allows the two together.
  struct {
    const char* file;
    bool rgb, alphaEnabled;
  } cases[] = {{"a0001.cin", true, false}, {"a0001.cin", false, true}, {"a0001.bmp", true, true}};
  for (const auto& c : cases) {
    // The stored settings ask for RGB and alpha both, so an alpha box found off in the first row
    // was cleared by the dialog and did not merely start that way.
    SetShot(0, 1, dir + "/" + c.file, "imp: 1,1,0,<>");
    // Starts as the opposite of the expected value, so the check fails if the driver never runs.
    bool enabled = !c.alphaEnabled, alphaOn = false;
    std::string cleared;
    ModalDriver() = [&](HWND dlg, int) {
      if (!c.rgb) Toggle(dlg, kSaveSeqRGB);
      enabled = IsWindowEnabled(GetDlgItem(dlg, kSaveSeqAlpha));
      alphaOn = On(dlg, kSaveSeqAlpha);
      Click(dlg, kSaveSeqClear);
      cleared = Text(dlg, kSaveSeqPath);
      // Closing the window counts as Cancel, so Run gives 0.
      SendMessage(dlg, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(enabled, c.alphaEnabled) << c.file << " rgb " << c.rgb;
    if (!c.alphaEnabled) { EXPECT_FALSE(alphaOn); }
    EXPECT_EQ(cleared, "Click ... to set filename->");
  }
}

TEST_F(SaveSequenceDialog, ThePrepsetListSelectsTheJobsSet) {
  // These become rows 0 to 3. "grade" exists for shot 5 in row 1 and for shot 0 in row 2, so a
  // lookup by name alone would give 1 where the test wants 2. The list may offer only the two sets
  // of shot 0.
  AddPrepSet(5, "other");
  AddPrepSet(5, "grade");
  AddPrepSet(0, "grade");
  AddPrepSet(0, "flat");
  SetShot(0, 1, dir + "/a0001.bmp", "imp: 1,0,0,<grade>");
  std::string selected;
  int count = 0;
  std::string chosen;
  ModalDriver() = [&](HWND dlg, int) {
    Boxer* b = BoxerOf(GetDlgItem(dlg, kSaveSeqPrepset));
    count = b->Count();
    Str text;
    Boxer::GetSelText(b, &text);
    selected = text.Text();
    // Setting the selection from code sends no notification, so CBN_SELCHANGE is sent by hand to
    // make the dialog take up the new choice.
    SendDlgItemMessage(dlg, kSaveSeqPrepset, CB_SETCURSEL, 0, 0);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kSaveSeqPrepset, CBN_SELCHANGE), 0);
    Click(dlg, IDCANCEL);
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(count, 3);  // "(Set an output prepset)", grade, flat
  EXPECT_EQ(selected, "grade");
  EXPECT_TRUE(TheSaveSeqJob.outputPrepset.IsEmpty());  // the first entry names none
  // With an empty name there is no set to find, and -1 says so. The job is a global that outlives
  // the dialog, so the next line can name a set in it directly.
  EXPECT_EQ(FindOutputPrepSet(scene.get(), &TheSaveSeqJob), -1);
  TheSaveSeqJob.outputPrepset = "grade";
  EXPECT_EQ(FindOutputPrepSet(scene.get(), &TheSaveSeqJob), 2);
}

// Every setting of the dialog explains itself, and its table is registered
// under "saveseq" so translation files can reach it.
TEST_F(SaveSequenceDialog, TheControlsCarryTheirTooltips) {
  // Only the beginning of each tooltip is compared, so the rest of the wording may change without
  // touching this table.
  const struct {
    int id;
    const char* starts;
  } kTips[] = {
      {kSaveSeqBrowse, "Click this button to set the output filename"},
      {kSaveSeqClear, "Clear the filename."},
      {kSaveSeqSettings, "Set the compression settings."},
      {kSaveSeqPrepset, "An image preprocessor prepset"},
      {kSaveSeqRGB, "Include the RGB images"},
      {kSaveSeqAlpha, "Include the alpha channel"},
      {kSaveSeqMeshes, "When checked, a quick software render"},
      {kSaveSeqBurnIn, "Whether the frame#, timestamp, or timecode"},
  };
  std::vector<std::string> found;
  ModalDriver() = [&](HWND dlg, int) {
    for (const auto& t : kTips) {
      const MyToolTipInfo* info = ToolTipInfoOf(GetDlgItem(dlg, t.id));
      // The text is copied while the dialog is up, since the controls are gone once it closes. A
      // control without a tooltip still adds an entry, which keeps found in step with kTips for
      // the loop below.
      found.push_back(info ? info->text.Text() : "(none)");
    }
    Click(dlg, IDCANCEL);
  };
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(found.size(), std::size(kTips));
  for (size_t i = 0; i < found.size(); ++i)
    EXPECT_EQ(found[i].rfind(kTips[i].starts, 0), 0u) << "control " << kTips[i].id << ": " << found[i];
  int registered = 0;
  // Adds 1 for each table of that name in the linked list, so a total of 1 rules out both a
  // missing and a doubled registration.
  for (const ToolTipTable* t = TheToolTipTables; t; t = t->next) registered += std::string(t->name) == "saveseq";
  EXPECT_EQ(registered, 1);
}

// Needs no window, as InitForShot works from the scene alone. Without the fixture's SetUp the test
// has to install the shot images itself.
TEST(SaveSeqJobShot, InitReadsTheShotsSettings) {
  InstallShotImages(kShotImagesOfShots);
  QilI scene(1);
  NewScene(&scene);
  // Empty settings give RGB alone. An interlace value of 1 or 2 halves the shot's rate, so 24
  // becomes 12, while 0 keeps 24.
  struct {
    const char* settings;
    int interlace;
    int rgb, alpha, meshes;
    const char* prepset;
    double rate;
  } cases[] = {
      {"", 0, 1, 0, 0, "", 24},
      {"imp: 0,1,1,<grade>", 1, 0, 1, 1, "grade", 12},
      {"imp: 1,0,1,<>", 2, 1, 0, 1, "", 12},
  };
  for (const auto& c : cases) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetString(c.settings, A_SHOT, 0, ShotF::RenderSettings);
    scene.SetInt(c.interlace, A_SHOT, 0, ShotF::Interlace);
    scene.SetDouble(24, A_SHOT, 0, ShotF::Rate);
    scene.Accept("shot");
    // A new job for each case, so no value can carry over from the case before.
    SaveSeqJob job;
    SaveSeqJob::InitForShot(&scene, 0, &job);
    EXPECT_EQ(job.rgb, c.rgb) << c.settings;
    EXPECT_EQ(job.alpha, c.alpha) << c.settings;
    EXPECT_EQ(job.meshes, c.meshes) << c.settings;
    EXPECT_STREQ(job.outputPrepset.Text(), c.prepset);
    EXPECT_DOUBLE_EQ(job.frameRate, c.rate);
    EXPECT_EQ(job.width, 1920);
  }
}

}  // namespace
