// The feature panel and the Advanced Feature Control window on a scene of
// linked dot blips: the panel's texts and tips, the undo names of its
// commands, the splines question, golden and leaden trackers, Clear with
// Shift, the Advanced window's spinner drag, row switching and Auto Re-blip.
#include "prefs/prefids.h"
#include "tracker/panels/featpan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/globals.h"
#include "core/undo.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/keys.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "tracker/panels/advfeat.h"
#include "tracker/blipaxs.h"
#include "tracker/blipmax.h"
#include "tracker/featcmds.h"
#include "tracker/linkage.h"
#include "tracker/tests/blipscene.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/guiarea.h"
#include "ui/shortcut.h"
#include "ui/panels/translate.h"
#include "ui/vucache.h"

namespace {

// The tests create the real dialogs over a scene, send them the messages that a click or a spinner
// drag would send, and read the result from the scene, the controls and the name of the newest
// undo step. Setup edits are made with mondoDepth at 1 and commands run with it at 0, as they
// would from the user; where steps are counted, FlushUndo first empties the list. Questions go to
// a hook that returns gAnswer and keeps the text, so no box waits for a user. The Advanced
// window's fixture builds on the panel's and opens its window through the panel's button.
int gAnswer = kNoAnswer;
int gQuestions = 0;
std::string gQuestion;
// Replies just to questions with template id -1; any other dialog gets kNoAnswer. The text is
// copied into a string, with null taken as empty, so it can be compared after the command returns.
int Answer(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  ++gQuestions;
  gQuestion = text ? text : "";
  return gAnswer;
}

// A preference write sits between Begin and Accept, which names the step. The name "test" keeps
// these writes apart from those of a command when LastPrefStep is read. SetInt takes the value
// first and the id second, the reverse of this function.
void SetPref(int id, int value) {
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept("test");
}

std::string Text(HWND w) {
  // The zeroed buffer makes a failed call read as an empty string; longer texts are cut to 255
  // characters.
  char text[256] = {};
  GetWindowText(w, text, sizeof text);
  return text;
}

// Gives each test a fresh panel over a scene with 8 linked blips on frames 0 to 3, an empty undo
// list and known preferences.
class FeaturePanelTest : public BlipSceneTestOn<WindowTest> {
protected:
  static void SetUpTestSuite() {
    // This static function hides the one in the base, so the base's must be called by name. The
    // control classes have to be registered before SetUp, because CreateDialogParam fails when the
    // template uses an unknown class.
    BlipSceneTestOn<WindowTest>::SetUpTestSuite();
    RegisterGroupAndTextControls();
    RegisterButt();
    RegisterChekr();
    RegisterBoxer();
    RegisterGUIArea();
    RegisterSpinner();
  }
  void SetUp() override {
    BlipSceneTestOn<WindowTest>::SetUp();
    Frames(0, 4);
    std::vector<Blip> row;
    for (int i = 0; i < 8; ++i) {
      Blip b = kDefaultBlip;
      // The blips run from u = -0.8 to 0.6 in steps of 0.2 and belong to the camera under test.
      b.u = -0.8f + 0.2f * i, b.v = 0, b.type = 1, b.obj = static_cast<int16_t>(cam);
      row.push_back(b);
    }
    for (int f = 0; f < 4; ++f) Put(f, row);
    LinkBlipsForShot(&scene, 0, 0, 3);
    scene.mondoDepth = 0;
    // Drops whatever building the scene recorded, so that a count of 0 later means the command
    // recorded nothing.
    scene.FlushUndo();
    SetDialogAnswerHook(Answer);
    gAnswer = kNoAnswer;
    gQuestions = 0;
    SetPref(kPrefEnforceTrail, 0);
    SetPref(kPrefAskAboutLink, 1);
    SetPref(kPrefMondoLink, 1);
    panel = CreateDialogParam(AppInstance, kFeaturePanelDialog, nullptr, FeaturePanelProc,
                              reinterpret_cast<LPARAM>(&scene));
    ASSERT_NE(panel, nullptr);
  }
  void TearDown() override {
    // The panel was given a pointer to the scene, so it goes before the base tears the scene down.
    // The test allows for a panel that is already closed or was never created.
    if (IsWindow(panel)) DestroyWindow(panel);
    SetDialogAnswerHook(nullptr);
    BlipModelsHook = nullptr;
    SetEventModifierFlags(0);
    scene.mondoDepth = 1;
    BlipSceneTestOn<WindowTest>::TearDown();
  }
  // SendMessage returns after the panel has handled the command, so results can be checked at
  // once. The default code 0 is BN_CLICKED. The control itself isn't clicked, so its check state
  // doesn't change by this alone.
  void Press(int id, WORD code = 0) { SendMessage(panel, WM_COMMAND, MAKEWPARAM(id, code), 0); }
  // Step 0 is the newest one; an empty string means that there is no step to undo.
  std::string LastStep() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  std::string LastPrefStep() {
    Str s;
    return TheWFPStore->DescribeUndo(&s, 0) ? s.Text() : "";
  }
  HWND panel = nullptr;
};

TEST_F(FeaturePanelTest, TextsTooltipsAndRows) {
  const struct {
    int id;
    const char* text;
  } buttons[] = {
      {1229, "Clear all blips"}, {1224, "Blips this frame"}, {1225, "Blips playback range"},
      {1226, "Blips all frames"}, {1409, "Clear"}, {1408, "Skip Frame"}, {1238, "Advanced"},
      {1227, "Link frames"}, {1234, "Peel"}, {1236, "Peel All"}, {1242, "To Golden"}, {1240, "Delete Leaden"},
  };
  for (const auto& b : buttons) EXPECT_EQ(Text(GetDlgItem(panel, b.id)), b.text) << b.id;
  // The tables form a linked list searched by name. A missing table leaves null, which the
  // assertion catches before the rows are read; the rows themselves end at an id of 0.
  const ToolTipTable* tips = TheToolTipTables;
  while (tips && std::string(tips->name) != "featpan") tips = tips->next;
  ASSERT_NE(tips, nullptr);
  int n = 0;
  for (const ToolTipRow* r = tips->rows; r->id; ++r) ++n;
  EXPECT_EQ(n, 14);
  EXPECT_STREQ(tips->rows[6].text, "Clear skip-frame track from here on (SHIFT-click for all)");
  const struct {
    const char* name;
    int rows;
  } tables[] = {{"blipref", 5}, {"advfeaspec", 16}, {"neurnet", 5}};
  for (const auto& t : tables) {
    const GuiTable* g = TheGuiTables;
    while (g && std::string(g->name) != t.name) g = g->next;
    ASSERT_NE(g, nullptr) << t.name;
    EXPECT_EQ(g->count, t.rows);
  }
  EXPECT_STREQ(kBlipRefRows[4].label, "Min.Trail Enforced");
  EXPECT_STREQ(kBlipRefRows[2].spec, "All|Spot|Corner");
  GUIArea* area = GUIAreaOf(GetDlgItem(panel, IDC_FEAT_AREA));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->rows.size(), 5u);
  EXPECT_EQ(SendDlgItemMessage(panel, IDC_FEAT_NEURALNET, CB_GETCOUNT, 0, 0), 1);  // "(no neural net)"
}

// Starting from both 1 and 0 shows that the command sets the preference to 0 and doesn't toggle
// it.
TEST_F(FeaturePanelTest, BlipsThisFrameAlwaysTurnsTheTrailEnforcementOff) {
  for (int before : {1, 0}) {
    SetPref(kPrefEnforceTrail, before);
    Press(IDC_FEAT_BLIPFRAME);
    EXPECT_EQ(PrefInt(kPrefEnforceTrail), 0) << before;
    EXPECT_EQ(LastStep(), "Blips this frame");
  }
}

TEST_F(FeaturePanelTest, ReversedPlayRangeSearchesNothingButStillClearsTheFlags) {
  scene.mondoDepth = 1;
  SetSplinesChanged(&scene, 1);
  scene.mondoDepth = 0;
  SetPref(kPrefEnforceTrail, 1);
  // Start 3 lies after stop 1, so the range holds no frame. Frame 2 lies between the two, so its 8
  // blips would be searched anew if the ends were swapped. The undo step, the cleared splines flag
  // and the preference change come all the same.
  scene.playStart = 3;
  scene.playStop = 1;
  Press(IDC_FEAT_BLIPRANGE);
  EXPECT_EQ(LastStep(), "Find Blips");
  EXPECT_FALSE(SplinesChanged(&scene));
  EXPECT_EQ(PrefInt(kPrefEnforceTrail), 0);
  EXPECT_EQ(LastPrefStep(), "Don't use minimum trail setting");
  EXPECT_EQ(BlipCount(&scene, 0, 2), 8);  // untouched
}

TEST_F(FeaturePanelTest, PeelModeAndTheSplinesQuestion) {
  struct Case {
    int answer;
    int peel;
    bool linked;
  } cases[] = {{IDCANCEL, 0, false}, {IDNO, 1, false}, {IDYES, 1, true}};
  // Cancel leaves peel mode off and must also release the button. No enters peel mode and leaves
  // the splines flag set. Yes relinks first, which records "Relink frame" and clears the flag.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    scene.mondoDepth = 1;
    SetSplinesChanged(&scene, 1);
    scene.mondoDepth = 0;
    scene.FlushUndo();
    scene.ui.peelMode = 0;
    Butt* peel = FeaturePeelButton();
    ASSERT_NE(peel, nullptr);
    // Press sends just the command, so the state that a real click would give the toggle is set by
    // hand.
    peel->checked = 1;  // the toggle pressed down
    gAnswer = c.answer;
    gQuestions = 0;
    Press(IDC_FEAT_PEEL);
    EXPECT_EQ(gQuestions, 1);
    EXPECT_EQ(gQuestion, "Splines have changed, and a 'Link frames' is needed. Do it now?");
    EXPECT_EQ(scene.ui.peelMode, c.peel);
    EXPECT_EQ(peel->checked > 0, c.peel == 1);
    EXPECT_EQ(LastStep() == "Relink frame", c.linked);
    EXPECT_EQ(SplinesChanged(&scene), !c.linked);
  }
}

TEST_F(FeaturePanelTest, PeelAllCancelledChangesNothing) {
  scene.mondoDepth = 1;
  SetSplinesChanged(&scene, 1);
  scene.mondoDepth = 0;
  scene.FlushUndo();
  gAnswer = IDCANCEL;
  Press(IDC_FEAT_PEELALL);
  EXPECT_EQ(scene.undoable.Count(), 0);
  EXPECT_EQ(scene.TrackerCount(), 0);
  // No goes on with the peel without linking, unlike Cancel, which stops the whole command.
  gAnswer = IDNO;
  Press(IDC_FEAT_PEELALL);
  EXPECT_EQ(LastStep(), "Peel All");
  EXPECT_TRUE(SplinesChanged(&scene));  // not linked
}

TEST_F(FeaturePanelTest, GoldenWithoutSelectionRecordsNothingAndLeadenSparesGolden) {
  scene.mondoDepth = 1;
  const int golden = scene.TrackerFromBlips(cam, 0, 0);
  const int leaden = scene.TrackerFromBlips(cam, 0, 1);
  ASSERT_GE(leaden, 0);
  const int otherCamera = scene.NewCamera().row;  // with a shot of its own
  const int otherShot = scene.CreateTracker(otherCamera);
  // A source of 0 makes this tracker leaden as well, so it can survive the deletion only because
  // it belongs to another camera.
  scene.SetInt(0, A_TRACKER, otherShot, TrkF::BlipSource);
  scene.mondoDepth = 0;
  scene.FlushUndo();
  Press(IDC_FEAT_GOLDEN);
  EXPECT_EQ(scene.undoable.Count(), 0);
  EXPECT_EQ(LastCommandId, IDC_FEAT_GOLDEN);  // the keyboard-shortcut context
  scene.mondoDepth = 1;
  scene.SetInt(1, A_TRACKER, golden, TrkF::Selected);
  scene.mondoDepth = 0;
  Press(IDC_FEAT_GOLDEN);
  EXPECT_EQ(LastStep(), "Changed to golden");
  Press(IDC_FEAT_LEADEN);
  EXPECT_EQ(LastStep(), "Delete Leaden Trackers");
  // Of the rows golden, leaden and other camera, the middle one is deleted, so the other camera's
  // tracker moves up to row 1.
  ASSERT_EQ(scene.TrackerCount(), 2);
  EXPECT_EQ(scene.GetInt(A_TRACKER, 0, TrkF::BlipSource), -1);  // the golden one
  EXPECT_EQ(scene.GetInt(A_TRACKER, 1, TrkF::Owner), otherCamera);
}

TEST_F(FeaturePanelTest, ClearWithShiftUnskipsEveryFrame) {
  scene.mondoDepth = 1;
  Skip(0);
  Skip(2);
  scene.mondoDepth = 0;
  scene.currentFrame = 2;
  struct Case {
    uint32_t mods;
    bool skipped0;
  } cases[] = {{0, true}, {kModShift, false}};
  // The second case starts from what the first left: frame 0 is still skipped, because the plain
  // clear began at frame 2, and Shift then removes it too.
  for (const Case& c : cases) {
    SetEventModifierFlags(c.mods);
    Press(IDC_FEAT_CLEARSKIP);
    // Reset at once so that Shift doesn't stay down for later commands.
    SetEventModifierFlags(0);
    EXPECT_EQ(LastStep(), "Kill skip-frame track");
    EXPECT_EQ(scene.IsShotFrameSkipped(0, 0), c.skipped0) << c.mods;
    EXPECT_FALSE(scene.IsShotFrameSkipped(0, 2));
  }
}

TEST_F(FeaturePanelTest, SkipFrameCheckBoxFollowsTheCurrentFrame) {
  scene.currentFrame = 1;
  Press(IDC_FEAT_SKIPFRAME);
  EXPECT_EQ(LastStep(), "Skip frame");
  EXPECT_TRUE(scene.IsShotFrameSkipped(0, 1));
  // Press doesn't tick the box, so the check mark has to come from the panel's own code.
  RefreshFeaturePanel(&scene, panel);
  EXPECT_EQ(IsDlgButtonChecked(panel, IDC_FEAT_SKIPFRAME), static_cast<UINT>(BST_CHECKED));
}

// A global, because the search hook is a lambda without captures.
int gSearches = 0;

// Adds an open Advanced window and a search hook that counts its calls and reports success without
// touching the blips, so a re-blip shows up as a number.
class AdvancedFeatureTest : public FeaturePanelTest {
protected:
  void SetUp() override {
    // The panel must exist first, since the window is opened by pressing its button.
    FeaturePanelTest::SetUp();
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    VuHolder(WFSRC_SCENE);
    TheWFPStore->Accept("holders");
    BlipSearchHooks hooks;
    hooks.neural = [](QilI*, int, int, int, bool* result, std::string*) {
      ++gSearches;
      *result = true;
      return true;
    };
    InstallBlipSearchHooks(hooks);
    gSearches = 0;
    Press(IDC_FEAT_ADVANCED);
    advanced = TheFeatureWindows().advanced;
    ASSERT_NE(advanced, nullptr);
  }
  void Spin(int id, WPARAM flags, double value = 0) {
    // The notification carries just the control id and the flags, so a new value has to be in the
    // spinner before the message is sent. For the other flags `value` is ignored.
    if (flags & SPN_CHANGED) SpinnerOf(GetDlgItem(advanced, id))->value = value;
    SendMessage(advanced, WMU_SPINNERNOTIFY, static_cast<WPARAM>(id) | flags, 0);
  }
  void TearDown() override {
    InstallBlipSearchHooks(BlipSearchHooks{});
    FeaturePanelTest::TearDown();
  }
  HWND advanced = nullptr;
};

TEST_F(AdvancedFeatureTest, AutoReblipRecomputesTheFrameOnlyWhenOn) {
  struct Case {
    UINT check;
    int searches;
  } cases[] = {{BST_UNCHECKED, 0}, {BST_CHECKED, 1}};
  // The same drag, begin, one change and end, costs one search with the box ticked and none
  // without it. The undo step has the same name both ways.
  for (const Case& c : cases) {
    CheckDlgButton(advanced, IDC_ADV_REBLIP, c.check);
    gSearches = 0;
    Spin(IDC_ADV_PERFRAME, SPN_DRAGBEGIN);
    Spin(IDC_ADV_PERFRAME, SPN_CHANGED, 30);
    Spin(IDC_ADV_PERFRAME, SPN_DRAGEND);
    EXPECT_EQ(gSearches, c.searches) << c.check;
    EXPECT_EQ(LastStep(), "Blip minimum trackers/frame");
  }
}

TEST_F(AdvancedFeatureTest, AutoReblipStateComesBackWithTheWindow) {
  // CheckDlgButton sends no click notification, so the state must be kept without one. Both states
  // are tried, as a fixed default would pass one of them.
  CheckDlgButton(advanced, IDC_ADV_REBLIP, BST_CHECKED);
  DestroyWindow(advanced);
  advanced = OpenAdvancedFeatureWindow(&scene, nullptr);
  EXPECT_EQ(IsDlgButtonChecked(advanced, IDC_ADV_REBLIP), static_cast<UINT>(BST_CHECKED));
  CheckDlgButton(advanced, IDC_ADV_REBLIP, BST_UNCHECKED);
  DestroyWindow(advanced);
  advanced = OpenAdvancedFeatureWindow(&scene, nullptr);
  EXPECT_EQ(IsDlgButtonChecked(advanced, IDC_ADV_REBLIP), static_cast<UINT>(BST_UNCHECKED));
}

TEST_F(AdvancedFeatureTest, OpensAndClosesFromTheButton) {
  EXPECT_EQ(Text(advanced), "Advanced Feature Control");
  // Counts entries instead of looking for one, so a window listed twice fails too.
  auto listed = [&] {
    int n = 0;
    for (HWND w : scene.floatingViewList) n += w == advanced;
    return n;
  };
  EXPECT_EQ(listed(), 1) << "among the open tool windows";
  EXPECT_EQ(SendDlgItemMessage(advanced, IDC_ADV_VIEWTYPE, CB_GETCOUNT, 0, 0), 7);
  EXPECT_EQ(AdvancedRowSet(), 0);
  GUIArea* area = GUIAreaOf(GetDlgItem(advanced, IDC_FEAT_AREA));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->rows.size(), 16u);
  // The same button closes an open window: the stored handle becomes null, the list entry goes and
  // the window is destroyed.
  Press(IDC_FEAT_ADVANCED);
  EXPECT_EQ(TheFeatureWindows().advanced, nullptr);
  EXPECT_EQ(listed(), 0);
  EXPECT_FALSE(IsWindow(advanced));
}

TEST_F(AdvancedFeatureTest, SpinnerDragIsOneStepWithItsFinalValue) {
  scene.mondoDepth = 1;
  scene.SetInt(7, A_OBJ, cam, ObjF::AutoTrackLimits, 0);
  scene.mondoDepth = 0;
  scene.FlushUndo();
  Spin(IDC_ADV_MINLENGTH, SPN_DRAGBEGIN);
  Spin(IDC_ADV_MINLENGTH, SPN_CHANGED, 15);
  // The limit is an integer, so 21.4 is stored as 21. Both changes belong to the one step that the
  // drag opened, so a single undo goes back to 7 and not to 15.
  Spin(IDC_ADV_MINLENGTH, SPN_CHANGED, 21.4);
  Spin(IDC_ADV_MINLENGTH, SPN_DRAGEND);
  EXPECT_EQ(scene.undoable.Count(), 1);
  EXPECT_EQ(LastStep(), "Blip minimum track length");
  EXPECT_EQ(scene.GetInt(A_OBJ, cam, ObjF::AutoTrackLimits, 0), 21);
  scene.Undo(0);
  EXPECT_EQ(scene.GetInt(A_OBJ, cam, ObjF::AutoTrackLimits, 0), 7);
  Spin(IDC_ADV_MAXCOUNT, SPN_DRAGBEGIN);
  Spin(IDC_ADV_MAXCOUNT, SPN_CHANGED, 300);
  // The undo above left the list empty, so a count of 0 shows that the cancelled drag added no
  // step.
  Spin(IDC_ADV_MAXCOUNT, SPN_DRAGCANCEL);
  EXPECT_EQ(scene.undoable.Count(), 0);
}

TEST_F(AdvancedFeatureTest, OutOfRangeLimitsShowClampedButStay) {
  scene.mondoDepth = 1;
  scene.SetInt(90000, A_OBJ, cam, ObjF::AutoTrackLimits, 1);
  scene.mondoDepth = 0;
  RefreshAdvancedFeature(&scene);
  // The spinner stops at its maximum of 50000 while the scene keeps 90000: refreshing must not
  // write the clamped value back.
  EXPECT_EQ(SpinnerOf(GetDlgItem(advanced, IDC_ADV_MAXCOUNT))->value, 50000);
  EXPECT_EQ(scene.GetInt(A_OBJ, cam, ObjF::AutoTrackLimits, 1), 90000);
}

TEST_F(AdvancedFeatureTest, NeuralNetChoiceSwitchesTheRows) {
  BlipModelsHook = [] {
    BlipModel m;
    m.name = "net";
    m.displayName = "Net";
    m.tileWidth = 64;
    return std::vector<BlipModel>{m};
  };
  // The hook is set after SetUp opened the window, whose list therefore lacks the model.
  DestroyWindow(advanced);  // opened again with the model in its list
  advanced = OpenAdvancedFeatureWindow(&scene, nullptr);
  GUIArea* area = GUIAreaOf(GetDlgItem(advanced, IDC_FEAT_AREA));
  SendDlgItemMessage(advanced, IDC_FEAT_NEURALNET, CB_SETCURSEL, 1, 0);
  // CB_SETCURSEL doesn't notify the parent, so the selection change is sent by hand.
  SendMessage(advanced, WM_COMMAND, MAKEWPARAM(IDC_FEAT_NEURALNET, CBN_SELCHANGE), 0);
  EXPECT_EQ(LastStep(), "Set Neural Net Model");
  EXPECT_EQ(AdvancedRowSet(), 1);
  EXPECT_EQ(area->rows.size(), 5u);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::NnTileWidth), 64);
  SendDlgItemMessage(advanced, IDC_FEAT_NEURALNET, CB_SETCURSEL, 0, 0);
  SendMessage(advanced, WM_COMMAND, MAKEWPARAM(IDC_FEAT_NEURALNET, CBN_SELCHANGE), 0);
  // Back at "no net" the area shows the 16 ordinary rows again in place of the 5 for a network.
  EXPECT_EQ(AdvancedRowSet(), 0);
  EXPECT_EQ(area->rows.size(), 16u);
}

TEST_F(AdvancedFeatureTest, AutoReblipTurnsEnforcementOffOnlyWhenAllThreeAreOn) {
  struct Case {
    int showTrails, minTrail, enforce;
    int after;
  } cases[] = {{1, 5, 1, 0}, {0, 5, 1, 1}, {1, 0, 1, 1}, {1, 5, 0, 0}};
  // Enforcement goes off when trails are shown, the minimum trail isn't 0 and enforcement is on.
  // The second and third rows each break one condition and keep the 1; the last starts at 0 and
  // must not be switched on.
  for (const Case& c : cases) {
    SetPref(kPrefShowBlipTrails, c.showTrails);
    SetPref(kPrefMinTrail, c.minTrail);
    SetPref(kPrefEnforceTrail, c.enforce);
    CheckDlgButton(advanced, IDC_ADV_REBLIP, BST_CHECKED);
    SendMessage(advanced, WM_COMMAND, MAKEWPARAM(IDC_ADV_REBLIP, BN_CLICKED), 0);
    EXPECT_EQ(PrefInt(kPrefEnforceTrail), c.after) << c.showTrails << c.minTrail << c.enforce;
    CheckDlgButton(advanced, IDC_ADV_REBLIP, BST_UNCHECKED);
  }
}

// The position in the list is stored as it is: entry 5 of the 7 becomes view type 5.
TEST_F(AdvancedFeatureTest, CameraViewType) {
  SendDlgItemMessage(advanced, IDC_ADV_VIEWTYPE, CB_SETCURSEL, 5, 0);
  SendMessage(advanced, WM_COMMAND, MAKEWPARAM(IDC_ADV_VIEWTYPE, CBN_SELCHANGE), 0);
  EXPECT_EQ(LastStep(), "Camera View Type");
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::CameraViewType), 5);
}

}  // namespace
