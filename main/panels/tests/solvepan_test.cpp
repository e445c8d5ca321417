// The Solver panel over a real scene: the mode change and its tripod
// question, the seeder frames kept inside the shot, the common-tracker
// read-out, the world-size edits and their undo labels, the lock buttons and
// what a refresh enables.
#include "panels/solvepan.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "panels/lenspanel.h"
#include "panels/solveropts.h"
#include "panels/tests/lensfixture.h"
#include "platform/dlghook.h"
#include "platform/keys.h"
#include "scene/objaxs.h"
#include "scene/viewstate.h"
#include "testing/testutil.h"
#include "tracker/access/trackeraxs.h"
#include "ui/actions.h"
#include "ui/panels/guiarea.h"
#include "ui/panels/iconsheet.h"

namespace {

// Drives the Solver panel and its advanced-settings window through the notifications that clicks,
// drags and typing produce, then checks the scene fields, the undo labels and the state of the
// controls. Answer stands in for message boxes: it records them in gBoxes and replies from
// gAnswers, so a test fills gAnswers before a command and reads gBoxes after it. SolverPanelTest
// installs that hook around each test and supplies helpers that write fields, make trackers and
// pick a solver mode. SolverSettingsTest builds on it and adds row lookup by label for the
// advanced window, which the panel's own button opens and closes.
struct Box {
  std::string caption, text;
};
std::vector<Box> gBoxes;
std::vector<int> gAnswers;  // answered in order; IDOK once they run out

// Only boxes with id -1 are recorded and answered; any other id gets kNoAnswer and leaves both
// vectors alone. A null caption or text is stored as an empty string, because a std::string cannot
// be built from null. With gAnswers = {IDYES, IDOK} the first box gets IDYES, the second IDOK, and
// further ones IDOK by default.
int Answer(int id, const char* caption, const char* text) {
  if (id != -1) return kNoAnswer;
  gBoxes.push_back(Box{caption ? caption : "", text ? text : ""});
  if (gAnswers.empty()) return IDOK;
  const int a = gAnswers.front();
  gAnswers.erase(gAnswers.begin());
  return a;
}

// Holds the last status text. It is a global because the lambda that fills it captures nothing.
std::string gStatus;

class SolverPanelTest : public LensFixture {
protected:
  void SetUp() override {
    LensFixture::SetUp();
    gBoxes.clear();
    gAnswers.clear();
    // The hook outlives a single test, so the earlier one is kept here and put back in TearDown.
    previous = SetDialogAnswerHook(Answer);
    // This setting is global and some tests below switch it on; without the reset it would carry
    // over into the next test.
    TheToolSettings.affectAllWsz = 0;
    Quiet([&] {
      // The shot runs over frames 0 to 99 inclusive, 100 in all. The seeder test relies on 99
      // being the highest frame.
      qi.SetInt(0, A_SHOT, 0, ShotF::Start);
      qi.SetInt(99, A_SHOT, 0, ShotF::Stop);
      qi.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    });
  }
  void TearDown() override {
    SetDialogAnswerHook(previous);
    LensFixture::TearDown();
  }
  void Open() { OpenWith(kSolverPanelTemplate, SolverPanelProc); }
  int Field(int field, ObjRef o = ObjRef{0}) { return qi.GetInt(A_OBJ, o.row, field); }
  double WorldSize(ObjRef o) { return qi.GetDouble(A_OBJ, o.row, ObjF::WorldSize); }
  void SetField(int field, int v, ObjRef o = ObjRef{0}) {
    Quiet([&] { qi.SetInt(v, A_OBJ, o.row, field); });
  }
  // A tracker of the camera, far or not, valid at the frames given.
  int Tracker(bool far, std::vector<int> frames = {}, bool zwt = false) {
    int t = -1;
    Quiet([&] {
      t = qi.CreateTracker(0);
      qi.SetInt(far ? 1 : 0, A_TRACKER, t, TrkF::FarRequest);
      qi.SetInt(zwt ? 1 : 0, A_TRACKER, t, TrkF::ZeroWeighted);
      qi.SetEnable(t, 0, true);
      // The position is the same at each frame given. With an empty list the loop sets none, which
      // is enough for tests that only look at the far flag.
      for (int f : frames) qi.SetPos2D(t, f, kTrkValid, 0.1, 0.1, true, 1);
    });
    return t;
  }
  void SelectMode(const char* text) {
    const int index = static_cast<int>(SendMessage(Item(IDC_SOLVE_MODE), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                   reinterpret_cast<LPARAM>(text)));
    // A failed assertion returns from this helper only, so the calling test still runs on to its
    // own checks.
    ASSERT_GE(index, 0) << text;
    // Setting the selection by message does not send CBN_SELCHANGE, so the notification has to
    // follow by hand or the panel would not hear of the change.
    SendMessage(Item(IDC_SOLVE_MODE), CB_SETCURSEL, index, 0);
    Command(IDC_SOLVE_MODE, CBN_SELCHANGE);
  }
  DialogAnswerHook previous = nullptr;
};

// The names a reader hears for the tab stops of a panel, by control id:
// each stop's accessible (the view's, for the controls the program draws).
std::vector<std::pair<int, std::string>> StopNames(HWND panel) {
  std::vector<std::pair<int, std::string>> names;
  for (HWND c = GetWindow(panel, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // Controls that the Tab key skips, such as static captions, are left out.
    if (!(GetWindowLong(c, GWL_STYLE) & WS_TABSTOP)) continue;
    const char* name = atk_object_get_name(gtk_widget_get_accessible(c->nsView));
    // A missing name becomes an empty string, so the stop stays in the list and the test can
    // report it as unnamed.
    names.emplace_back(GetDlgCtrlID(c), name ? name : "");
  }
  return names;
}

// Every stop of the Solver room's panels is named, by its caption (before
// or after it, as the form lists it), by the check box that switches it,
// or else by its tip; never by a read-out above it, nor by a blank caption.
TEST_F(SolverPanelTest, EveryStopOfTheSolverRoomIsNamed) {
  static const struct {
    int templateId;
    DLGPROC proc;
    std::vector<std::pair<int, const char*>> known;
  } kPanels[] = {
      {kSolverPanelTemplate,
       SolverPanelProc,
       {{IDC_SOLVE_MODE, "Solution technique"},
        {IDC_SOLVE_DIRECTION, "Rough camera motion or camera sync"},
        {IDC_SOLVE_BEGIN, "Begin"},
        {IDC_SOLVE_BEGINMANUAL, "Select auto seeder's initial frame manually"},
        {IDC_SOLVE_END, "End"},
        {IDC_SOLVE_ENDMANUAL, "Select auto seeder's final frame manually"},
        {IDC_SOLVE_WORLDSIZE, "World Size"},
        {IDC_SOLVE_SLOWSURE, "Slow but sure"}}},
      {kLensPanelTemplate,
       LensPanProc,
       {{IDC_LENS_FOV, "Field of View"},
        {IDC_LENS_FOCAL, "Focal Length"},
        {IDC_LENS_DISTORT, "Distortion"},
        {IDC_LENS_WEIGHT, "Identical Lens Weight"},
        {IDC_LENS_LINELEN, "Length"},
        {IDC_LENS_LINETYPE, "Alignment specifications for selected line"},
        {IDC_LENS_CALCDIST, "Calc. Distortion"}}},
  };
  for (const auto& p : kPanels) {
    SCOPED_TRACE(p.templateId);
    OpenWith(p.templateId, p.proc);
    Refresh();
    const auto names = StopNames(panel);
    // Guards the loop below, which would pass without checking anything if no stops were found.
    EXPECT_GE(names.size(), 8u);
    for (const auto& [id, name] : names) {
      // An empty name and one made only of spaces both give npos here, so either counts as
      // unnamed.
      EXPECT_NE(name.find_first_not_of(' '), std::string::npos) << "stop " << id << " is unnamed";
    }
    for (const auto& [id, expected] : p.known) {
      // The structured binding is copied into a capture of its own, since C++17 does not let a
      // lambda capture the binding directly.
      auto it = std::find_if(names.begin(), names.end(),
                             [id = id](const auto& n) { return n.first == id; });
      // Must stop the test here, as the next line dereferences the iterator.
      ASSERT_NE(it, names.end()) << "no stop " << id;
      EXPECT_EQ(it->second, expected) << "stop " << id;
    }
    DestroyWindow(panel);
    panel = nullptr;
  }
}

TEST_F(SolverPanelTest, LeavingTripodAsksOnlyWhenEveryTrackerIsFar) {
  struct Case {
    const char* what;
    int from;
    const char* to;
    std::vector<bool> far;  // the trackers
    std::vector<int> answers;
    int boxes, mode, farLeft;
  };
  // The last three numbers are expected results: boxes shown, solver mode afterwards, trackers
  // still far. In the "Yes" case both trackers start far, IDYES answers the question and IDOK a
  // second box, so two boxes appear, the mode becomes 0 and no tracker stays far.
  const Case cases[] = {
      {"to Refine Tripod never asks", kSolveTripod, "Refine Tripod", {true, true}, {}, 0, 3, 2},
      {"no trackers: no question", kSolveTripod, "Automatic", {}, {}, 0, 0, 0},
      {"one normal tracker: no question", kSolveTripod, "Automatic", {true, false}, {}, 0, 0, 1},
      {"No keeps them far", kSolveRefineTripod, "Automatic", {true, true}, {IDNO}, 1, 0, 2},
      {"Yes makes them normal", kSolveTripod, "Automatic", {true, true}, {IDYES, IDOK}, 2, 0, 0},
      {"Cancel keeps the mode", kSolveTripod, "Automatic", {true, true}, {IDCANCEL}, 1, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new scene, so trackers and modes of the case before cannot affect
    // the question.
    NewScene(&qi);
    std::vector<int> trackers;
    for (bool far : c.far) trackers.push_back(Tracker(far));
    SetField(ObjF::SolverMode, c.from);
    Open();
    // Counted after the set-up and the opening, so that only the mode change can add to it.
    const int steps = Undoable();
    gBoxes.clear();
    gAnswers = c.answers;
    SelectMode(c.to);
    ASSERT_EQ(static_cast<int>(gBoxes.size()), c.boxes);
    if (c.boxes > 0) {
      EXPECT_EQ(gBoxes[0].caption, "Leaving Tripod Solving Mode");
      // rfind with position 0 can match only at the start, so this tests a prefix; text after it
      // is not compared.
      EXPECT_EQ(gBoxes[0].text.rfind("Make this object's trackers normal? They are \rall currently 'far'", 0), 0u);
    }
    EXPECT_EQ(Field(ObjF::SolverMode), c.mode);
    int far = 0;
    // The flag is 0 or 1, so the sum is the number of trackers still far.
    for (int t : trackers) far += qi.GetInt(A_TRACKER, t, TrkF::FarRequest);
    EXPECT_EQ(far, c.farLeft);
    const bool changed = c.mode != c.from;
    // One step is expected even when Yes also changed the trackers: the mode and the far flags are
    // undone together.
    EXPECT_EQ(Undoable(), steps + (changed ? 1 : 0)) << "a cancelled question leaves no undo entry";
    if (changed) {
      EXPECT_EQ(LastUndo(), "Solver Mode");
    }
    DestroyWindow(panel);
    panel = nullptr;
  }
}

TEST_F(SolverPanelTest, MocapTurnsTheDirectionListIntoTheShotsSync) {
  Open();
  SelectMode("Individual mocap");
  HWND list = Item(IDC_SOLVE_DIRECTION);
  Refresh();
  // The same list control serves two fields. In a mocap mode it has 3 entries and writes the
  // shot's sync code; otherwise it has 7 and writes the object's direction. The count is asserted
  // first so that the index chosen next exists.
  ASSERT_EQ(SendMessage(list, CB_GETCOUNT, 0, 0), 3);
  SendMessage(list, CB_SETCURSEL, 2, 0);
  Command(IDC_SOLVE_DIRECTION, CBN_SELCHANGE);
  EXPECT_EQ(qi.GetInt(A_SHOT, 0, ShotF::SyncCode), 2);
  EXPECT_EQ(LastUndo(), "Shot Sync Mode");
  SelectMode("Automatic");
  Refresh();
  ASSERT_EQ(SendMessage(list, CB_GETCOUNT, 0, 0), 7);
  SendMessage(list, CB_SETCURSEL, 5, 0);
  Command(IDC_SOLVE_DIRECTION, CBN_SELCHANGE);
  EXPECT_EQ(Field(ObjF::SolveDirection), 5);
  EXPECT_EQ(LastUndo(), "Direction Estimate");
}

TEST_F(SolverPanelTest, SeederFramesStayInTheShotAndTheCurrentFrameFollows) {
  SetField(ObjF::SolverMode, kSolveAutomatic);
  SetField(ObjF::SolveBeginAuto, 0);
  SetField(ObjF::SolveEndAuto, 0);
  Open();
  EXPECT_TRUE(IsWindowEnabled(Item(IDC_SOLVE_BEGIN)));
  const int steps = Undoable();
  // A drag: begin, two changes, end; one undo step.
  Notify(IDC_SOLVE_BEGIN, 40, SPN_DRAGBEGIN | SPN_CHANGED);
  // Frame 150 lies past the shot's stop, so the spinner itself must show 99, not only the stored
  // field.
  Notify(IDC_SOLVE_BEGIN, 150, SPN_CHANGED);
  EXPECT_EQ(Spin(IDC_SOLVE_BEGIN)->value, 99);
  // The end of a drag carries no value (NAN), so the field must keep the 99 of the last change.
  Notify(IDC_SOLVE_BEGIN, NAN, SPN_DRAGEND);
  EXPECT_EQ(Field(ObjF::SolveBegin), 99);
  EXPECT_EQ(qi.currentFrame, 99);
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(LastUndo(), "Begin Frame");
  // A cancelled drag leaves the scene as it was.
  Notify(IDC_SOLVE_END, 10, SPN_DRAGBEGIN | SPN_CHANGED);
  Notify(IDC_SOLVE_END, NAN, SPN_DRAGCANCEL);
  EXPECT_EQ(Undoable(), steps + 1);
  // A cancel has to bring qi.holding back to 0 as well as leave the undo count alone.
  EXPECT_EQ(qi.holding, 0);
  // Refine: the seeder frames are not the user's.
  SetField(ObjF::SolverMode, 1);
  Refresh();
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_SOLVE_BEGIN)));
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_SOLVE_ENDMANUAL)));
}

TEST_F(SolverPanelTest, TheStatusCountsTrackersSharedByTheSeederFrames) {
  struct Case {
    int mode;
    const char* status;
  };
  // With frames 10 and 20, an automatic solve counts the first two trackers and reports the far
  // and the zero-weighted one as ignored. A tripod solve counts the far one too, giving 3, and
  // ignores only the zero-weighted one.
  Tracker(false, {10, 20});
  Tracker(false, {10, 20});
  Tracker(false, {10});  // not at the end frame: not counted at all
  Tracker(true, {10, 20});
  Tracker(false, {10, 20}, true);
  SetField(ObjF::SolveBegin, 10);
  SetField(ObjF::SolveEnd, 20);
  // The status shows frame numbers with the shot's display offset added, so the expected text is
  // built from the offset instead of fixed numbers.
  const int offset = qi.GetShotFrameUIOffset(0);
  const std::string frames =
      " between frames " + std::to_string(10 + offset) + " and " + std::to_string(20 + offset);
  const Case cases[] = {
      {kSolveAutomatic, "2 Trackers in common"},
      {kSolveTripod, "3 Trackers in common"},  // far trackers count in tripod solves
  };
  ErrorLog log;
  ErrorLog::InitAt(&log, (TestFolder() + "/status.log").c_str(), false);
  // The global points at a local object, so it must be cleared before the test returns; the last
  // line does that.
  TheErrorLog = &log;
  ErrorLog::SetStatusLine(StatusLineHook{[](const char* text) { gStatus = text; }});
  for (const Case& c : cases) {
    SetField(ObjF::SolverMode, c.mode);
    // Cleared so that a call which writes nothing cannot pass on the text of the previous case.
    gStatus.clear();
    ShowCommonTrackerCount(&qi);
    const std::string tail = c.mode == kSolveTripod ? ", ignoring 0 far and 1 ZWT" : ", ignoring 1 far and 1 ZWT";
    EXPECT_EQ(gStatus, std::string(c.status) + frames + tail);
  }
  // Nothing ignored: no tail.
  SetField(ObjF::SolveEnd, 10);
  Quiet([&] { qi.SetInt(0, A_TRACKER, 4, TrkF::ZeroWeighted); });
  SetField(ObjF::SolverMode, kSolveTripod);
  ShowCommonTrackerCount(&qi);
  const std::string ten = std::to_string(10 + offset);
  EXPECT_EQ(gStatus, "5 Trackers in common between frames " + ten + " and " + ten);
  ErrorLog::SetStatusLine(StatusLineHook{});
  TheErrorLog = nullptr;
}

TEST_F(SolverPanelTest, WorldSizeEditsAndResetsNameWhatTheyTouched) {
  ObjRef other;
  Quiet([&] { other = qi.NewObject(1); });
  struct Case {
    int all;
    double otherSize;  // before
    WPARAM flags;
    double value;
    const char* label;
    double cam, obj;
  };
  // The camera starts at 50 and the other object at 20. A one-shot edit to 30 gives 30 and 20 with
  // the flag off, 30 and 30 with it on. A key click carries NAN and resets to 100 instead, again
  // for one object or both, and the label tells which.
  const Case cases[] = {
      {0, 20, SPN_ONESHOT, 30, "World Size", 30, 20},
      {1, 20, SPN_ONESHOT, 30, "All world sizes", 30, 30},
      {0, 20, SPN_KEYCLICK, NAN, "Reset world size", 100, 20},
      {1, 20, SPN_KEYCLICK, NAN, "Reset world sizes", 100, 100},
  };
  for (const Case& c : cases) {
    // The scene is shared by the cases, so both sizes are written again before each one.
    Quiet([&] {
      qi.SetDouble(50, A_OBJ, 0, ObjF::WorldSize);
      qi.SetDouble(c.otherSize, A_OBJ, other.row, ObjF::WorldSize);
    });
    TheToolSettings.affectAllWsz = c.all;
    Open();
    EXPECT_EQ(Spin(IDC_SOLVE_WORLDSIZE)->keyIndicator, 1) << "sizes differ";
    Notify(IDC_SOLVE_WORLDSIZE, c.value, c.flags);
    EXPECT_EQ(LastUndo(), c.label);
    EXPECT_EQ(WorldSize(ObjRef{0}), c.cam) << c.label;
    EXPECT_EQ(WorldSize(other), c.obj) << c.label;
    DestroyWindow(panel);
    panel = nullptr;
  }
  // A right click on equal sizes is the spinner's own reset to 100.
  Quiet([&] {
    qi.SetDouble(50, A_OBJ, 0, ObjF::WorldSize);
    qi.SetDouble(50, A_OBJ, other.row, ObjF::WorldSize);
  });
  TheToolSettings.affectAllWsz = 0;
  Open();
  EXPECT_EQ(Spin(IDC_SOLVE_WORLDSIZE)->keyIndicator, 0);
  SendMessage(Item(IDC_SOLVE_WORLDSIZE), WM_RBUTTONDOWN, 0, 0);
  EXPECT_EQ(WorldSize(ObjRef{0}), 100);
  // The label is that of a plain edit, not "Reset world size", which shows that with equal sizes
  // the reset went through the ordinary value change.
  EXPECT_EQ(LastUndo(), "World Size");
}

TEST_F(SolverPanelTest, OneObjectDisablesTheAllSizesCheckButTheFlagStillCounts) {
  TheToolSettings.affectAllWsz = 1;
  Open();
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_SOLVE_ALLWORLD)));
  // The box shows unchecked although the flag is 1, because there is only one object. The edit
  // below still takes the plural label, so it follows the flag and not the box.
  EXPECT_EQ(Checked(IDC_SOLVE_ALLWORLD), BST_UNCHECKED);
  Type(IDC_SOLVE_WORLDSIZE, 12);
  EXPECT_EQ(LastUndo(), "All world sizes");
}

TEST_F(SolverPanelTest, LockButtonsKeyTheToggledBitAtTheCurrentFrame) {
  ObjRef moving;
  Quiet([&] { moving = qi.NewObject(1); });
  Open();
  qi.currentFrame = 10;
  Command(IDC_SOLVE_LOCKPAN);
  EXPECT_EQ(LastUndo(), "Solver Pan-Axis Lock");
  auto word = [&](int f) { return qi.GetInt(A_OBJ, 0, ObjF::SoftLocks, f); };
  // The low 12 bits hold the lock values and the same bit shifted up by 12 marks a key at this
  // frame. Pan is 16, so a keyed, locked frame reads 16 + 65536 = 65552.
  EXPECT_EQ(word(10), 16 | (16 << 12));
  EXPECT_EQ(word(50) & 0xFFF, 16) << "later frames follow the key";
  EXPECT_EQ(ButtOf(Item(IDC_SOLVE_LOCKPAN))->checked, 1);
  qi.currentFrame = 30;
  Command(IDC_SOLVE_LOCKPAN);  // a second key, switching it off
  // The lock is off but the key mark remains: this frame holds a key whose value is 0.
  EXPECT_EQ(word(30), 16 << 12);
  // Frame 20 lies between the keys at 10 and 30, so it still carries the value of the first; frame
  // 60 follows the second.
  EXPECT_EQ(word(20) & 0xFFF, 16);
  EXPECT_EQ(word(60) & 0xFFF, 0);
  Command(IDC_SOLVE_LOCKPAN, 1);  // a right click deletes that key: the carried value returns
  // Exactly 16, with no key mark: the value now comes from the key at frame 10.
  EXPECT_EQ(word(30), 16);
  // "Hold" is kept on the root camera and works only for cameras.
  Quiet([&] { qi.SetInt(0, A_SCENE, ScnF::SelectionKind); });  // nothing selected: the active object
  EXPECT_TRUE(IsWindowEnabled(Item(IDC_SOLVE_HOLD)));
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_SOLVE_LOCKFOV))) << "not a zoom lens";
  SetField(ObjF::LensMode, 2);
  Refresh();
  EXPECT_TRUE(IsWindowEnabled(Item(IDC_SOLVE_LOCKFOV)));
  Quiet([&] { SetActiveObject(&qi, &moving, 0); });
  Refresh();
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_SOLVE_HOLD)));
  // The moving object is active, yet the button follows the zoom lens mode set on row 0 above.
  EXPECT_TRUE(IsWindowEnabled(Item(IDC_SOLVE_LOCKFOV))) << "the root camera's lens";
}

TEST_F(SolverPanelTest, ControlClearOnAMovingObjectAsksForThePathOnly) {
  ObjRef moving;
  Quiet([&] {
    moving = qi.NewObject(1);
    qi.SetInt(0, A_SCENE, ScnF::SelectionKind);
  });
  Quiet([&] { SetActiveObject(&qi, &moving, 0); });
  Open();
  SetEventModifierFlags(kModControl);
  // Cancelling means the test checks only the wording of the question.
  gAnswers = {IDCANCEL};
  Command(IDC_SOLVE_CLEAR);
  // The modifier state is global, so it is released right after the command.
  SetEventModifierFlags(0);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].text, "Clear seed path");
  EXPECT_EQ(gBoxes[0].caption, "Quillmere");
}

// "Go!" stands out in the emphasised look and "Clear" is drawn as the delete
// picture, both from the panel's creation on.
TEST_F(SolverPanelTest, GoIsEmphasisedAndClearShowsTheDeletePicture) {
  Open();
  EXPECT_EQ(ButtOf(Item(IDC_SOLVE_GO))->big, 1);
  const Butt* clear = ButtOf(Item(IDC_SOLVE_CLEAR));
  EXPECT_NE(clear->normalImage, nullptr);
  EXPECT_EQ(clear->defaultCell, kIconDelete);
  // A counter-check that the emphasis is not given to every button.
  EXPECT_EQ(ButtOf(Item(IDC_SOLVE_FILTER))->big, 0);
}

TEST_F(SolverPanelTest, RefreshShowsTheErrorAndTheSettings) {
  Quiet([&] {
    // The read-out keeps four decimals, so 0.51234 shows as 0.5123.
    qi.SetDouble(0.51234, A_OBJ, 0, ObjF::RmsErr);
    qi.SetInt(1, A_OBJ, 0, ObjF::SlowSure);
    qi.SetInt(1, A_SCENE, ScnF::Constrain);
    qi.SetInt(1, A_OBJ, 0, ObjF::FilterMode);
  });
  SetField(ObjF::SolverMode, 3);
  Open();
  EXPECT_EQ(Caption(IDC_SOLVE_ERROR), "0.5123 hpix");
  EXPECT_EQ(Checked(IDC_SOLVE_SLOWSURE), BST_CHECKED);
  EXPECT_EQ(Checked(IDC_SOLVE_CONSTRAIN), BST_CHECKED);
  EXPECT_EQ(ButtOf(Item(IDC_SOLVE_FILTER))->checked, 1);
  // The list position is not the stored mode: mode 3 sits at index 4, so code must map between the
  // two.
  EXPECT_EQ(SendMessage(Item(IDC_SOLVE_MODE), CB_GETCURSEL, 0, 0), 4);  // "Refine Tripod"
}

}  // namespace

namespace {

class SolverSettingsTest : public SolverPanelTest {
protected:
  void SetUp() override {
    // The base set-up comes first because it prepares the scene and the parent window used below.
    SolverPanelTest::SetUp();
    RegisterGUIArea();
    qi.mainWindow = parent;
  }
  void TearDown() override {
    // The window is still open if a test did not close it, and it has to go before the base class
    // takes the scene apart. A test that closed it leaves the handle null.
    if (qi.advSolverWindow) DestroyWindow(qi.advSolverWindow);
    SolverPanelTest::TearDown();
  }
  // The row of "solveropts" with that label.
  static int RowOf(const char* label) {
    for (int i = 0; i < kSolverOptionsRowCount; ++i)
      if (std::string(SolverOptionRows()[i].label) == label) return i;
    // No row has this label; Control reports that as a test failure.
    return -1;
  }
  HWND Control(const char* label) {
    const int row = RowOf(label);
    EXPECT_GE(row, 0) << label;
    // Control ids run on from kBaseId in row order, so row 3 has the id kBaseId + 3.
    return GetDlgItem(qi.advSolverWindow, GUIArea::kBaseId + row);
  }
  // A value typed into the row's spinner, in displayed units.
  void TypeRow(const char* label, double shown) {
    HWND c = Control(label);
    ASSERT_NE(SpinnerOf(c), nullptr) << label;
    SpinnerSetValue(SpinnerOf(c), shown);
    // The value is set on the spinner first and the window is then told, with the control id and
    // the one-shot flag combined in one WPARAM.
    SendMessage(qi.advSolverWindow, WMU_SPINNERNOTIFY, static_cast<WPARAM>(GetDlgCtrlID(c)) | SPN_ONESHOT,
                reinterpret_cast<LPARAM>(c));
  }
};

TEST_F(SolverSettingsTest, ScaledRowsStoreTheirUnitsAndLightThePanelsMoreButton) {
  Open();
  Command(IDC_SOLVE_ADVANCED);
  ASSERT_NE(qi.advSolverWindow, nullptr);
  struct Case {
    const char* label;
    double shown;
    int field;
    double stored;
  };
  // Each row has its own scale between what is shown and what is stored: 1 is stored as 0.01 and
  // 0.5 as 0.005, a hundredth, while the startup threshold stores a thousandth, 20 as 0.02.
  const Case cases[] = {
      {"Point fuzz", 1, ObjF::PntJiggle, 0.01},
      {"Auto Startup Threshold", 20, ObjF::StartingNormalThres, 0.02},
      {"Tripod fuzz", 0.5, ObjF::TripodJiggle, 0.005},
  };
  for (const Case& c : cases) {
    TypeRow(c.label, c.shown);
    EXPECT_DOUBLE_EQ(qi.GetDouble(A_OBJ, 0, c.field), c.stored) << c.label;
    EXPECT_EQ(LastUndo(), c.label);
  }
  Refresh();
  EXPECT_EQ(ButtOf(Item(IDC_SOLVE_ADVANCED))->checked, 1) << "a setting differs from its default";
  // The button closes the window it opened.
  Command(IDC_SOLVE_ADVANCED);
  EXPECT_EQ(qi.advSolverWindow, nullptr);
}

TEST_F(SolverSettingsTest, RowsFollowTheExaminedObjectButSceneRowsStay) {
  ObjRef moving;
  Quiet([&] {
    moving = qi.NewObject(1);
    qi.SetInt(0, A_SCENE, ScnF::SelectionKind);
  });
  Open();
  Command(IDC_SOLVE_ADVANCED);
  Quiet([&] { SetActiveObject(&qi, &moving, 0); });
  // The active object changed while the window was open; the refresh comes before the typing so
  // that the rows address the new object.
  SendMessage(qi.advSolverWindow, WMU_PANELREFRESH, 0, 0);
  TypeRow("Point fuzz", 2);
  TypeRow("Max iterations/pass", 77);
  EXPECT_DOUBLE_EQ(qi.GetDouble(A_OBJ, moving.row, ObjF::PntJiggle), 0.02);
  // The edit must reach the moving object alone; the camera in row 0 keeps its own value.
  EXPECT_NE(qi.GetDouble(A_OBJ, 0, ObjF::PntJiggle), 0.02);
  // This row belongs to the scene, so it is stored there whichever object is active.
  EXPECT_EQ(qi.GetInt(A_SCENE, ScnF::MaxIters), 77);
  // Without the unsolve tool its button does nothing and says nothing.
  SendMessage(qi.advSolverWindow, WMU_AREA_BUTTON, 1, 0);
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(SolverSettingsTest, ASavedPlacementMovesTheReopenedWindowKeepingItsSize) {
  // The address of the handle is passed, not its value, because closing the window clears it and
  // reopening sets it anew.
  ExpectReopensWherePlaced(ToggleAdvancedSolverSettings, &qi.advSolverWindow);
}

}  // namespace
