// The shot settings dialog run as the real dialog and driven through its
// controls: OK folds every change into one undo step, Cancel leaves the
// scene as it was.
#include "scene/dialogs/shotdlg.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "image/factory.h"
#include "image/readerpool.h"
#include "image/tests/diskcachefixture.h"
#include "image/tests/sizedreader.h"
#include "panels/spinner.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/macwindow.h"
#include "platform/tests/modaldrive.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "prefs/wfpreset.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "roto/access/rotoaccess.h"
#include "scene/shots/shotimages.h"
#include "scene/shotsetup.h"
#include "testing/testutil.h"
#include "testing/usagetest.h"
#include "ui/panels/butt.h"
#include "ui/panels/lister.h"
#include "ui/panels/presetdlg.h"
#include "ui/panels/tooltip.h"

namespace {

// Runs the shot settings dialog modally and works its controls by window messages from a callback
// stored in ModalDriver. The fixture sets up one 64 x 48 shot with the range 10 to 20 at 25 fps;
// Edit opens the dialog inside a dialog unit and accepts or cancels that unit by the result. The
// dialog writes into the scene while it is open, so a driver can check fields between clicks, and
// the test body checks what remains after the exit. The same driver is called for nested dialogs,
// told apart by their id. Later tests also cover the details text, the preset hooks and the preset
// store.
void Click(HWND dlg, int id) { SendDlgItemMessage(dlg, id, BM_CLICK, 0, 0); }

// CB_SETCURSEL sends the parent no CBN_SELCHANGE, so the notification is sent by hand; without it
// the dialog would not learn of the choice.
void SelectRow(HWND dlg, int list, int row) {
  SendDlgItemMessage(dlg, list, CB_SETCURSEL, row, 0);
  SendMessage(dlg, WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dlg, list)));
}

// A spinner change as the spinner reports it.
void Spin(HWND dlg, int id, double value) {
  Spinner* s = SpinnerOf(GetDlgItem(dlg, id));
  // ASSERT leaves only this helper, not the calling driver, which goes on with its next click.
  ASSERT_NE(s, nullptr) << id;
  SpinnerSetValue(s, value);
  // The control id and the notification flags share wParam. Begin, change and end go out in one
  // message, so the dialog sees a complete drag.
  SendMessage(dlg, WMU_SPINNERNOTIFY, static_cast<WPARAM>(id) | SPN_DRAGBEGIN | SPN_CHANGED | SPN_DRAGEND,
              reinterpret_cast<LPARAM>(s->window));
}

class ShotDialog : public ModalDialogTest {
 protected:
  ShotDialog() : scene(1) {}
  static void SetUpTestSuite() {
    // This static function hides the base class's one of the same name, so the base has to be
    // called explicitly before the control classes are registered.
    WindowTest::SetUpTestSuite();
    RegisterSpinner();
    RegisterButt();  // the preset dialogs' controls
    RegisterLister();
  }
  void SetUp() override {
    ModalDialogTest::SetUp();
    MainWindow = Top(100, 80, 640, 420, WS_OVERLAPPEDWINDOW, "main");
    ShowWindow(MainWindow, SW_SHOW);
    InstallShotImages(kShotImagesOfShots);
    NewScene(&scene);
    // The shot's values form an undo step of their own. That is why the tests compare undo counts
    // with a number taken beforehand and not with a constant.
    scene.Begin(QM_BEGIN_TAG);
    scene.SetString("empty_shot_64_48_1.333_100_25", A_SHOT, 0, ShotF::Name);
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    // A range that starts above zero shows the field doubling at both ends: 10 to 20 becomes 20 to
    // 41.
    scene.SetInt(10, A_SHOT, 0, ShotF::Start);
    scene.SetInt(20, A_SHOT, 0, ShotF::Stop);
    scene.SetDouble(25, A_SHOT, 0, ShotF::Rate);
    scene.SetInt(0, A_SHOT, 0, ShotF::Interlace);
    scene.Accept("shot");
    scene.ResyncShots();
  }
  void TearDown() override {
    // MainWindow is a global, so it is reset here and does not carry this test's window into the
    // next one.
    MainWindow = nullptr;
    ReaderPool::Flush();
    ModalDialogTest::TearDown();
  }
  int I(int field) { return scene.GetInt(A_SHOT, 0, field); }
  double D(int field) { return scene.GetDouble(A_SHOT, 0, field); }

  // Runs Edit Shot inside a dialog unit as the menu does.
  bool Edit() {
    // The unit is opened before EditShot and must be closed by exactly one of DlgAccept and
    // DlgCancel, chosen by what EditShot returns.
    scene.DlgStart(QM_BEGIN_TAG);
    // The last argument 1 asks for the full form directly; with 0 the simplified form can come
    // first, depending on a preference.
    bool ok = EditShot(&scene, 0, MainWindow, 0, 1);
    if (ok)
      scene.DlgAccept("Edit Shot", QM_BEGIN_TAG);
    else
      scene.DlgCancel(QM_BEGIN_TAG);
    return ok;
  }

  QilI scene;
};

// Interlace, rate, resampling and aspect through the controls; then the
// exit button decides.
void DriveEdits(HWND dlg, int exitButton, std::string* title) {
  char text[300];
  GetWindowText(dlg, text, sizeof text);
  *title = text;
  // The order counts. Interlace doubles the rate from 25 to 50, and NTSC then replaces it with
  // 29.97. Clicked the other way round, the doubling would start from 29.97.
  Click(dlg, kShotInterlaceFirst + 1);  // "Starting Even"
  Click(dlg, kShotNtsc);
  // One row of this list sets two fields: HiRezFactor becomes 8 and TrackerFilterType 1.
  SelectRow(dlg, kShotResampling, 6);   // "Lanczos2 x 8"
  Click(dlg, kShotAspect169);
  Click(dlg, exitButton);
}

// Interlacing turns frames into fields: the start 10 becomes 2 * 10 = 20, and the stop 20 becomes
// 2 * 20 + 1 = 41, the second field of the last frame. A single Undo must bring back range, rate,
// interlace and resampling together, which shows that they were stored as one step.
TEST_F(ShotDialog, OkKeepsEveryChangeAsOneUndoStep) {
  std::string title;
  ModalDriver() = [&](HWND dlg, int id) {
    ASSERT_EQ(id, kShotSettingsDialog);
    DriveEdits(dlg, IDOK, &title);
  };
  int steps = scene.undoable.Count();
  ASSERT_TRUE(Edit());
  EXPECT_EQ(title, "empty_shot_64_48_1.333_100_25 Settings (100 Frames)");
  EXPECT_EQ(I(ShotF::Interlace), 1);
  EXPECT_EQ(I(ShotF::Start), 20);
  EXPECT_EQ(I(ShotF::Stop), 41);
  EXPECT_DOUBLE_EQ(D(ShotF::Rate), 29.97);  // NTSC after the doubled 50
  EXPECT_EQ(I(ShotF::HiRezFactor), 8);
  EXPECT_EQ(I(ShotF::TrackerFilterType), 1);
  EXPECT_NEAR(D(ShotF::ReferenceAspect), 16.0 / 9, 1e-12);
  EXPECT_EQ(scene.undoable.Count(), steps + 1);
  scene.Undo(1);
  EXPECT_EQ(I(ShotF::Interlace), 0);
  EXPECT_EQ(I(ShotF::Start), 10);
  EXPECT_EQ(I(ShotF::Stop), 20);
  EXPECT_DOUBLE_EQ(D(ShotF::Rate), 25);
  EXPECT_EQ(I(ShotF::HiRezFactor), 4);
}

// Confirmed settings are one "EditShot" record of the settings as they end;
// cancelled ones none.
TEST_F(ShotDialog, ConfirmedSettingsAreRecordedForTheUsageStatistics) {
  std::string title;
  scene.Begin(QM_BEGIN_TAG);
  // Differs from both the 4/3 of the images and the 16:9 chosen in the dialog, so OriginalAspect
  // can be told from Aspect.
  scene.SetDouble(1.5, A_SHOT, 0, ShotF::ImageAspect);
  scene.Accept("aspect");
  // OK runs first and is not undone, so the cancelled pass starts from settings that are already
  // changed and still must record nothing.
  for (int exitButton : {IDOK, IDCANCEL}) {
    // A new capture for each pass, so the record of the OK pass is not counted in the cancelled
    // one.
    UsageCapture usage;
    ModalDriver() = [&](HWND dlg, int) { DriveEdits(dlg, exitButton, &title); };
    EXPECT_EQ(Edit(), exitButton == IDOK);
    const auto records = usage.Named("EditShot");
    ASSERT_EQ(records.size(), exitButton == IDOK ? 1u : 0u);
    if (records.empty()) continue;
    const AnalyticsFields& f = records[0].fields;
    const char* const keys[] = {"ShotFileType", "ReaderType", "SrcWidth", "SrcHeight", "OutWidth", "OutHeight",
                                "Aspect", "PixelAspect", "FrameRate", "Length", "VRmode", "Stereo",
                                "Interlace", "SourceBits", "OutputBits", "KeepAlpha", "SeparateAlpha",
                                "MatchFrame", "Squeeze", "OriginalAspect", "TimeShift"};
    // Stops the test before the loop could index past the 21 expected keys. The loop then checks
    // the order of the fields as well as their names.
    ASSERT_EQ(f.Count(), 21);
    std::map<std::string, std::string> value;
    for (int k = 0; k < f.Count(); ++k) {
      EXPECT_STREQ(f.Key(k), keys[k]);
      value[f.Key(k)] = f.Value(k);
    }
    EXPECT_EQ(value["SrcWidth"], "64");
    EXPECT_EQ(value["SrcHeight"], "48");
    EXPECT_EQ(value["FrameRate"], "29.97") << "the rate chosen in the dialog";
    EXPECT_EQ(value["Interlace"], "1");
    EXPECT_EQ(value["Aspect"], "1.777777778") << "16:9 chosen in the dialog";
    EXPECT_EQ(value["PixelAspect"], "1.333333333") << "48 x 16/9 / 64";
    EXPECT_EQ(value["OriginalAspect"], "1.5");
    EXPECT_EQ(value["TimeShift"], "0");
  }
}

// Makes the same edits as the OK test, so each control that wrote into the scene while the dialog
// was up must be taken back, with no undo step left over.
TEST_F(ShotDialog, CancelLeavesTheSceneUntouched) {
  std::string title;
  ModalDriver() = [&](HWND dlg, int) { DriveEdits(dlg, IDCANCEL, &title); };
  int steps = scene.undoable.Count();
  // Read from the scene because the fixture sets no reference aspect itself.
  double aspect = D(ShotF::ReferenceAspect);
  EXPECT_FALSE(Edit());
  EXPECT_EQ(I(ShotF::Interlace), 0);
  EXPECT_EQ(I(ShotF::Start), 10);
  EXPECT_EQ(I(ShotF::Stop), 20);
  EXPECT_DOUBLE_EQ(D(ShotF::Rate), 25);
  EXPECT_EQ(I(ShotF::HiRezFactor), 4);
  EXPECT_DOUBLE_EQ(D(ShotF::ReferenceAspect), aspect);
  EXPECT_EQ(scene.undoable.Count(), steps);
}

TEST_F(ShotDialog, InterlaceBackAndForthAndTheRangeSpinners) {
  ModalDriver() = [&](HWND dlg, int) {
    Click(dlg, kShotInterlaceFirst + 1);
    Click(dlg, kShotInterlaceFirst + 2);  // even to odd: only the mode
    EXPECT_EQ(I(ShotF::Start), 20);
    // Leaving interlace halves what entering doubled: 20 becomes 10, 41 becomes 41 / 2 = 20 with
    // the remainder dropped, and the rate goes from 50 to 25.
    Click(dlg, kShotInterlaceFirst);
    EXPECT_EQ(I(ShotF::Start), 10);
    EXPECT_EQ(I(ShotF::Stop), 20);
    EXPECT_DOUBLE_EQ(D(ShotF::Rate), 25);
    // An end below the start becomes the start.
    Spinner* end = SpinnerOf(GetDlgItem(dlg, kShotEnd));
    ASSERT_NE(end, nullptr);
    SpinnerSetValue(end, 5);
    // The value 5 lies below the start of 10, so the dialog has to correct it when it handles this
    // notification.
    SendMessage(dlg, WMU_SPINNERNOTIFY, kShotEnd | SPN_DRAGBEGIN | SPN_CHANGED | SPN_DRAGEND,
                reinterpret_cast<LPARAM>(end->window));
    EXPECT_EQ(I(ShotF::Stop), 10);
    Click(dlg, kShotPixel2);  // twice "2.0": back to square pixels
    EXPECT_DOUBLE_EQ(D(ShotF::Squeeze), 2.0);
    Click(dlg, kShotPixel2);
    EXPECT_DOUBLE_EQ(D(ShotF::Squeeze), 1.0);
    EXPECT_NEAR(D(ShotF::ReferenceAspect), 64.0 / 48, 1e-12);
    Click(dlg, IDOK);
  };
  ASSERT_TRUE(Edit());
}

TEST_F(ShotDialog, ChoosingAShotSetupAppliesItAsOneChange) {
  // The preset store is a global that outlives a test, so it is created only if there is none yet.
  if (!TheWFPStore) WFPStore::Create();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  // The folder is emptied next, because what other tests saved in it would move the row numbers
  // used below.
  WFPreset* folder = FindShotSetupsFolder();
  ASSERT_NE(folder, nullptr);
  while (folder->ChildCount()) folder->DeleteChild(0);
  scene.Begin(QM_BEGIN_TAG);
  // The preset is saved while the shot has the aspect 2.0. The shot is then changed to 1.5, so
  // that choosing the preset has a visible effect.
  scene.SetDouble(2.0, A_SHOT, 0, ShotF::ImageAspect);
  scene.Accept("aspect");
  SaveShotSetup(&scene, 0, folder, "Wide");
  TheWFPStore->Accept("test preset");
  scene.Begin(QM_BEGIN_TAG);
  scene.SetDouble(1.5, A_SHOT, 0, ShotF::ReferenceAspect);
  scene.SyncAspects(0, 0);
  scene.Accept("aspect");
  int rows = 0;
  ModalDriver() = [&](HWND dlg, int) {
    rows = static_cast<int>(SendDlgItemMessage(dlg, kShotSetupList, CB_GETCOUNT, 0, 0));
    // Row 0 is the caption, so the only setup sits in row 1. With the three command entries after
    // it the list has five rows.
    SelectRow(dlg, kShotSetupList, 1);
    EXPECT_EQ(SendDlgItemMessage(dlg, kShotSetupList, CB_GETCURSEL, 0, 0), 1);
    Click(dlg, IDOK);
  };
  ASSERT_TRUE(Edit());
  EXPECT_EQ(rows, 5);
  EXPECT_DOUBLE_EQ(D(ShotF::ReferenceAspect), 2.0);
  EXPECT_EQ(ShotSetupSelection(&scene, 0), 1);
}

// Keyed roto vertices stretch horizontally with a confirmed aspect change,
// inside the dialog's undo step; an unchanged aspect leaves them alone.
TEST_F(ShotDialog, RotoSplinesFollowAConfirmedAspectChange) {
  // The ratio is new aspect over old: from 1.5 to 2 a corner at u 0.3 would go to 0.3 * 2 / 1.5 =
  // 0.4. With the aspect left alone the ratio is 1.
  const struct {
    const char* what;
    double aspect;  // typed into the dialog, 0: left alone
    double ratio;   // the corner's u afterwards over before
  } cases[] = {{"1.5 to 2", 2.0, 2.0 / 1.5}, {"aspect kept", 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scene.Begin(QM_BEGIN_TAG);
    scene.SetDouble(1.5, A_SHOT, 0, ShotF::ReferenceAspect);
    scene.SyncAspects(0, 0);
    const int sp = scene.CreateSpline(0, SplineShape::Box(-0.5, -0.25, 0.25, 0.25));
    scene.Accept("spline");
    ASSERT_DOUBLE_EQ(D(ShotF::ImageAspect), 1.5);
    auto at = [&](int k) {
      std::pair<double, double> p;
      scene.GetSplineVertexUV(sp, k, 0, false, &p.first, &p.second);
      return p;
    };
    const auto centre = at(0), corner = at(3);
    // If corner and centre shared the same u, the test could not tell the stretched point from the
    // one that stays.
    ASSERT_NE(corner.first, centre.first);
    ModalDriver() = [&](HWND dlg, int) {
      if (c.aspect) Spin(dlg, kShotAspect, c.aspect);
      Click(dlg, IDOK);
    };
    // Taken after the spline's own step, so the one step added later must hold both the new aspect
    // and the moved vertices.
    const int steps = scene.undoable.Count();
    ASSERT_TRUE(Edit());
    EXPECT_DOUBLE_EQ(D(ShotF::ImageAspect), c.aspect ? c.aspect : 1.5);
    EXPECT_NEAR(at(3).first, corner.first * c.ratio, 1e-5);
    EXPECT_NEAR(at(3).second, corner.second, 1e-6);
    EXPECT_NEAR(at(0).first, centre.first, 1e-6) << "the centre keeps its place";
    EXPECT_EQ(scene.undoable.Count(), steps + 1);
    // The first undo takes back the dialog with its stretch; the second removes the spline and the
    // aspect 1.5 set with it, so the next case starts without them.
    scene.Undo(1);
    EXPECT_NEAR(at(3).first, corner.first, 1e-6) << "undone with the dialog";
    scene.Undo(1);  // the spline goes again
  }
}

// The play range is the shot's range as the dialog left it: doubled by
// fields; a cancelled edit keeps the old one.
TEST_F(ShotDialog, PlayRangeTakesTheShotsNewRange) {
  // Cancel goes first, which leaves the shot at 10 to 20 for the OK pass. In the reverse order the
  // second pass would find it already at 20 to 41.
  for (int exitButton : {IDCANCEL, IDOK}) {
    // The play range is set by hand for each pass, to the shot's own range before the edit.
    scene.playStart = 10;
    scene.playStop = 20;
    std::string title;
    ModalDriver() = [&](HWND dlg, int) { DriveEdits(dlg, exitButton, &title); };
    EXPECT_EQ(Edit(), exitButton == IDOK);
    EXPECT_EQ(scene.playStart, exitButton == IDOK ? 20 : 10) << exitButton;
    EXPECT_EQ(scene.playStop, exitButton == IDOK ? 41 : 20) << exitButton;
  }
}

TEST_F(ShotDialog, SqueezeSensorAndAspectSpinners) {
  ModalDriver() = [&](HWND dlg, int) {
    Click(dlg, kShotSquarePix);               // 64 x 48: aspect 1.333, pixel aspect 1
    Spin(dlg, kShotSqueeze, 2.0);             // the sensor aspect stays: the image aspect doubles
    EXPECT_DOUBLE_EQ(D(ShotF::Squeeze), 2.0);
    // The sensor aspect 4/3 is kept and multiplied by the squeeze: 4/3 * 2 = 8/3.
    EXPECT_NEAR(D(ShotF::ReferenceAspect), 8.0 / 3, 1e-9);
    Spin(dlg, kShotSensorWidth, 36);
    EXPECT_DOUBLE_EQ(D(ShotF::RawBackPlateWidth), 36);
    Spin(dlg, kShotSensorHeight, 27);         // 27 x sensor aspect 4/3
    EXPECT_NEAR(D(ShotF::RawBackPlateWidth), 36, 1e-9);
    // At an image aspect of 8/3 the pixel aspect is 48 * 8/3 / 64 = 2. Setting it to 1 brings the
    // image aspect back to 64/48.
    Spin(dlg, kShotPixelAspect, 1.0);
    EXPECT_NEAR(D(ShotF::ReferenceAspect), 64.0 / 48, 1e-9);
    Spin(dlg, kShotReadout, 0.3);
    EXPECT_DOUBLE_EQ(D(ShotF::RollingShutter), 0.3);
    Click(dlg, IDOK);
  };
  ASSERT_TRUE(Edit());
}

TEST_F(ShotDialog, StereoButtonAndDepthRadios) {
  scene.Begin(QM_BEGIN_TAG);
  // The dialog is opened on this second shot, because what its stereo button offers depends on the
  // shot before it, which is made a left eye here.
  int second = scene.NewShot();
  scene.SetInt(1, A_SHOT, 0, ShotF::StereoType);
  scene.SetString("empty_shot_64_48_1.333_100_25", A_SHOT, second, ShotF::Name);
  scene.SetInt(1, A_SHOT, second, ShotF::StoreFormat);
  scene.SetInt(1, A_SHOT, second, ShotF::ProcessFormat);
  scene.Accept("second");
  scene.ResyncShots();
  std::string texts[2];
  ModalDriver() = [&](HWND dlg, int) {
    char text[40];
    // The button steps through states: the first click gives type 2 with the text "Right", the
    // second gives 0 with "Stereo off".
    Click(dlg, kShotStereo);  // after a left eye: the right eye
    GetDlgItemText(dlg, kShotStereo, text, sizeof text);
    texts[0] = text;
    EXPECT_EQ(scene.GetInt(A_SHOT, second, ShotF::StereoType), 2);
    Click(dlg, kShotStereo);
    GetDlgItemText(dlg, kShotStereo, text, sizeof text);
    texts[1] = text;
    EXPECT_EQ(scene.GetInt(A_SHOT, second, ShotF::StereoType), 0);
    Click(dlg, kShotProcessFirst);  // 8 bit below the 16-bit store: storage follows
    EXPECT_EQ(scene.GetInt(A_SHOT, second, ShotF::ProcessFormat), 0);
    // Storage stood at 1. Once processing drops to 0 it is no longer kept as a choice of its own
    // and becomes -1.
    EXPECT_EQ(scene.GetInt(A_SHOT, second, ShotF::StoreFormat), -1);
    // The radio ids run in sequence, so the offset from the first one is the format stored: + 3
    // gives StoreFormat 3.
    Click(dlg, kShotStoreFirst + 3);
    EXPECT_EQ(scene.GetInt(A_SHOT, second, ShotF::StoreFormat), 3);
    Click(dlg, IDOK);
  };
  // Edit is fixed to shot 0, so the dialog unit is opened and closed by hand for the second shot.
  scene.DlgStart(QM_BEGIN_TAG);
  ASSERT_TRUE(EditShot(&scene, second, MainWindow, 0, 1));
  scene.DlgAccept("Edit Shot", QM_BEGIN_TAG);
  EXPECT_EQ(texts[0], "Right");
  EXPECT_EQ(texts[1], "Stereo off");
}

// Edit Shot's opening makes a step of its own (the shot validated), which
// is no change of the user's: while it is up the scene reads as unsaved as
// it was before it opened, and Cancel or the close leaves it so, a scene
// with unsaved work and one without alike; a step the user makes inside
// is kept out until OK as well.
TEST_F(ShotDialog, OpeningAndCancellingLeaveTheUnsavedStateAsItWas) {
  // Starting counts of 0, 2 and 3 show that the old count is restored as it was and not merely set
  // to zero. An end of 0 stands for WM_CLOSE, which must count as a cancel.
  const struct {
    int before;
    int end;  // IDCANCEL, or 0 for the window's close
    bool userStep;
  } kCases[] = {{0, IDCANCEL, false}, {2, IDCANCEL, false}, {0, 0, false}, {3, 0, false}, {0, IDCANCEL, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.before) + (c.end ? " cancelled" : " closed") + (c.userStep ? ", a step inside" : ""));
    scene.unsavedChanges = c.before;
    // No case starts at -1, so a driver that did not run would fail the comparison below.
    int whileOpen = -1;
    ModalDriver() = [&](HWND dlg, int) {
      // This step is accepted inside the dialog unit, so it must not show in the count read from
      // outside, and the cancel has to drop it.
      if (c.userStep) {
        scene.Begin(QM_BEGIN_TAG);
        scene.SetDouble(12, A_SHOT, 0, ShotF::Rate);
        scene.Accept("rate");
      }
      whileOpen = scene.UnsavedChangesOutsideDialogs();
      if (c.end) Click(dlg, c.end);
      else SendMessage(dlg, WM_CLOSE, 0, 0);
    };
    EXPECT_FALSE(Edit());
    EXPECT_EQ(whileOpen, c.before) << "the open dialog changed the mark";
    // Checked both as the raw counter and through the function, since the two could differ if a
    // dialog unit were left open.
    EXPECT_EQ(scene.unsavedChanges, c.before);
    EXPECT_EQ(scene.UnsavedChangesOutsideDialogs(), c.before);
  }
}

TEST_F(ShotDialog, SimplifiedFormListsAndMoreOpensTheFullForm) {
  if (!TheWFPStore) WFPStore::Create();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  // Value 440 turns the simplified form on, and 441 holds the rates for its list as one string
  // separated by spaces.
  TheWFPrefs->SetInt(1, 440);
  TheWFPrefs->SetString("24 25 29.97", 441);
  TheWFPStore->Accept("test preferences");
  std::vector<int> forms;
  std::string title, firstRow, lastRow;
  int rows = 0;
  ModalDriver() = [&](HWND dlg, int id) {
    // Records the order of the dialogs. "More" leads from the simplified form to the full one, and
    // the driver is called again with the second id.
    forms.push_back(id);
    if (id == kSimpleShotDialog) {
      char text[300];
      GetWindowText(dlg, text, sizeof text);
      title = text;
      rows = static_cast<int>(SendDlgItemMessage(dlg, kShotRateList, CB_GETCOUNT, 0, 0));
      SendDlgItemMessage(dlg, kShotRateList, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
      firstRow = text;
      SelectRow(dlg, kShotRateList, 0);  // "24 fps"
      // The depth list's row number is the format stored: row 2 gives ProcessFormat 2, which must
      // survive the change to the full form.
      SelectRow(dlg, kShotDepthList, 2);
      Click(dlg, kShotMore);
    } else {
      Click(dlg, IDOK);
    }
  };
  scene.Begin(QM_BEGIN_TAG);
  scene.SetDouble(26, A_SHOT, 0, ShotF::Rate);  // not among the listed rates
  scene.Accept("rate");
  scene.DlgStart(QM_BEGIN_TAG);
  // The last argument 0 lets the preference decide; with 1 the full form would come up at once.
  ASSERT_TRUE(EditShot(&scene, 0, MainWindow, 0, 0));
  scene.DlgAccept("Edit Shot", QM_BEGIN_TAG);
  EXPECT_EQ(forms, (std::vector<int>{kSimpleShotDialog, kShotSettingsDialog}));
  EXPECT_EQ(title, "empty_shot_64_48_1.333_100_25 Simplified Settings (100 Frames)");
  EXPECT_EQ(rows, 4);  // three rates and the shot's own "26 fps*"
  EXPECT_EQ(firstRow, "24 fps");
  EXPECT_DOUBLE_EQ(D(ShotF::Rate), 24);
  EXPECT_EQ(I(ShotF::ProcessFormat), 2);
  // The preference is in the global store and not in the scene, so it is turned off again for the
  // tests that follow.
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(0, 440);
  TheWFPStore->Accept("test preferences");
}

// With value 483 off the output size is 1920 x 1080 whatever the images measure; with it on, the
// size is that of the images, 64 x 48.
TEST_F(ShotDialog, DefaultOutputFollowsTheImagesOnlyWithThePreference) {
  for (int pref : {0, 1}) {
    if (!TheWFPStore) WFPStore::Create();
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(pref, 483);
    TheWFPStore->Accept("test preference");
    UpdateDefaultResampling(&scene, 0);
    EXPECT_EQ(I(ShotF::OutHRes), pref ? 64 : 1920) << pref;
    EXPECT_EQ(I(ShotF::OutVRes), pref ? 48 : 1080) << pref;
  }
}

TEST(ShotDetails, AllFramesFitWhenTheImagesAreSmallerThanTheCache) {
  QilI scene(1);
  InstallShotImages(kShotImagesOfShots);
  NewScene(&scene);
  // Filled in by hand, so the details text can be checked with no dialog open; the window argument
  // is null and the text comes back in the Str.
  ShotSettings r;
  r.scene = &scene;
  r.shot = 0;
  r.outWidth = 1920;
  r.outHeight = 1080;
  // The bytes per frame are given outright as 1 MiB and not worked out from the output size. The
  // aspect in the text is 1920 / 1080 = 1.778.
  r.frameBytes = 1 << 20;
  Str text;
  UpdateShotDetails(&r, nullptr, &text);
  EXPECT_NE(std::string(text.Text()).find("Images 1920 x 1080, aspect 1.778\r"), std::string::npos) << text.Text();
  EXPECT_NE(std::string(text.Text()).find(" (all frames fit)"), std::string::npos) << text.Text();
}

// Frames of 8 x 4 for a disk cache in front of them.
class SmallFrames : public SizedReader {
 public:
  SmallFrames() : SizedReader(8, 4, 200) {}
  int FirstFrameNumber() override { return 0; }
  // Allocates a buffer on each call; the test deletes what the cache in front of this reader
  // returns.
  ImgBuffer* ReadFrame(int, const ReadOptions*) override { return NewGeneric24(8, 4, nullptr, 1); }
};

// A shot read through the disk cache gets the cache's line under the
// numbers; one without gets none.
TEST(ShotDetails, ADiskCacheShotShowsHowMuchOfItIsLoaded) {
  QilI scene(1);
  InstallShotImages(kShotImagesOfShots);
  NewScene(&scene);
  scene.Begin(QM_BEGIN_TAG);
  scene.SetInt(0, A_SHOT, 0, ShotF::Start);
  scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
  scene.Accept("range");
  ShotSettings r;
  r.scene = &scene;
  r.shot = 0;
  r.outWidth = 8;
  r.outHeight = 4;
  // 8 x 4 pixels of three bytes each make 96.
  r.frameBytes = 96;
  Str plain;
  // The text without a cache comes first. It shows that the line is missing then, and it serves as
  // the start of the text expected with the cache.
  UpdateShotDetails(&r, nullptr, &plain);
  EXPECT_EQ(std::string(plain.Text()).find("disk cache"), std::string::npos) << plain.Text();

  const std::string dir = TestFolder();
  BAFFReader* cache = NewTestDiskCache(dir, new SmallFrames);
  ASSERT_NE(cache, nullptr);
  FrameReadParams p;
  // Reading the even frames loads 50 of the reader's 200 through the cache. The returned images
  // are not needed and are deleted at once.
  for (int f = 0; f < 100; f += 2) delete cache->ReadFrame(f, &p);
  ShotImages* images = scene.GetShotImages(0);
  ASSERT_NE(images, nullptr);
  // The shot's own reader is kept aside while the cache stands in for it.
  Reader* own = images->reader;
  images->reader = cache;
  Str details, path;
  UpdateShotDetails(&r, nullptr, &details);
  images->GetDiskCachePath(&path);
  // The own reader goes back before the cache is deleted, so the shot's images do not keep a
  // pointer to a reader that is gone. Text and path have to be fetched before this point.
  images->reader = own;
  delete cache;
  // 50 of 200 frames are 25%, and 50 of the 100 in the range 0 to 99 are 50%. The 50 frames of 96
  // bytes are 4800 bytes, which prints as 0.0 GB.
  EXPECT_EQ(std::string(details.Text()),
            std::string(plain.Text()) + "\r0.0 GB disk cache, 25.0% loaded\r50.0% of the active range");
  EXPECT_EQ(std::string(path.Text()), dir + "/shot.baff");
}

}  // namespace

namespace {

// A build with presets of its own: the dialog's setup list is theirs, filled,
// refreshed and carried out through the hooks.
struct PresetCalls {
  int opened = 0, filled = 0, selected = 0;
  // Each choice is stored as row + 10 * shot, so one number checks both: row 2 on shot 0 gives 2,
  // and on shot 1 it would give 12.
  std::vector<int> chosen;
};
// The hooks below capture nothing, so they count into this global. The test clears it first.
PresetCalls gPresetCalls;

TEST_F(ShotDialog, PresetsOfTheirOwnTakeTheSetupList) {
  gPresetCalls = {};
  TheShotPresetList = {
      [](HWND) { ++gPresetCalls.opened; },
      [](HWND list) {
        ++gPresetCalls.filled;
        // The list is emptied before it is filled, so a repeated fill still leaves three rows.
        SendMessage(list, CB_RESETCONTENT, 0, 0);
        for (const char* item : {"Own caption", "Own preset", "Own save"})
          SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
      },
      [](QilI*, int, HWND list) {
        ++gPresetCalls.selected;
        SendMessage(list, CB_SETCURSEL, 1, 0);
      },
      [](QilI*, int shot, HWND list, HWND) {
        gPresetCalls.chosen.push_back(static_cast<int>(SendMessage(list, CB_GETCURSEL, 0, 0)) + 10 * shot);
      }};
  std::string caption;
  int count = 0, shown = -1;
  ModalDriver() = [&](HWND dlg, int) {
    char text[64] = "";
    SendDlgItemMessage(dlg, kShotSetupList, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    caption = text;
    count = static_cast<int>(SendDlgItemMessage(dlg, kShotSetupList, CB_GETCOUNT, 0, 0));
    shown = static_cast<int>(SendDlgItemMessage(dlg, kShotSetupList, CB_GETCURSEL, 0, 0));
    SelectRow(dlg, kShotSetupList, 2);
    Click(dlg, IDOK);
  };
  const bool ok = Edit();
  // The hooks are global as well. They are removed before the first ASSERT, which could otherwise
  // return and leave them set for other tests.
  TheShotPresetList = {};
  ASSERT_TRUE(ok);
  EXPECT_EQ("Own caption", caption);
  // Just the three rows of the hook: the dialog must not add its own load, update and save
  // entries.
  EXPECT_EQ(3, count);
  EXPECT_EQ(1, shown);
  EXPECT_EQ(1, gPresetCalls.opened);
  EXPECT_EQ(std::vector<int>{2}, gPresetCalls.chosen);
  EXPECT_GE(gPresetCalls.selected, 2);  // the opening's refresh and the one after the choice
}

}  // namespace

namespace {

// Selects the line of a preset dialog's list box with that text and says so
// to the dialog; false without one.
bool PickLine(HWND dlg, int list, const std::string& text) {
  const int n = static_cast<int>(SendDlgItemMessage(dlg, list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char line[400] = "";
    SendDlgItemMessage(dlg, list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
    if (text != line) continue;
    // LB_SETCURSEL sends no LBN_SELCHANGE either, so the dialog is told by the message that
    // follows.
    SendDlgItemMessage(dlg, list, LB_SETCURSEL, i, 0);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(list, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dlg, list)));
    return true;
  }
  return false;
}

std::vector<std::string> gBoxes;
int gBoxAnswer = IDOK;
// Answers message boxes, which arrive with the template id -1, and keeps their text. For other
// dialogs it returns kNoAnswer, so those still reach the ModalDriver callback.
int AnswerBox(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  gBoxes.push_back(text ? text : "");
  return gBoxAnswer;
}

// The "Shot Setups" folder, emptied.
WFPreset* EmptyShotSetups() {
  if (!TheWFPStore) WFPStore::Create();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPreset* folder = FindShotSetupsFolder();
  while (folder && folder->ChildCount()) folder->DeleteChild(0);
  TheWFPStore->Accept("test folder");
  return folder;
}

// Values without a name are skipped, and a name that is not found gives -1, which cannot be
// mistaken for the positive rates the test compares.
double PresetNumber(const WFPreset* p, const char* name) {
  for (int i = 0; i < p->ValueCount(); ++i)
    if (p->Value(i)->name && std::string(p->Value(i)->name) == name) return p->Value(i)->dval;
  return -1;
}

}  // namespace

// The setup list's last three entries: "Save As preset" saves the shot's
// values into the chosen folder and links the shot, "Update preset" asks
// and overwrites the linked preset, "Load preset" applies a chosen one.
TEST_F(ShotDialog, TheSetupListSavesUpdatesAndLoadsShotSetups) {
  WFPreset* folder = EmptyShotSetups();
  ASSERT_NE(folder, nullptr);
  Str folderName;
  // The save dialog lists folders by their full names, so this is the text PickLine has to find.
  folder->GetFullName(&folderName);
  gBoxes.clear();
  gBoxAnswer = IDOK;
  DialogAnswerHook oldHook = SetDialogAnswerHook(AnswerBox);
  std::vector<int> nested;
  // Choosing save or load opens a second dialog from within SelectRow, and this callback is
  // entered again for it. The nested ids are handled first and return before the main dialog's
  // steps.
  ModalDriver() = [&](HWND dlg, int id) {
    if (id == kPresetSaveDialog) {
      nested.push_back(id);
      EXPECT_TRUE(PickLine(dlg, kPresetSaveList, folderName.Text())) << folderName.Text();
      SetDlgItemText(dlg, kPresetSaveName, "Night");
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
      return;
    }
    if (id == kPresetChoiceDialog) {
      nested.push_back(id);
      SendDlgItemMessage(dlg, kPresetChoiceList, LB_SETCURSEL, 0, 0);
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
      return;
    }
    // Rows: caption, the folder's setups, then load, update and save.
    auto rows = [&] { return static_cast<int>(SendDlgItemMessage(dlg, kShotSetupList, CB_GETCOUNT, 0, 0)); };
    Spin(dlg, kShotRate, 30);
    // The count is asked for anew at each step because saving adds a row. Save is row 3 of 4 with
    // the folder empty; afterwards there are 5 rows, with update in row 3 and load in row 2.
    SelectRow(dlg, kShotSetupList, rows() - 1);  // Save As preset
    ASSERT_EQ(folder->ChildCount(), 1);
    EXPECT_STREQ(folder->Child(0)->name.Text(), "Night");
    EXPECT_DOUBLE_EQ(PresetNumber(folder->Child(0), "frames_per_second"), 30);
    // Saving also links the shot to the new preset, so the list shows row 1 and the update below
    // knows which preset to overwrite.
    EXPECT_EQ(ShotSetupSelection(&scene, 0), 1);
    EXPECT_EQ(SendDlgItemMessage(dlg, kShotSetupList, CB_GETCURSEL, 0, 0), 1);
    Spin(dlg, kShotRate, 48);
    SelectRow(dlg, kShotSetupList, rows() - 2);  // Update preset
    ASSERT_EQ(gBoxes.size(), 1u);
    Str full;
    folder->Child(0)->GetFullName(&full);
    EXPECT_EQ(gBoxes[0], std::string("About to update (overwrite) the original preset (") + full.Text() + ").");
    EXPECT_DOUBLE_EQ(PresetNumber(folder->Child(0), "frames_per_second"), 48);
    // Moves the shot away from the preset's 48, so that the rate read after loading can only have
    // come from the preset.
    Spin(dlg, kShotRate, 12);
    SelectRow(dlg, kShotSetupList, rows() - 3);  // Load preset
    EXPECT_DOUBLE_EQ(D(ShotF::Rate), 48);
    Click(dlg, IDOK);
  };
  const bool ok = Edit();
  // The old hook is put back before ASSERT can end the test. Updating asks through a message box,
  // so only the save and choice dialogs are in the nested list.
  SetDialogAnswerHook(oldHook);
  ASSERT_TRUE(ok);
  EXPECT_EQ(nested, (std::vector<int>{kPresetSaveDialog, kPresetChoiceDialog}));
}

// A cancelled save dialog leaves the store and the shot's link as they were.
TEST_F(ShotDialog, ACancelledSaveChangesNoPreset) {
  WFPreset* folder = EmptyShotSetups();
  ASSERT_NE(folder, nullptr);
  ModalDriver() = [&](HWND dlg, int id) {
    if (id == kPresetSaveDialog) {
      // A name is typed before the cancel, so there is something the dialog has to throw away.
      SetDlgItemText(dlg, kPresetSaveName, "Night");
      SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    SelectRow(dlg, kShotSetupList, 3);  // no setups: Save As preset
    // Only the nested save was cancelled. The settings dialog itself ends with OK, so a link made
    // by mistake would be kept and noticed.
    Click(dlg, IDOK);
  };
  ASSERT_TRUE(Edit());
  EXPECT_EQ(folder->ChildCount(), 0);
  EXPECT_EQ(LinkedShotSetup(&scene, 0), nullptr);
}

// The sensor size in millimetres or inches: the button switches the unit
// the sensor spinners show and take.
TEST_F(ShotDialog, TheUnitButtonSwitchesBetweenMillimetresAndInches) {
  ModalDriver() = [&](HWND dlg, int) {
    // 25.4 mm is 1 inch. The field stays in millimetres whatever the button shows, so 2.0 entered
    // in inches is stored as 2 * 25.4 = 50.8.
    Spin(dlg, kShotSensorWidth, 25.4);
    char text[8] = "";
    GetDlgItemText(dlg, kShotUnits, text, sizeof text);
    EXPECT_STREQ(text, "mm");
    Click(dlg, kShotUnits);
    GetDlgItemText(dlg, kShotUnits, text, sizeof text);
    EXPECT_STREQ(text, "in");
    EXPECT_DOUBLE_EQ(SpinnerOf(GetDlgItem(dlg, kShotSensorWidth))->value, 1.0);
    Spin(dlg, kShotSensorWidth, 2.0);
    EXPECT_DOUBLE_EQ(D(ShotF::RawBackPlateWidth), 50.8);
    Click(dlg, kShotUnits);
    GetDlgItemText(dlg, kShotUnits, text, sizeof text);
    EXPECT_STREQ(text, "mm");
    EXPECT_DOUBLE_EQ(SpinnerOf(GetDlgItem(dlg, kShotSensorWidth))->value, 50.8);
    Click(dlg, IDOK);
  };
  ASSERT_TRUE(Edit());
}

// Both forms give their controls the tips of their tables.
TEST_F(ShotDialog, BothFormsGiveTheirControlsTips) {
  // Each row names the form that must come up, the control to ask and its full text. The
  // simplified form is preferred throughout, and rows for the full form get past it through
  // EditShot's last argument.
  const struct {
    int form, control;
    const char* tip;
  } cases[] = {
      {kShotSettingsDialog, kShotUnits, "Select millimeters or inches for sensor (plate) size"},
      {kShotSettingsDialog, kShotPal, "Exact 25 fps for film cameras"},
      {kShotSettingsDialog, kShotAlpha,
       "Add a separate alpha-channel sequence to the shot, or remove an existing one by canceling the file dialog and "
       "clicking Yes."},
      {kSimpleShotDialog, kShotMore,
       "Switch to a larger panel with more settings. See Image Input preferences to always skip this panel."},
  };
  if (!TheWFPStore) WFPStore::Create();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(1, 440);  // the simplified form first
  TheWFPStore->Accept("test preferences");
  for (const auto& c : cases) {
    std::string tip;
    ModalDriver() = [&](HWND dlg, int id) {
      ASSERT_EQ(id, c.form);
      // A control without a tip leaves the string empty, which fails the comparison below and does
      // not stop the driver before it clicks OK.
      if (MyToolTipInfo* info = ToolTipInfoOf(GetDlgItem(dlg, c.control))) tip = info->text.Text() ? info->text.Text() : "";
      Click(dlg, IDOK);
    };
    scene.DlgStart(QM_BEGIN_TAG);
    ASSERT_TRUE(EditShot(&scene, 0, MainWindow, 0, c.form == kShotSettingsDialog ? 1 : 0));
    scene.DlgAccept("Edit Shot", QM_BEGIN_TAG);
    EXPECT_EQ(tip, c.tip) << c.control;
  }
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(0, 440);
  TheWFPStore->Accept("test preferences");
}

// "+Alpha" chooses the shot's separate alpha from inside the dialog: the
// button shows it latched from then on, Cancel takes the alpha back with
// the rest, OK keeps it; the range adjust says its unit.
TEST_F(ShotDialog, PlusAlphaSetsTheSeparateAlphaAndLatches) {
  const std::string matte = TestFolder() + "/matte_0001.png";
  // The chooser only needs a path to a file that exists; the contents are no image.
  WriteTextFile(matte, "not read here");
  auto Name = [&] {
    // The field need not hold a string until an alpha has been chosen, so its type is checked
    // first and a missing name reads as empty.
    if (scene.GetSafeType(A_SHOT, 0, ShotF::AlphaName) != DT_STR) return std::string();
    Str name;
    scene.GetString(&name, A_SHOT, 0, ShotF::AlphaName);
    return std::string(name.Text() ? name.Text() : "");
  };
  // Cancel goes first. The second pass then also starts without an alpha, which is what lets both
  // expect the button unlatched at the beginning.
  for (const int exit : {IDCANCEL, IDOK}) {
    // Both start as the opposite of what is expected, so a driver that did not run makes the test
    // fail.
    bool latchedBefore = true, latchedAfter = false;
    std::string units;
    ModalDriver() = [&](HWND dlg, int id) {
      if (id != kShotSettingsDialog) {  // the alpha chooser
        const char* path = matte.c_str();
        AcceptFileDialog(&path, 1);
        return;
      }
      char text[32] = "";
      GetDlgItemText(dlg, kShotFstops, text, sizeof text);
      units = text;
      latchedBefore = ButtOf(GetDlgItem(dlg, kShotAlpha))->checked > 0;
      // The click does not return until the file chooser has closed. The callback is entered again
      // for the chooser and picks the file, so name and latch can be read on the next lines.
      Click(dlg, kShotAlpha);
      latchedAfter = ButtOf(GetDlgItem(dlg, kShotAlpha))->checked > 0;
      EXPECT_EQ(Name(), matte);
      EXPECT_EQ(I(ShotF::KeepAlpha), 1);
      Click(dlg, exit);
    };
    EXPECT_EQ(Edit(), exit == IDOK);
    EXPECT_EQ(units, "(+/- fstops)");
    EXPECT_FALSE(latchedBefore) << exit;
    EXPECT_TRUE(latchedAfter) << exit;
    EXPECT_EQ(Name(), exit == IDOK ? matte : "") << exit;
  }
}
