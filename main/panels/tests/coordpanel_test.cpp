// The coordinate-system panel: what it shows for no, one and several
// selected trackers, the lock choices per selection, positions and polarity
// in the scene's axis mode, the object list, the edits and their undo
// steps, and the Set Target dialog.
#include "panels/coordpanel.h"

#include <cmath>
#include <string>

#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/tests/modaldrive.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "panels/coordpick.h"
#include "ui/panels/grouptext.h"
#include "ui/viewrefresh.h"

namespace {

// Global because the hook is a lambda without captures and can't reach the fixture. SetUp puts it
// back to IDYES, and a test changes it just before the command that asks.
int gAnswer = IDYES;

// Opens the panel over one camera with a 100 frame shot and the trackers Tree, Rock and Post in
// rows 0, 1 and 2. The tests change the scene directly, send the panel the messages its controls
// would send, and then read both the scene and the undo list.
class CoordPanelTest : public ModalDialogTest {
 protected:
  CoordPanelTest() : qi(1) {}
  void SetUp() override {
    ModalDialogTest::SetUp();
    // The preferences are global and may be there from an earlier test, so they are created only
    // once.
    if (!TheWFPrefs) WFPStore::Create();
    cam = NewScene(&qi);
    // The dialog's custom control classes have to exist before CreateDialogParam, which fails if a
    // control in the template names an unknown class.
    RegisterButt();
    RegisterBoxer();
    RegisterChekr();
    RegisterGroupAndTextControls();
    RegisterSpinner();
    parent = Top(100, 100, 300, 600);
    Quiet([&] {
      qi.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
      qi.SetDouble(10, A_OBJ, cam.row, ObjF::WorldSize);
      for (const char* name : {"Tree", "Rock", "Post"}) {
        const int t = qi.CreateTracker(cam.row);
        qi.SetString(name, A_TRACKER, t, TrkF::Name);
      }
    });
    qi.activeObject = cam;
    gAnswer = IDYES;
    // Only the question with id -1 is answered from gAnswer; the rest get kNoAnswer.
    SetDialogAnswerHook([](int id, const char*, const char*) { return id == -1 ? gAnswer : kNoAnswer; });
    panel = CreateDialogParam(nullptr, kCoordPanelTemplate, parent, CoordPanelDlgProc, reinterpret_cast<LPARAM>(&qi));
    ASSERT_NE(panel, nullptr);
  }
  void TearDown() override {
    // The hook outlives the fixture unless it is taken out here.
    SetDialogAnswerHook(nullptr);
    if (panel && IsWindow(panel)) DestroyWindow(panel);
    ModalDialogTest::TearDown();
  }
  template <class F>
  void Quiet(F f) {
    // The depth is raised only while f runs, so setup writes are kept apart from the edits whose
    // undo steps the tests count.
    qi.mondoDepth++;
    f();
    qi.mondoDepth--;
  }
  void Select(std::initializer_list<int> rows) {
    Quiet([&] {
      qi.DeselectAll();
      for (int t : rows) qi.SetSelected(t, 1);
    });
    // Refreshes after the Quiet block, when the selection is complete and the depth is back down.
    Refresh();
  }
  void Refresh() { SendMessage(panel, WMU_PANELREFRESH, 0, 0); }
  HWND Item(int id) { return GetDlgItem(panel, id); }
  void Command(int id, int code = 0) {
    SendMessage(panel, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
  }
  void Notify(int id, double v, WPARAM flags) {
    // The message carries the id and the flags but no value, so the spinner must hold the new
    // value before the panel is told.
    SpinnerSetValue(SpinnerOf(Item(id)), v);
    SendMessage(panel, WMU_SPINNERNOTIFY, static_cast<WPARAM>(id) | flags, reinterpret_cast<LPARAM>(Item(id)));
  }
  std::string Text(int id) {
    char text[512] = "";
    GetWindowText(Item(id), text, sizeof text);
    return text;
  }
  std::string ComboItem(int id, int i) {
    char text[512] = "";
    SendMessage(Item(id), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    return text;
  }
  int Count(int id) { return static_cast<int>(SendMessage(Item(id), CB_GETCOUNT, 0, 0)); }
  int Cur(int id) { return static_cast<int>(SendMessage(Item(id), CB_GETCURSEL, 0, 0)); }
  bool Enabled(int id) { return IsWindowEnabled(Item(id)) != 0; }
  Butt* B(int id) { return ButtOf(Item(id)); }
  std::string LastStep() {
    Str s;
    // An empty string means there is nothing to undo, so a comparison fails with a readable
    // message.
    return qi.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  void SetLocks(int t, int bits) { Quiet([&] { qi.SetInt(bits, A_TRACKER, t, TrkF::AxisLocks); }); }
  void Link(int t, int target) { Quiet([&] { qi.SetInt(target, A_TRACKER, t, TrkF::Opposite); }); }
  void SetSeed(int t, Vector v) { Quiet([&] { qi.Set(DT_VECTOR, &v, sizeof v, A_TRACKER, t, TrkF::LockPos); }); }
  Vector Seed(int t) {
    Vector v{0, 0, 0};
    qi.Get(DT_VECTOR, &v, sizeof v, A_TRACKER, t, TrkF::LockPos);
    return v;
  }
  // A camera of its own shot: frames, interlace and one tracker.
  int OtherCamera(const char* name, int frames, int interlace, int* tracker = nullptr) {
    ObjRef o;
    Quiet([&] {
      o = qi.NewCamera();
      qi.SetString(name, A_OBJ, o.row, ObjF::Name);
      const int shot = qi.GetInt(A_OBJ, o.row, ObjF::Shot);
      qi.SetInt(frames, A_SHOT, shot, ShotF::FrameCount);
      qi.SetInt(interlace, A_SHOT, shot, ShotF::Interlace);
      // Copies the first shot's image aspect, so the two shots differ only in the frame count and
      // interlace the caller asked for.
      qi.SetDouble(qi.GetDouble(A_SHOT, 0, ShotF::ImageAspect), A_SHOT, shot, ShotF::ImageAspect);
      if (tracker) *tracker = qi.CreateTracker(o.row);
    });
    return o.row;
  }

  QilI qi;
  ObjRef cam;
  HWND parent = nullptr, panel = nullptr;
};

TEST_F(CoordPanelTest, WithoutASelectionTheControlsAreDisabled) {
  Select({});
  for (int id : {kCrdSolvedX, kCrdSolvedY, kCrdSolvedZ, kCrdSolvedError}) EXPECT_EQ(Text(id), "(none selected)");
  for (int id : {kCrdLock, kCrdObject, kCrdSeed, kCrdFar, kCrdPeg, kCrdDistance, kCrdTarget, kCrdExportable})
    EXPECT_FALSE(Enabled(id)) << id;
  // -1 is the mixed state, neither on nor off, used here for an empty selection as well.
  for (int id : {kCrdSeed, kCrdFar, kCrdPeg}) EXPECT_EQ(B(id)->checked, -1) << id;
  EXPECT_EQ(Text(kCrdTarget), "Target Point");
  EXPECT_EQ(SpinnerOf(Item(kCrdDistance))->mixed, 1);
  EXPECT_EQ(Count(kCrdLock), 0);
  // 2 is BST_INDETERMINATE, the check box's counterpart of the mixed state.
  EXPECT_EQ(IsDlgButtonChecked(panel, kCrdExportable), 2u);
  Select({0, 1});
  EXPECT_EQ(Text(kCrdSolvedX), "(multiple)");
  Select({0});
  EXPECT_EQ(Text(kCrdSolvedError), "(not solved yet)");
}

TEST_F(CoordPanelTest, TheLockListAndItsSelectionFollowTheSelection) {
  // The low four bits of the locks are the lock code and 16 is the pegged bit, so 7 and 7 | 16 are
  // the same code. An unlinked selection gets 15 entries and a linked one 8; a selection that
  // mixes both gets none.
  struct {
    int locks0, locks1, target0, target1;
    std::initializer_list<int> selected;
    int count;
    const char* first;
    int cur;
  } cases[] = {
      {7, 7 | 16, -1, -1, {0, 1}, 15, "Unconstrained", 1},   // codes agree apart from the pegged bit
      {7, 15, -1, -1, {0, 1}, 15, "Unconstrained", -1},      // codes differ
      {15, 0, 2, -1, {0}, 8, "Unconstrained", 1},            // linked: 15 finds "Identical Place"
      {0, 0, 2, -1, {0, 1}, 0, nullptr, -1},                 // linked and free: no list
  };
  for (const auto& c : cases) {
    SetLocks(0, c.locks0);
    SetLocks(1, c.locks1);
    Link(0, c.target0);
    Link(1, c.target1);
    Select(c.selected);
    EXPECT_EQ(Count(kCrdLock), c.count) << c.locks0 << "/" << c.locks1;
    // An empty list has no entry 0 to read.
    if (c.first) {
      EXPECT_EQ(ComboItem(kCrdLock, 0), c.first);
    }
    EXPECT_EQ(Cur(kCrdLock), c.cur) << c.locks0 << "/" << c.locks1;
  }
  // Tracker 0 is still linked to tracker 2 from the last case, so selected alone it shows the list
  // for linked trackers again.
  Select({0});
  EXPECT_EQ(ComboItem(kCrdLock, 1), "Identical Place");
}

TEST_F(CoordPanelTest, SeveralTrackersLinkedAwayFollowTheWalk) {
  int away = -1;
  OtherCamera("Other", 100, 0, &away);
  Link(0, 1);     // same object
  Link(1, away);  // another object
  Link(2, away);
  struct {
    std::initializer_list<int> selected;
    // Tracker 0 links within its own object and gets the full 8 entries. Tracker 1 links to
    // another object and gets 1, also together with tracker 0. Two trackers that both link away, 1
    // and 2, get none.
    int count;
  } cases[] = {{{0, 1}, 1}, {{1}, 1}, {{1, 2}, 0}, {{0}, 8}};
  for (const auto& c : cases) {
    Select(c.selected);
    EXPECT_EQ(Count(kCrdLock), c.count) << *c.selected.begin() << " of " << c.selected.size();
  }
}

TEST_F(CoordPanelTest, YUpShowsAndTakesPositionsAndPolarityInItsAxes) {
  Quiet([&] { qi.SetInt(1, A_SCENE, ScnF::AxisMode); });
  SetSeed(0, Vector{1, 2, 3});
  Quiet([&] { qi.SetInt(2, A_TRACKER, 0, TrkF::Polarity); });  // internal Y positive
  Select({0});
  // In this axis mode the shown Y is the internal Z, and the shown Z is the internal Y negated:
  // (1, 2, 3) appears as (1, 3, -2).
  EXPECT_EQ(SpinnerOf(Item(kCrdSeedX))->value, 1);
  EXPECT_EQ(SpinnerOf(Item(kCrdSeedY))->value, 3);
  EXPECT_EQ(SpinnerOf(Item(kCrdSeedZ))->value, -2);
  // The polarity follows the same mapping: internal Y positive is shown as Z negative, choice 2,
  // and the shown Y has nothing set.
  EXPECT_EQ(B(kCrdPolarityY)->choice, 0);
  EXPECT_EQ(B(kCrdPolarityZ)->choice, 2) << "Z-";
  Notify(kCrdSeedZ, 5, SPN_DRAGBEGIN | SPN_CHANGED | SPN_DRAGEND);
  EXPECT_EQ(LastStep(), "Set Seed Pos");
  const Vector p = Seed(0);
  EXPECT_EQ(p.x, 1);
  // The edit goes the opposite way: 5 in the shown Z is stored as internal y = -5, and the other
  // two coordinates keep their values.
  EXPECT_EQ(p.y, -5);
  EXPECT_EQ(p.z, 3);
  // Choosing Z+ (shown) is internal Y negative.
  B(kCrdPolarityZ)->choice = 1;
  Command(kCrdPolarityZ);
  EXPECT_EQ(LastStep(), "Set Axis Polarity");
  EXPECT_EQ(qi.GetInt(A_TRACKER, 0, TrkF::Polarity), 0x20);
}

TEST_F(CoordPanelTest, PolarityChoicesReplaceTheAxisPair) {
  Quiet([&] { qi.SetInt(0x10 | 0x2, A_TRACKER, 0, TrkF::Polarity); });  // X negative, Y positive
  Select({0});
  EXPECT_EQ(B(kCrdPolarityX)->choice, 2);
  // Choice 1 sets 0x1 and choice 2 sets 0x10, each clearing the other; 0 and 3 clear both. Bit 0x2
  // belongs to Y and must survive each change.
  struct {
    int choice, bits;
  } cases[] = {{1, 0x1 | 0x2}, {3, 0x2}, {2, 0x10 | 0x2}, {0, 0x2}};
  for (const auto& c : cases) {
    B(kCrdPolarityX)->choice = c.choice;
    Command(kCrdPolarityX);
    EXPECT_EQ(qi.GetInt(A_TRACKER, 0, TrkF::Polarity), c.bits) << c.choice;
  }
}

TEST_F(CoordPanelTest, ObjectsOfOtherShotsOfTheSameLengthAreStarred) {
  OtherCamera("Same100", 100, 0);
  OtherCamera("Short", 60, 0);
  Select({0});
  // The owner and "*Same100" make two. "Short" has 60 frames against 100 and is left out.
  ASSERT_EQ(Count(kCrdObject), 2);
  EXPECT_EQ(ComboItem(kCrdObject, 1), "*Same100");
  EXPECT_EQ(Cur(kCrdObject), 0) << "the owner";
  // The current shot interlaced at 50 frames is 100 fields long.
  Quiet([&] {
    qi.SetInt(50, A_SHOT, 0, ShotF::FrameCount);
    qi.SetInt(1, A_SHOT, 0, ShotF::Interlace);
  });
  Refresh();
  ASSERT_EQ(Count(kCrdObject), 2);
  EXPECT_EQ(ComboItem(kCrdObject, 1), "*Same100");
}

TEST_F(CoordPanelTest, MovingToAnotherObjectDeselectsAndCloningKeepsTheSelection) {
  const int other = OtherCamera("Other", 100, 0);
  struct {
    int answer;
    const char* step;
    int trackersAfter;
    // The cases build on each other: the clone made by IDYES is still there for IDNO, so the count
    // stays 4 when the tracker is moved. IDNO must come last, because afterwards tracker 0 no
    // longer belongs to the first camera.
    bool stillSelected;
  } cases[] = {{IDCANCEL, nullptr, 3, true}, {IDYES, "Clone to object", 4, true}, {IDNO, "Tracker's Object", 4, false}};
  for (const auto& c : cases) {
    Select({0});
    const int before = qi.undoable.Count();
    gAnswer = c.answer;
    // Entry 0 is the owner, so entry 1 is the other camera.
    SendMessage(Item(kCrdObject), CB_SETCURSEL, 1, 0);
    Command(kCrdObject, 1);
    if (c.step) {
      EXPECT_EQ(LastStep(), c.step);
    }
    else EXPECT_EQ(qi.undoable.Count(), before) << "Cancel opens no change";
    EXPECT_EQ(qi.TrackerCount(), c.trackersAfter) << c.answer;
    EXPECT_EQ(qi.GetInt(A_TRACKER, 0, TrkF::Selected) != 0, c.stillSelected) << c.answer;
  }
  EXPECT_EQ(qi.GetInt(A_TRACKER, 0, TrkF::Owner), other);
  // The clone is the fourth tracker and so has row 3.
  EXPECT_EQ(qi.GetInt(A_TRACKER, 3, TrkF::Owner), other) << "the clone";
  EXPECT_EQ(qi.GetInt(A_TRACKER, 3, TrkF::Selected), 0);
}

TEST_F(CoordPanelTest, ARightClickedSeedSpinnerZeroesItsCoordinateInOneStep) {
  SetSeed(0, Vector{1, 2, 3});
  SetSeed(1, Vector{4, 5, 6});
  Select({0, 1});
  EXPECT_EQ(SendMessage(panel, 1909, kCrdSeedY, 0), 0) << "the spinner resets itself";
  const int before = qi.undoable.Count();
  Notify(kCrdSeedY, 0, 0x70000);
  EXPECT_EQ(qi.undoable.Count(), before + 1);
  EXPECT_EQ(LastStep(), "Set Seed Pos");
  EXPECT_EQ(Seed(0).y, 0);
  EXPECT_EQ(Seed(1).y, 0);
  // Only the clicked coordinate changes; z shows that the rest of the vector is written back
  // unchanged.
  EXPECT_EQ(Seed(1).z, 6);
}

TEST_F(CoordPanelTest, ANudgeDragScalesFromTheStartPositionsAsOneStep) {
  OldTransformKey pose{};
  // The first nine numbers are an identity rotation and the last three the position, so seeds
  // scale about (1, 0, 0).
  pose.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}};  // the camera at (1, 0, 0)
  pose.state = 2;
  Quiet([&] {
    qi.SetObjPose(cam, 0, &pose, kPathSolved);
    qi.SetInt(1, A_TRACKER, 0, TrkF::IsSeed);
    qi.SetInt(12 | 16, A_TRACKER, 1, TrkF::AxisLocks);  // on the XY plane, pegged
  });
  SetSeed(0, Vector{1, 0, 10});
  SetSeed(1, Vector{3, 0, 4});
  Select({0, 1});
  const int before = qi.undoable.Count();
  // The drag's start fixes the positions that the later values scale from.
  Notify(kCrdNudge, 0, SPN_DRAGBEGIN);
  for (double v : {1.0, 2.0, 3.0}) Notify(kCrdNudge, v, SPN_CHANGED);
  Notify(kCrdNudge, 3, SPN_DRAGEND);
  EXPECT_EQ(qi.undoable.Count(), before + 1);
  EXPECT_EQ(LastStep(), "Nudge tracker seeds");
  const double k = std::exp(0.003);  // the last value alone, not 1 + 2 + 3
  // The factor is exp(v / 1000), so 3 gives about 1.003. Seed 0 is (0, 0, 10) from the camera: its
  // z becomes about 10.03 and its x stays 1.
  EXPECT_NEAR(Seed(0).z, 10 * k, 1e-12);
  EXPECT_NEAR(Seed(0).x, 1, 1e-12);
  // The plane lock zeroes its locked Z first and becomes a point lock.
  EXPECT_NEAR(Seed(1).x, 1 + 2 * k, 1e-12);
  // Seed 1 goes from (3, 0, 4) to (3, 0, 0) before scaling. Its offset from the camera is then (2,
  // 0, 0), so x ends at about 3.006.
  EXPECT_NEAR(Seed(1).z, 0, 1e-12);
  // The code changes from 12 to 7 while the pegged bit, 16, is kept.
  EXPECT_EQ(qi.GetInt(A_TRACKER, 1, TrkF::AxisLocks), 7 | 16);
  EXPECT_EQ(SpinnerOf(Item(kCrdNudge))->value, 0) << "the nudge shows 0 again";
  // A cancelled drag leaves the seeds as they were.
  Notify(kCrdNudge, 0, SPN_DRAGBEGIN);
  Notify(kCrdNudge, 50, SPN_CHANGED);
  Notify(kCrdNudge, 50, SPN_DRAGCANCEL);
  EXPECT_NEAR(Seed(0).z, 10 * k, 1e-12);
  EXPECT_EQ(qi.undoable.Count(), before + 1);
}

// A right click on the nudge puts each seed on the camera's ray through the
// tracker's 2-D position at this frame, as far from the camera as before;
// a far seed becomes the ray's direction at the world size (10 here).
TEST_F(CoordPanelTest, ARightClickedNudgeAlignsSeedsToTheirRaysInOneStep) {
  const double fov = 2 * std::atan(0.5);  // tan(fov / 2) = 0.5
  Quiet([&] {
    OldTransformKey pose{};
    pose.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3}};  // looking along -Z from (1, 2, 3)
    pose.state = 2;
    // The pose and field of view are written for frames 0 to 4, and frame 4, the last, is the
    // current one that the alignment reads.
    for (int f = 0; f < 5; ++f) {
      qi.SetObjPose(cam, f, &pose, kPathSolved);
      qi.SetObjSolvedFOV(cam, f, 1, fov);
    }
    qi.SetDouble(2.0, A_SHOT, 0, ShotF::ImageAspect);
    qi.currentFrame = 4;
    for (int t = 0; t < 3; ++t) {
      const uint32_t on = kEnableOn;
      qi.Set(DT_ENABLE, &on, 4, A_TRACKER, t, TrkF::Enable, 0);
      qi.SetInt(1, A_TRACKER, t, TrkF::IsSeed);
    }
    qi.SetPos2D(0, 4, kTrkValid, 0.75, -0.5, true, 0);  // tracker 1 has no position on frame 4
    qi.SetPos2D(2, 4, kTrkValid, 0, 0, true, 0);
    qi.SetInt(1, A_TRACKER, 2, TrkF::FarRequest);
  });
  SetSeed(0, Vector{1, 2, 3 - 15});  // 15 in front of the camera
  SetSeed(1, Vector{5, 5, 5});
  SetSeed(2, Vector{1, 0, 0});
  Select({0, 1, 2});
  Notify(kCrdNudge, 40, SPN_CHANGED);  // a drag the click breaks off
  // Counted after the stray change above, so the one extra step can only come from the right
  // click.
  const int before = qi.undoable.Count();
  // The panel answers the nudge's click itself, whereas for the seed spinners it returns 0 and
  // leaves the reset to them.
  EXPECT_EQ(SendMessage(panel, 1909, kCrdNudge, 0), kSpinnerHandled);
  EXPECT_EQ(qi.undoable.Count(), before + 1);
  EXPECT_EQ(LastStep(), "Align 3D seeds from 2D");
  // (0.75, -0.5) at tan 0.5 and aspect 2: the camera ray (0.375, 0.125, -1).
  const double n = std::sqrt(0.375 * 0.375 + 0.125 * 0.125 + 1);
  const Vector s0 = Seed(0);
  EXPECT_NEAR(s0.x, 1 + 15 * 0.375 / n, 1e-9);
  EXPECT_NEAR(s0.y, 2 + 15 * 0.125 / n, 1e-9);
  EXPECT_NEAR(s0.z, 3 - 15 / n, 1e-9);
  EXPECT_EQ(Seed(1).x, 5) << "no position on this frame: the seed stays";
  const Vector s2 = Seed(2);
  EXPECT_NEAR(s2.x, 0, 1e-12);
  // A far seed is a direction, so the camera's position is not added: the result is (0, 0, -10)
  // and not (1, 2, -7).
  EXPECT_NEAR(s2.z, -10, 1e-12);
  EXPECT_EQ(SpinnerOf(Item(kCrdNudge))->value, 0);
  // Undo brings every seed back.
  qi.Undo(0);
  EXPECT_NEAR(Seed(0).z, -12, 1e-12);
  EXPECT_NEAR(Seed(2).x, 1, 1e-12);
}

TEST_F(CoordPanelTest, SetSeedTakesOnlySolvedPositions) {
  const Vector solved{7, 8, 9};
  Quiet([&] {
    // Both the position and the solve state are set for tracker 1, which makes it the only tracker
    // here with a solution to copy.
    qi.Set(DT_VECTOR, &solved, sizeof solved, A_TRACKER, 1, TrkF::SolvedPos);
    qi.SetInt(1, A_TRACKER, 1, TrkF::SolveState);
  });
  Select({0});
  const int before = qi.undoable.Count();
  Command(kCrdSetSeed);
  EXPECT_EQ(qi.undoable.Count(), before) << "nothing solved: no step";
  Select({0, 1});
  Command(kCrdSetSeed);
  EXPECT_EQ(LastStep(), "Set Seed");
  EXPECT_EQ(Seed(1).x, 7);
  EXPECT_EQ(qi.GetInt(A_TRACKER, 1, TrkF::IsSeed), 1);
  // In a mixed selection the unsolved tracker is passed over, and its seed flag stays off.
  EXPECT_EQ(qi.GetInt(A_TRACKER, 0, TrkF::IsSeed), 0);
}

TEST_F(CoordPanelTest, FlagButtonsAndTheLockListWriteEverySelectedTracker) {
  Select({0, 2});
  // The button is put in its new state before the command, as a real click does.
  SendMessage(Item(kCrdPeg), BM_SETCHECK, 1, 0);
  Command(kCrdPeg);
  EXPECT_EQ(LastStep(), "Tracker is pegged");
  SendMessage(Item(kCrdLock), CB_SETCURSEL, 2, 0);  // "Origin"
  Command(kCrdLock, 1);
  EXPECT_EQ(LastStep(), "Tracker Lock");
  // The lock list replaces only the code: 15 for "Origin" joins the 16 set by the peg button,
  // giving 31. Tracker 1 was not selected and stays at 0.
  for (int t : {0, 2}) EXPECT_EQ(qi.GetInt(A_TRACKER, t, TrkF::AxisLocks), 15 | 16) << t;
  EXPECT_EQ(qi.GetInt(A_TRACKER, 1, TrkF::AxisLocks), 0);
  Refresh();
  EXPECT_EQ(B(kCrdPeg)->checked, 1);
  EXPECT_EQ(Cur(kCrdLock), 2);
}

TEST_F(CoordPanelTest, ATargetInAnotherCameraSetsDistanceZeroAndAPointLock) {
  int away = -1;
  OtherCamera("Other", 100, 0, &away);
  Quiet([&] {
    qi.SetDouble(3.5, A_TRACKER, 0, TrkF::Dist);
    qi.SetDouble(3.5, A_TRACKER, 1, TrkF::Dist);
  });
  Str awayName, sameName;
  TrackerDisplayName(&qi, away, &awayName);
  TrackerDisplayName(&qi, 2, &sameName);
  // A target in another camera resets the distance from 3.5 to 0 and sets lock code 7. A target in
  // the same camera leaves both as they were.
  struct {
    int tracker;
    std::string chosen;
    int target;
    double dist;
    int code;
  } cases[] = {{0, awayName.Text(), away, 0, 7}, {1, sameName.Text(), 2, 3.5, 0}};
  for (const auto& c : cases) {
    Select({c.tracker});
    // Static so that the driver, a lambda without captures, can read the name of the current case.
    static std::string chosen;
    chosen = c.chosen;
    // Set before the command because the dialog is modal: Command returns only after the driver
    // has picked the target and sent IDOK.
    ModalDriver() = [](HWND dlg, int id) {
      ASSERT_EQ(id, kSetTargetTemplate);
      HWND list = GetDlgItem(dlg, kSetTargetList);
      // -1 searches from the top of the list. A name that isn't found returns a negative result,
      // which the assertion below catches before it can be used as a selection.
      const LRESULT at = SendMessage(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(chosen.c_str()));
      ASSERT_GE(at, 0) << chosen;
      SendMessage(list, CB_SETCURSEL, at, 0);
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
    };
    Command(kCrdTarget, 0);
    EXPECT_EQ(LastStep(), "Set Target Tracker");
    EXPECT_EQ(qi.GetInt(A_TRACKER, c.tracker, TrkF::Opposite), c.target) << c.chosen;
    EXPECT_EQ(qi.GetDouble(A_TRACKER, c.tracker, TrkF::Dist), c.dist) << c.chosen;
    EXPECT_EQ(qi.GetInt(A_TRACKER, c.tracker, TrkF::AxisLocks) & 15, c.code) << c.chosen;
  }
  // A right click on the target button clears the link.
  Command(kCrdTarget, 1);
  EXPECT_EQ(LastStep(), "Clear link");
  EXPECT_EQ(qi.GetInt(A_TRACKER, 1, TrkF::Opposite), -1);
}

// A target row outside the trackers table (from a file, a script or the
// listener) is no target: the panel shows none and the lock list is the
// unconstrained one.
TEST_F(CoordPanelTest, ATargetRowOutsideTheTableIsNoTarget) {
  // The table has rows 0 to 2, so 3 is the first row past the end. -7 is negative without being
  // -1, the value that stands for no link.
  for (int bad : {3, 99, -7}) {
    Link(0, bad);
    Select({0});
    EXPECT_EQ(Text(kCrdTarget), "Target Point") << bad;
    EXPECT_EQ(Count(kCrdLock), 15) << bad;
    EXPECT_FALSE(Enabled(kCrdDistance)) << bad;
    EXPECT_TRUE(Enabled(kCrdSeedX)) << bad;
  }
}

TEST_F(CoordPanelTest, DisplayNamesCarryTheObjectOnlyWithSeveralObjects) {
  Str name;
  TrackerDisplayName(&qi, 2, &name);
  // With a single object the tracker's name is enough; a second camera adds the object's name and
  // a slash.
  EXPECT_STREQ(name.Text(), "Post");
  Quiet([&] { qi.SetString(std::string(2000, 'w').c_str(), A_OBJ, cam.row, ObjF::Name); });
  OtherCamera("Other", 100, 0);
  TrackerDisplayName(&qi, 2, &name);
  EXPECT_EQ(std::string(name.Text()), std::string(2000, 'w') + "/Post") << "names of any length, whole";
  Select({2});
  // 2000 characters would not fit a small fixed buffer, so a shortened name would show up in the
  // length.
  EXPECT_EQ(SendMessage(Item(kCrdObject), CB_GETLBTEXTLEN, 0, 0), 2000) << "listed whole";
  EXPECT_EQ(Cur(kCrdObject), 0);
}

}  // namespace
