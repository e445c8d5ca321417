// Spinal editing over a real solved scene: the refusals and their texts,
// the one-frame soft lock, the weights the live solve is given, a drag that
// pulls the solved path, drag and release times of 0, the time budget, and
// the panel's mode, defaults and view state.
#include "panels/spinal.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "panels/lenspanel.h"
#include "panels/spinal_pvt.h"
#include "panels/spinalpanel.h"
#include "panels/swatch.h"
#include "panels/tests/lensfixture.h"
#include "phase/leafphase.h"
#include "scene/selection.h"
#include "scene/shots/shotimages.h"
#include "scene/thing.h"
#include "solver/crank.h"
#include "solver/tests/testpools.h"

namespace {

constexpr int kFrames = 12;
constexpr int kPoints = 24;
constexpr int kPosBits = 7, kRotBits = 0x38;

class SpinalTest : public LensFixture {
 protected:
  void SetUp() override {
    LensFixture::SetUp();
    InstallShotImages(kShotImagesOfShots);
    RegisterSwatch();
    qi.mainWindow = parent;
    qi.batchJob = 1;
    Quiet([&] { BuildSolvedCamera(); });
    qi.ui.spinalMode = kSpinalSolve;
  }
  void TearDown() override {
    SpinalCancel(&qi);
    if (HWND p = SpinalPanel(&qi)) DestroyWindow(p);
    LensFixture::TearDown();
  }

  // A camera in Refine on a dolly past points in front of it, solved
  // exactly, with its tracks the projections of the points.
  void BuildSolvedCamera() {
    qi.SetInt(0, A_SHOT, 0, ShotF::Start);
    qi.SetInt(kFrames - 1, A_SHOT, 0, ShotF::Stop);
    qi.SetInt(kFrames, A_SHOT, 0, ShotF::FrameCount);
    qi.SetInt(kModeRefine, A_OBJ, cam.row, ObjF::SolverMode);
    qi.SetInt(0, A_OBJ, cam.row, ObjF::LensMode);
    qi.SetDouble(10, A_OBJ, cam.row, ObjF::WorldSize);
    qi.SetInt(40, A_SCENE, ScnF::MaxIters);
    qi.SetInt(1, A_SCENE, ScnF::Constrain);
    const double settings[4] = {15, 1, 5, 0};
    for (int i = 0; i < 3; ++i) qi.SetDouble(settings[i], A_SCENE, ScnF::SpinalLockWeight + i);
    qi.SetInt(0, A_SCENE, ScnF::SpinalUpdateFlag);
    for (int f = 0; f < kFrames; ++f) {
      const HexKey k{0.15 * f, 0.05 * std::sin(0.5 * f), 0.1 * std::cos(0.3 * f), 0.01 * f, 0.015 * f, 0.004 * f, 2, 0};
      path.push_back(k);
      qi.SetObjPathKey(cam, f, &k, kPathSolved);
      qi.SetObjSeedFOV(cam, f, 2, 1.0);
      qi.SetObjSolvedFOV(cam, f, 2, 1.0);
    }
    for (int i = 0; i < kPoints; ++i) {
      const Vector p{0.8 + 2.5 * std::sin(1.7 * i + 0.3), 10 + 2 * std::cos(2.3 * i + 0.1), 0.8 * std::sin(0.9 * i + 1.1)};
      const int r = qi.CreateTracker(cam.row);
      const uint32_t words[2] = {kEnableOn, static_cast<uint32_t>(kFrames)};
      for (int w = 0; w < 2; ++w) qi.Set(DT_ENABLE, &words[w], 4, A_TRACKER, r, TrkF::Enable, w);
      qi.SetInt(1, A_TRACKER, r, TrkF::SolveState);
      qi.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, r, TrkF::SolvedPos);
      trackers.push_back(r);
    }
    ProjectTracks();
  }

  void ProjectTracks() {
    LeafPhase view(&qi);
    int stop = 0;
    Crank c;
    c.Setup(&view, &stop);
    ASSERT_EQ(c.setupFailed, 0);
    CrankObject* o = c.objTracks[cam.row];
    c.LoadExistingSolution(o->row);
    const CrankCamera* lens = o->lensTrack;
    for (CrankTracker* t : o->trk)
      for (int j = 0; j < o->nframe; ++j) {
        const double* r = o->rot + 9 * j;
        double d[3], cc[3];
        for (int i = 0; i < 3; ++i) d[i] = t->pos[i] - o->pos[3 * j + i];
        for (int i = 0; i < 3; ++i) cc[i] = r[i * 3] * d[0] + r[i * 3 + 1] * d[1] + r[i * 3 + 2] * d[2];
        const double f = lens->focal * lens->zoom[j];
        TrackerHist e{4, static_cast<float>(f * cc[0] / -cc[2]), static_cast<float>(-f * lens->aspect * cc[1] / -cc[2]), 1};
        qi.Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t->row, TrkF::Track, o->frames[j]);
      }
  }

  void Select(int kind, int code) {
    Quiet([&] {
      Thing* t = MakeCheckedThing(&qi, kind, code);
      ASSERT_NE(t, nullptr);
      SelectThing(&qi, t);
      delete t;
    });
  }
  void SelectCamera() { Select(KIND_CAMERA, cam.row); }
  void SetScene(int field, double v) {
    Quiet([&] { qi.SetDouble(v, A_SCENE, field); });
  }
  int Word(int f) { return f < qi.GetCount(A_OBJ, cam.row, ObjF::SoftLocks) ? qi.GetInt(A_OBJ, cam.row, ObjF::SoftLocks, f) : 0; }
  HexKey Solved(int f) {
    HexKey k{};
    qi.GetObjPathKey(cam, f, &k, kPathSolved);
    return k;
  }
  // Moves the camera's solved pose at the frame by dx along x (as a
  // viewport's move does before each spinal step).
  void MoveSolvedX(int f, double dx) {
    HexKey k = Solved(f);
    k.x += dx;
    qi.SetObjPathKey(cam, f, &k, kPathSolved);
  }
  Crank* Live() { return SpinalOf(&qi).crank.get(); }
  std::string Msg(int id) {
    char text[256] = "";
    GetDlgItemText(SpinalPanel(&qi), id, text, sizeof text);
    return text;
  }
  // Opening restores the mode saved with the panel (Off when none was);
  // the tests then choose theirs.
  void OpenPanel(int mode = kSpinalSolve) {
    ToggleSpinalPanel(&qi);
    ASSERT_NE(SpinalPanel(&qi), nullptr);
    qi.ui.spinalMode = mode;
  }

  std::vector<HexKey> path;
  std::vector<int> trackers;
};

TEST_F(SpinalTest, RefusalsNameTheirReasonAndLeaveNoLiveSolve) {
  struct Case {
    const char* name;
    int kind;
    std::function<void()> prepare;
    const char* message;
  };
  const Case cases[] = {
      {"plain tracker", kSpinalMove, [this] { Select(KIND_TRACKER, trackers[3]); },
       "Tracker must be seed or Lock Point"},
      {"constrain off", kSpinalMove,
       [this] { Quiet([&] { qi.SetInt(0, A_SCENE, ScnF::Constrain); }); },
       "Constrain checkbox must be on"},
      {"whole path", kSpinalRotate, [this] { qi.wholePath = 1; }, "'Whole' mode must be off"},
      {"seed path shown", kSpinalMove, [this] { qi.viewFlags |= 0x20000; },
       "'View/Show seed path' must be off"},
      {"fixed lens", kSpinalFov,
       [this] { Quiet([&] { qi.SetInt(1, A_OBJ, cam.row, ObjF::LensMode); }); },
       "Not effective in this lens mode"},
      {"guessed lens", kSpinalSeedFov,
       [this] { Quiet([&] { qi.SetInt(3, A_OBJ, cam.row, ObjF::LensMode); }); },
       "Not effective in this lens mode"},
      {"align mode fov", kSpinalFov, [this] { qi.ui.spinalMode = kSpinalAlign; },
       "Not effective in this lens mode"},
      {"automatic camera", kSpinalMove,
       [this] { Quiet([&] { qi.SetInt(kModeAutomatic, A_OBJ, cam.row, ObjF::SolverMode); }); },
       "Solver must be Refine or Disable"},
  };
  OpenPanel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectCamera();
    Quiet([&] {
      qi.SetInt(1, A_SCENE, ScnF::Constrain);
      qi.SetInt(kModeRefine, A_OBJ, cam.row, ObjF::SolverMode);
      qi.SetInt(0, A_OBJ, cam.row, ObjF::LensMode);
    });
    qi.wholePath = 0;
    qi.viewFlags = 0;
    qi.ui.spinalMode = kSpinalSolve;
    SetDlgItemText(SpinalPanel(&qi), IDC_SPINAL_MSG1, "");
    c.prepare();
    const int words = qi.GetCount(A_OBJ, cam.row, ObjF::SoftLocks);
    EXPECT_EQ(SpinalBegin(&qi, c.kind), 0);
    EXPECT_EQ(Msg(IDC_SPINAL_MSG1), c.message);
    EXPECT_FALSE(SpinalLive(&qi));
    EXPECT_EQ(qi.GetCount(A_OBJ, cam.row, ObjF::SoftLocks), words);
    EXPECT_EQ(SpinalSelectorTint(&qi), 0);
  }
}

TEST_F(SpinalTest, OffOrNothingSelectedStartsNothingAndSaysNothing) {
  OpenPanel();
  SetDlgItemText(SpinalPanel(&qi), IDC_SPINAL_MSG1, "");
  SelectCamera();
  qi.ui.spinalMode = kSpinalOff;
  EXPECT_EQ(SpinalBegin(&qi, kSpinalMove), 0);
  qi.ui.spinalMode = kSpinalSolve;
  Quiet([&] { SelectThing(&qi, nullptr); });
  EXPECT_EQ(SpinalBegin(&qi, kSpinalMove), 0);
  EXPECT_EQ(Msg(IDC_SPINAL_MSG1), "");
  EXPECT_EQ(SpinalDrag(&qi), 0);
  EXPECT_EQ(SpinalRelease(&qi), 0);
  EXPECT_EQ(SpinalCancel(&qi), 0);
}

// Field-of-view drags skip the constraint checks: Constrain off is allowed.
TEST_F(SpinalTest, AFieldOfViewDragRunsWithConstrainOff) {
  Quiet([&] { qi.SetInt(0, A_SCENE, ScnF::Constrain); });
  qi.ui.spinalMode = kSpinalSolve;
  Quiet([&] { EXPECT_EQ(SpinalBegin(&qi, kSpinalFov), 1); });
  EXPECT_TRUE(SpinalLive(&qi));
  EXPECT_EQ(SpinalDragKind(&qi), kSpinalFov);
}

// A field-of-view drag in the Lens panel that is cancelled ends its live
// solve with it and leaves the field of view as it was.
TEST_F(SpinalTest, ACancelledLensPanelDragEndsItsLiveSolve) {
  Quiet([&] { qi.SetInt(0, A_SCENE, ScnF::Constrain); });
  OpenWith(kLensPanelTemplate, LensPanProc);
  const double before = Spin(IDC_LENS_FOV)->value;
  Notify(IDC_LENS_FOV, before + 2 * kDeg, SPN_DRAGBEGIN | SPN_CHANGED);
  ASSERT_TRUE(SpinalLive(&qi));
  Notify(IDC_LENS_FOV, NAN, SPN_DRAGCANCEL);
  EXPECT_FALSE(SpinalLive(&qi));
  EXPECT_FALSE(qi.holding);
  EXPECT_NEAR(Spin(IDC_LENS_FOV)->value, before, 1e-12);
}

TEST_F(SpinalTest, ALockPointOrSeedTrackerDragsAsATrackerAndItsTargetReachesTheSolve) {
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant);
    const int r = trackers[5 + variant];
    Quiet([&] {
      if (variant == 0) qi.SetInt(7, A_TRACKER, r, TrkF::AxisLocks);
      else qi.SetInt(1, A_TRACKER, r, TrkF::IsSeed);
      const Vector p{1, 2, 3};
      qi.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, r, TrkF::LockPos);
    });
    Select(KIND_TRACKER, r);
    Quiet([&] { ASSERT_EQ(SpinalBegin(&qi, kSpinalMove), 1); });
    EXPECT_EQ(SpinalDragKind(&qi), kSpinalTracker);
    const Vector moved{4, 5, 6};
    Quiet([&] { qi.Set(DT_VECTOR, &moved, sizeof moved, A_TRACKER, r, TrkF::LockPos); });
    SpinalSync(&qi);
    const CrankTracker* t = Live()->trackers[r];
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->lockPos[0], 4);
    EXPECT_EQ(t->lockPos[1], 5);
    EXPECT_EQ(t->lockPos[2], 6);
    SpinalCancel(&qi);
  }
}

// The lock holds at the drag's frame alone; a second drag there adds
// nothing and leaves the next frame as it is.
TEST_F(SpinalTest, TheSoftLockHoldsAtOneFrameAndASecondDragThereAddsNothing) {
  Quiet([&] { SpinalLockAtFrame(&qi, cam, 4, kPosBits, kFrames - 1); });
  EXPECT_EQ(Word(4) & 0xFFF, kPosBits);
  EXPECT_EQ(Word(5) & 0xFFF, 0);
  EXPECT_EQ(Word(3) & 0xFFF, 0);
  EXPECT_EQ(Word(11) & 0xFFF, 0);
  const int next = Word(5);
  Quiet([&] { SpinalLockAtFrame(&qi, cam, 4, kPosBits, kFrames - 1); });
  EXPECT_EQ(Word(4) & 0xFFF, kPosBits);
  EXPECT_EQ(Word(5), next);
  // Rotation bits join the position bits there, still at that frame alone.
  Quiet([&] { SpinalLockAtFrame(&qi, cam, 4, kRotBits, kFrames - 1); });
  EXPECT_EQ(Word(4) & 0xFFF, kPosBits | kRotBits);
  EXPECT_EQ(Word(5) & 0xFFF, 0);
  // At the last frame there is no frame after to restore.
  Quiet([&] { SpinalLockAtFrame(&qi, cam, kFrames - 1, kPosBits, kFrames - 1); });
  EXPECT_EQ(Word(kFrames - 1) & 0xFFF, kPosBits);
}

TEST_F(SpinalTest, TheWeightSpinnerGivesTheLiveSolveTheDecibelWeight) {
  struct Case {
    double w, factor;
  };
  const Case cases[] = {{60, 1}, {0, 0}, {120, 1000}, {15, std::pow(10.0, -45.0 / 20)}};
  SelectCamera();
  qi.currentFrame = 6;
  Quiet([&] { ASSERT_EQ(SpinalBegin(&qi, kSpinalMove), 1); });
  const CrankObject* o = Live()->objTracks[cam.row];
  ASSERT_NE(o->lockWt[0], nullptr);
  SpinalOf(&qi).kind = kSpinalWeight;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    SetScene(ScnF::SpinalLockWeight, c.w);
    Quiet([&] { SpinalSync(&qi); });
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(o->lockWt[k][6], c.factor, 1e-12 * (1 + c.factor));
      EXPECT_EQ(qi.GetObjSoftWeight(k, cam, 6), c.w);
    }
    EXPECT_EQ(o->lockWt[3][6], 0) << "an axis not locked there keeps its weight";
  }
}

// Drag time 0: the lock and its target are written and the unchanged
// solution written back, without a solve.
TEST_F(SpinalTest, DragTimeZeroLocksAndWritesBackWithoutSolving) {
  SetScene(ScnF::SpinalDragTime, 0);
  SelectCamera();
  qi.currentFrame = 6;
  Quiet([&] {
    ASSERT_EQ(SpinalBegin(&qi, kSpinalMove), 1);
    MoveSolvedX(6, 0.5);
    EXPECT_EQ(SpinalDrag(&qi), 1);
  });
  EXPECT_EQ(Live()->totalIter, 0);
  EXPECT_EQ(Word(6) & kPosBits, kPosBits);
  const CrankObject* o = Live()->objTracks[cam.row];
  ASSERT_NE(o->seedPos, nullptr);
  EXPECT_NEAR(o->seedPos[3 * 6], path[6].x + 0.5, 1e-9);
  HexKey seed{};
  ASSERT_EQ(qi.GetObjPathKey(cam, 6, &seed, kPathSeed), 2);
  EXPECT_NEAR(seed.x, path[6].x + 0.5, 1e-9);
  // Written back as the live solve holds it: the other frames as solved.
  for (int f : {0, 3, 11}) EXPECT_NEAR(Solved(f).x, path[f].x, 1e-9) << f;
}

// A heavy lock at one frame pulls the solved path there and its
// neighbours follow; the status says the solve converged.
TEST_F(SpinalTest, ASolveDragPullsThePathTowardTheDraggedPose) {
  UsePool pool(0);
  OpenPanel();
  SetScene(ScnF::SpinalLockWeight, 80);
  SetScene(ScnF::SpinalDragTime, 5);
  SelectCamera();
  qi.currentFrame = 6;
  Quiet([&] {
    ASSERT_EQ(SpinalBegin(&qi, kSpinalMove), 1);
    EXPECT_EQ(SpinalSelectorTint(&qi), 121);
    EXPECT_EQ(GetSwatchColor(GetDlgItem(SpinalPanel(&qi), IDC_SPINAL_TINT)), static_cast<COLORREF>(PrefColor(121)));
    MoveSolvedX(6, 0.3);
    EXPECT_EQ(SpinalDrag(&qi), 1);
  });
  EXPECT_GT(Live()->totalIter, 0);
  EXPECT_NEAR(Solved(6).x, path[6].x + 0.3, 0.03);
  EXPECT_GT(Solved(5).x - path[5].x, 0.1) << "the path follows the edit";
  const std::string status = Msg(IDC_SPINAL_MSG1);
  EXPECT_NE(status.find(" iterations, done"), std::string::npos) << status;
  EXPECT_EQ(Msg(IDC_SPINAL_MSG2).rfind(Live()->objTracks[cam.row]->name.Text(), 0), 0u);
  EXPECT_NE(Msg(IDC_SPINAL_MSG2).find(" hpix"), std::string::npos);
  Quiet([&] { EXPECT_EQ(SpinalRelease(&qi), 1); });
  EXPECT_FALSE(SpinalLive(&qi));
  EXPECT_EQ(SpinalSelectorTint(&qi), 0);
  // Still on: the field keeps the highlight, not the busy tint.
  EXPECT_EQ(GetSwatchColor(GetDlgItem(SpinalPanel(&qi), IDC_SPINAL_TINT)), static_cast<COLORREF>(PrefColor(213)));
}

// A budget shorter than one iteration stops the solve after its first (the
// budget is checked after every iteration): the step is partial.
TEST_F(SpinalTest, ASolveThatRunsOutOfTimeIsPartial) {
  UsePool pool(0);
  OpenPanel();
  SetScene(ScnF::SpinalLockWeight, 80);
  SetScene(ScnF::SpinalDragTime, 1e-9);
  SelectCamera();
  qi.currentFrame = 6;
  Quiet([&] {
    ASSERT_EQ(SpinalBegin(&qi, kSpinalMove), 1);
    MoveSolvedX(6, 0.3);
    SpinalDrag(&qi);
  });
  EXPECT_EQ(Live()->lastIter, 1);
  EXPECT_EQ(Msg(IDC_SPINAL_MSG1), "1 iterations, partial");
  EXPECT_NE(SpinalOf(&qi).stop, 0);
}

// Release time 0, or Align mode: the release adds no solve.
TEST_F(SpinalTest, AReleaseWithoutTimeOrInAlignModeAddsNoSolve) {
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant);
    qi.ui.spinalMode = variant == 0 ? kSpinalSolve : kSpinalAlign;
    SetScene(ScnF::SpinalReleaseTime, variant == 0 ? 0 : 5);
    SetScene(ScnF::SpinalDragTime, 0);
    SelectCamera();
    qi.currentFrame = 6;
    Quiet([&] {
      ASSERT_EQ(SpinalBegin(&qi, kSpinalMove), 1);
      MoveSolvedX(6, 0.3);
      SpinalDrag(&qi);
      EXPECT_EQ(Live()->totalIter, 0);
      const HexKey before = Solved(4);
      EXPECT_EQ(SpinalRelease(&qi), 1);
      EXPECT_EQ(Solved(4).x, before.x);
    });
    EXPECT_FALSE(SpinalLive(&qi));
  }
}

// Align mode re-fits the object to its constraints on each step and says
// how well.
TEST_F(SpinalTest, AnAlignDragReportsTheFitOfTheObject) {
  UsePool pool(0);
  OpenPanel(kSpinalAlign);
  SelectCamera();
  qi.currentFrame = 6;
  Quiet([&] {
    ASSERT_EQ(SpinalBegin(&qi, kSpinalMove), 1);
    MoveSolvedX(6, 0.3);
    EXPECT_EQ(SpinalDrag(&qi), 1);
  });
  const std::string msg = Msg(IDC_SPINAL_MSG1);
  EXPECT_EQ(msg.rfind(std::string(Live()->objTracks[cam.row]->name.Text()) + ": fom ", 0), 0u) << msg;
}

TEST_F(SpinalTest, ClosingThePanelTurnsSpinalEditingOffAndReopeningRestoresTheMode) {
  OpenPanel();
  const HWND panel = SpinalPanel(&qi);
  SendDlgItemMessage(panel, IDC_SPINAL_ENABLE, CB_SETCURSEL, 1, 0);
  SendMessage(panel, WM_COMMAND, MAKEWPARAM(IDC_SPINAL_ENABLE, CBN_SELCHANGE),
              reinterpret_cast<LPARAM>(GetDlgItem(panel, IDC_SPINAL_ENABLE)));
  EXPECT_EQ(qi.ui.spinalMode, kSpinalAlign);
  SendMessage(panel, WMU_SAVEVIEWSTATE, 0, 0);
  ToggleSpinalPanel(&qi);
  EXPECT_EQ(SpinalPanel(&qi), nullptr);
  EXPECT_EQ(qi.ui.spinalMode, kSpinalOff);
  ToggleSpinalPanel(&qi);
  ASSERT_NE(SpinalPanel(&qi), nullptr);
  EXPECT_EQ(qi.ui.spinalMode, kSpinalAlign);
  EXPECT_EQ(SendDlgItemMessage(SpinalPanel(&qi), IDC_SPINAL_ENABLE, CB_GETCURSEL, 0, 0), 1);
}

TEST_F(SpinalTest, DefaultsAndPreferencesAreUndoableChangesOfTheFourSettings) {
  OpenPanel();
  Quiet([&] {
    const double odd[3] = {33, 7, 9};
    for (int i = 0; i < 3; ++i) qi.SetDouble(odd[i], A_SCENE, ScnF::SpinalLockWeight + i);
    qi.SetInt(1, A_SCENE, ScnF::SpinalUpdateFlag);
  });
  panel = SpinalPanel(&qi);
  Command(IDC_SPINAL_DEFAULTS);
  EXPECT_EQ(qi.GetDouble(A_SCENE, ScnF::SpinalLockWeight), 15);
  EXPECT_EQ(qi.GetDouble(A_SCENE, ScnF::SpinalDragTime), 1);
  EXPECT_EQ(qi.GetDouble(A_SCENE, ScnF::SpinalReleaseTime), 5);
  EXPECT_EQ(qi.GetInt(A_SCENE, ScnF::SpinalUpdateFlag), 0);
  EXPECT_EQ(LastUndo(), "Set spinal to system defaults");
  EXPECT_EQ(Spin(IDC_SPINAL_WEISPN)->value, 15);
  // Store, change, restore: the preferences bring the stored values back.
  Type(IDC_SPINAL_DRAGSPN, 2.5);
  EXPECT_EQ(qi.GetDouble(A_SCENE, ScnF::SpinalDragTime), 2.5);
  EXPECT_EQ(LastUndo(), "Spinal editing drag time");
  Command(IDC_SPINAL_STORE);
  Command(IDC_SPINAL_DEFAULTS);
  Command(IDC_SPINAL_GETPREFS);
  EXPECT_EQ(qi.GetDouble(A_SCENE, ScnF::SpinalDragTime), 2.5);
  EXPECT_EQ(LastUndo(), "Set spinal to preferences");
  panel = nullptr;
}

}  // namespace
