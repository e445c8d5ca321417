// The solve entry and the staged solve over the live scene: the outcome
// lines, stage planning and its messages, a user stop between stages, the
// automatic run's undo units, the elapsed-time lines, a refine solve that
// returns a perturbed camera and its points to the truth, and the flexes
// solved after it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "phase/leafphase.h"
#include "phase/passthru.h"
#include "phase/solvescene.h"
#include "solver/crank.h"
#include "solver/elapsed.h"
#include "solver/tests/crankscene.h"
#include "solver/tests/synthproblem.h"
#include "solver/tests/testpools.h"

namespace {

constexpr int kFrames = 12;
constexpr int kPoints = 24;
constexpr int kHeldPoints = 4;

struct Truth {
  std::vector<HexKey> path;  // per frame
  std::vector<Vector> points;  // per tracker of the camera
  std::vector<int> trackers;   // their rows
};

int ShotOf(CrankScene& s, ObjRef cam) { return s.scene.GetInt(A_OBJ, cam.row, ObjF::Shot); }

// A camera in Refine on a dolly past points in front of it, with its true
// solved path and points in the scene and its tracks to be projected.
Truth MakeRefineCamera(CrankScene& s, ObjRef cam, double x0) {
  QilI& q = s.scene;
  const int shot = ShotOf(s, cam);
  q.SetInt(0, A_SHOT, shot, ShotF::Start);
  q.SetInt(kFrames - 1, A_SHOT, shot, ShotF::Stop);
  q.SetInt(kFrames, A_SHOT, shot, ShotF::FrameCount);
  q.SetInt(kModeRefine, A_OBJ, cam.row, ObjF::SolverMode);
  q.SetInt(0, A_OBJ, cam.row, ObjF::LensMode);
  q.SetDouble(10, A_OBJ, cam.row, ObjF::WorldSize);
  Truth t;
  for (int f = 0; f < kFrames; ++f) {
    const HexKey k{x0 + 0.15 * f, 0.05 * std::sin(0.5 * f), 0.1 * std::cos(0.3 * f),
                   0.01 * f, 0.015 * f, 0.004 * f, 2, 0};
    t.path.push_back(k);
    q.SetObjPathKey(cam, f, &k, kPathSolved);
    q.SetObjSeedFOV(cam, f, 2, 1.0);
    q.SetObjSolvedFOV(cam, f, 2, 1.0);
  }
  for (int i = 0; i < kPoints; ++i) {
    const Vector p{x0 + 0.8 + 2.5 * std::sin(1.7 * i + 0.3), 10 + 2 * std::cos(2.3 * i + 0.1),
                   0.8 * std::sin(0.9 * i + 1.1)};
    const int r = s.AddTracker(cam, 0, kFrames - 1);
    q.SetInt(1, A_TRACKER, r, TrkF::SolveState);
    q.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, r, TrkF::SolvedPos);
    // Four points held where they are fix the solution's placement (the
    // other coordinate constraints are off).
    if (i < kHeldPoints) {
      q.SetInt(7, A_TRACKER, r, TrkF::AxisLocks);
      q.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, r, TrkF::LockPos);
    }
    t.points.push_back(p);
    t.trackers.push_back(r);
  }
  return t;
}

// Writes every tracker's track as the projection of its true point through
// the true poses, plus a small deterministic noise (about 0.4 pixels), on
// every camera.
void ProjectTracks(CrankScene& s) {
  LeafPhase view(&s.scene);
  int stop = 0;
  Crank c;
  c.Setup(&view, &stop);
  ASSERT_EQ(c.setupFailed, 0);
  uint32_t seed = 12345;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return ((seed >> 8) / 16777216.0 - 0.5) * 0.0008;
  };
  for (CrankObject* o : c.objTracks) {
    if (o->IsMoving()) continue;  // moving objects keep the tracks they were given
    c.LoadExistingSolution(o->row);
    const CrankCamera* cam = o->lensTrack;
    for (CrankTracker* t : o->trk) {
      for (int j = 0; j < o->nframe; ++j) {
        const double* r = o->rot + 9 * j;
        double d[3], cc[3];
        for (int i = 0; i < 3; ++i) d[i] = t->pos[i] - o->pos[3 * j + i];
        for (int i = 0; i < 3; ++i) cc[i] = r[i * 3] * d[0] + r[i * 3 + 1] * d[1] + r[i * 3 + 2] * d[2];
        ASSERT_LT(cc[2], 0) << "point behind the camera";
        const double f = cam->focal * cam->zoom[j];
        const double u = f * cc[0] / -cc[2] + noise(), v = -f * cam->aspect * cc[1] / -cc[2] + noise();
        ASSERT_LT(std::fabs(u), 1);
        ASSERT_LT(std::fabs(v), 1);
        TrackerHist e{4, static_cast<float>(u), static_cast<float>(v), 1};
        s.scene.Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t->row, TrkF::Track, o->frames[j]);
      }
    }
  }
}

void Perturb(CrankScene& s, ObjRef cam, const Truth& t) {
  for (int f = 0; f < kFrames; ++f) {
    HexKey k = t.path[f];
    k.x += 0.03 * std::sin(f + 1.0);
    k.y -= 0.02 * std::cos(2.0 * f);
    k.z += 0.025;
    k.pan += 0.003;
    s.scene.SetObjPathKey(cam, f, &k, kPathSolved);
  }
  for (size_t i = 0; i < t.points.size(); ++i) {
    Vector p = t.points[i];
    p.x += 0.05 * std::sin(3.0 * i);
    p.y += 0.08 * std::cos(1.3 * i);
    p.z -= 0.04;
    s.scene.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t.trackers[i], TrkF::SolvedPos);
  }
}

// The solver output without what may differ between runs: the elapsed-time
// line, and the milliseconds of a pre-alignment line.
std::vector<std::string> RunInvariant(const std::vector<std::string>& lines) {
  std::vector<std::string> text;
  for (std::string l : lines) {
    if (l.rfind("Finished solving, ", 0) == 0) continue;
    const size_t ms = l.find(" msec)");
    if (l.find("Pre-alignment error") != std::string::npos && ms != std::string::npos)
      l.erase(l.rfind(" (", ms));
    text.push_back(l);
  }
  return text;
}

// A batch-mode scene with its output collected (CrankScene's listener).
struct BatchScene : CrankScene {
  BatchScene() {
    scene.batchJob = 1;
    scene.SetInt(40, A_SCENE, ScnF::MaxIters);
  }
  int Solve() { return SolveScene(&scene); }
  int Count(const std::string& part) const {
    int n = 0;
    for (const std::string& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }
};

// Refine Tripod without a tripod solution stops in its seeding (stop flag
// 1); Automatic fails its seeding without a stop (its estimation is not
// built yet): neither may report a solved scene.
TEST(SolveScene, WithoutPhasesAFailedSolveSaysSoWithoutTheRootPhaseLine) {
  for (int mode : {kModeRefineTripod, kModeAutomatic}) {
    SCOPED_TRACE(mode);
    BatchScene s;
    s.SetShotRange(0, 9);
    for (int i = 0; i < 8; ++i) s.AddTracker(s.cam, 0, 9, 0.1 * i - 0.4, 0.05 * i);
    s.scene.SetInt(mode, A_OBJ, s.cam.row, ObjF::SolverMode);
    EXPECT_EQ(s.Solve(), 0);
    ASSERT_FALSE(s.lines.empty());
    EXPECT_EQ(s.lines.back(), "Scene not solved.");
    EXPECT_EQ(s.Count("No root phases"), 0);
    EXPECT_EQ(s.Count("Performing stage"), 0);
    EXPECT_EQ(s.scene.solveStop, 0);
  }
}

// A camera without any usable tracker is left out of the solve with its
// message; with nothing left to solve the scene is not "solved".
TEST(SolveScene, ACameraWithoutUsableTrackersLeavesTheSceneUnsolved) {
  BatchScene s;
  s.SetShotRange(0, 9);
  s.scene.SetInt(kModeAutomatic, A_OBJ, s.cam.row, ObjF::SolverMode);
  EXPECT_EQ(s.Solve(), 0);
  ASSERT_FALSE(s.lines.empty());
  EXPECT_EQ(s.lines.back(), "Scene not solved.");
  EXPECT_EQ(s.Count("No usable trackers"), 1);
  EXPECT_EQ(s.Count("Solved the scene"), 0);
}

TEST(SolveScene, RefineReturnsAPerturbedCameraAndItsPointsToTheTruth) {
  UsePool pool(0);
  std::vector<std::string> firstLines;
  std::vector<double> firstValues;
  for (int run = 0; run < 2; ++run) {
    BatchScene s;
    const Truth t = MakeRefineCamera(s, s.cam, 0);
    ProjectTracks(s);
    Perturb(s, s.cam, t);
    s.lines.clear();
    ASSERT_EQ(s.Solve(), 1);
    EXPECT_EQ(s.lines.back(), "Solved the scene.");
    EXPECT_EQ(s.Count("Performing stage"), 0);  // one camera, one stage
    EXPECT_EQ(s.Count("No root phases"), 0);

    std::vector<double> values;
    for (int f = 0; f < kFrames; ++f) {
      HexKey k{};
      ASSERT_NE(s.scene.GetObjPathKey(s.cam, f, &k, kPathSolved), 0) << "frame " << f;
      const double d = std::hypot(k.x - t.path[f].x, k.y - t.path[f].y, k.z - t.path[f].z);
      EXPECT_LT(d, 0.01) << "frame " << f;
      values.insert(values.end(), {k.x, k.y, k.z, k.tilt, k.pan, k.roll});
    }
    for (size_t i = 0; i < t.points.size(); ++i) {
      Vector p;
      s.scene.Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t.trackers[i], TrkF::SolvedPos);
      const Vector& q = t.points[i];
      EXPECT_LT(std::hypot(p.x - q.x, p.y - q.y, p.z - q.z), 0.05) << "point " << i << " " << p.x << "," << p.y << "," << p.z << " vs " << q.x << "," << q.y << "," << q.z << " state " << s.scene.GetInt(A_TRACKER, t.trackers[i], TrkF::SolveState);
      values.insert(values.end(), {p.x, p.y, p.z});
    }
    const std::vector<std::string> text = RunInvariant(s.lines);
    if (run == 0) {
      firstLines = text;
      firstValues = values;
    } else {
      EXPECT_EQ(text, firstLines);
      EXPECT_EQ(values, firstValues);
    }
  }
}

// A flex on the refined camera is solved after it: the driver says how many
// flexes it solves and each one's error, and the flex gets its solved
// points. Its curve is the exact image of a segment between two of the
// points.
TEST(SolveScene, FlexesAreSolvedAfterTheCamerasAndTheirErrorsLogged) {
  UsePool pool(0);
  BatchScene s;
  QilI& q = s.scene;
  const Truth t = MakeRefineCamera(s, s.cam, 0);
  const Vector a = t.points[0], b = t.points[1];
  const auto along = [&](double u) { return Vector{a.x + u * (b.x - a.x), a.y + u * (b.y - a.y), a.z + u * (b.z - a.z)}; };
  const int flex = q.NewFlex();
  q.SetSeedPoint(flex, 0, along(0.2));
  q.SetSeedPoint(flex, 1, along(0.8));
  q.SetInt(8, A_FLEX, flex, FlexF::PointCount);
  const int curve = q.NewCurve(flex);
  q.SetInt(s.cam.row, A_CURVE, curve, CurveF::Object);
  const double aspect = q.GetDouble(A_SHOT, ShotOf(s, s.cam), ShotF::ImageAspect);
  const double focal = 1 / std::tan(0.5);
  for (int k = 0; k < 2; ++k) q.InsertCurvePoint(curve, 0, 2);
  for (int f = 0; f < kFrames; ++f) {
    OldTransformKey pose{};
    q.GetObjPose(s.cam, f, &pose, kPathSolved);
    Transform inv;
    XformInvert(&inv, &pose.xform);
    for (int k = 0; k < 2; ++k) {
      const Vector p = k ? b : a;
      const double* m = inv.m;
      const double x = p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], y = p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
                   w = -(p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]);
      q.SetCurvePoint(curve, k, f, focal * x / w, -focal * aspect * y / w, false);
    }
  }
  ProjectTracks(s);
  Perturb(s, s.cam, t);
  s.lines.clear();
  ASSERT_EQ(s.Solve(), 1);
  EXPECT_EQ(s.Count("Solving 1 flexes."), 1);
  char line[64];
  snprintf(line, sizeof line, "Flex1: RMS error of %.3lf hpix", q.GetDouble(A_FLEX, flex, FlexF::Error));
  EXPECT_EQ(s.Count(line), 1);
  EXPECT_GT(q.GetDouble(A_FLEX, flex, FlexF::Error), 0);
  EXPECT_LT(q.GetDouble(A_FLEX, flex, FlexF::Error), 1);
  EXPECT_EQ(q.GetSafeCount(A_FLEX, flex, FlexF::SolvedPoints), 8);
}

// A camera in Refine built from a generated dolly problem (1920 x 1080, no
// frame source): the true path and points as its solution, the generator's
// noisy, gappy markers as its tracks (normalised to -1..1 across the width
// and the height), four points held at the truth to fix the placement.
struct SynthRefine {
  SynthProblem synth;
  std::vector<int> trackers;  // per generated point
  std::vector<int> markers;   // per generated point: how many frames see it
  std::vector<bool> held;
};

SynthRefine MakeSynthRefineCamera(CrankScene& s, uint32_t seed) {
  SynthOptions o;
  o.path = SynthPath::kDolly;
  o.frames = 30;
  o.points = 60;
  o.k1 = o.k2 = 0;  // the camera's lens is the plain pinhole here
  o.seed = seed;
  SynthRefine r;
  r.synth = MakeSynthProblem(o);
  const BundleProblem& t = r.synth.truth;
  QilI& q = s.scene;
  const int shot = ShotOf(s, s.cam);
  s.SetShotRange(0, o.frames - 1);
  q.SetDouble(static_cast<double>(o.width) / o.height, A_SHOT, shot, ShotF::ImageAspect);
  q.SetInt(kModeRefine, A_OBJ, s.cam.row, ObjF::SolverMode);
  q.SetInt(0, A_OBJ, s.cam.row, ObjF::LensMode);
  q.SetDouble(20, A_OBJ, s.cam.row, ObjF::WorldSize);
  r.markers.assign(t.points.size(), 0);
  for (const BundleProblem::Marker& m : r.synth.problem.markers) r.markers[m.track]++;
  // Held points seen all along fix the placement; unseen ones would leave
  // it free.
  r.held.assign(t.points.size(), false);
  for (size_t i = 0, n = 0; i < t.points.size() && n < kHeldPoints; ++i)
    if (r.markers[i] == o.frames) r.held[i] = true, ++n;
  const double fov = 2 * std::atan(o.width / (2 * t.focal));
  for (const BundleProblem::Camera& c : t.cameras) {
    // Our camera looks along -z with y up: its rotation is diag(1, -1, -1)·R
    // and its centre -Rᵀ·t.
    double rot[9], ang[3];
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) rot[i * 3 + k] = c.R[i * 3 + k] * (i == 0 ? 1 : -1);
    AnglesFromRotation(ang, rot, 0);
    HexKey k{0, 0, 0, ang[0], ang[1], ang[2], 2, 0};
    k.x = -(c.R[0] * c.t[0] + c.R[3] * c.t[1] + c.R[6] * c.t[2]);
    k.y = -(c.R[1] * c.t[0] + c.R[4] * c.t[1] + c.R[7] * c.t[2]);
    k.z = -(c.R[2] * c.t[0] + c.R[5] * c.t[1] + c.R[8] * c.t[2]);
    q.SetObjPathKey(s.cam, c.image, &k, kPathSolved);
    q.SetObjSeedFOV(s.cam, c.image, 2, fov);
    q.SetObjSolvedFOV(s.cam, c.image, 2, fov);
  }
  for (size_t i = 0; i < t.points.size(); ++i) {
    const Vector p{t.points[i].X[0], t.points[i].X[1], t.points[i].X[2]};
    const int row = s.AddTracker(s.cam, 0, o.frames - 1);
    const TrackerHist none{0, 0, 0, 0};
    for (int f = 0; f < o.frames; ++f) q.Set(DT_TRACKERHIST, &none, sizeof none, A_TRACKER, row, TrkF::Track, f);
    q.SetInt(1, A_TRACKER, row, TrkF::SolveState);
    q.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, row, TrkF::SolvedPos);
    if (r.held[i]) {
      q.SetInt(7, A_TRACKER, row, TrkF::AxisLocks);
      q.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, row, TrkF::LockPos);
    }
    r.trackers.push_back(row);
  }
  for (const BundleProblem::Marker& m : r.synth.problem.markers) {
    const TrackerHist e{4, static_cast<float>(2 * m.x / o.width - 1), static_cast<float>(2 * m.y / o.height - 1), 1};
    q.Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, r.trackers[m.track], TrkF::Track, m.image);
  }
  return r;
}

// The generated problem end to end: a perturbed path and points come back
// to the truth within what the half-pixel noise allows, every frame solved,
// and two runs without a pool give the same text and the same values.
TEST(SolveScene, RefineOfAGeneratedProblemComesBackToTheTruth) {
  UsePool pool(0);
  std::vector<std::string> firstLines;
  std::vector<double> firstValues;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    BatchScene s;
    const SynthRefine r = MakeSynthRefineCamera(s, 7);
    const BundleProblem& t = r.synth.truth;
    for (size_t j = 0; j < t.cameras.size(); ++j) {
      HexKey k{};
      ASSERT_NE(s.scene.GetObjPathKey(s.cam, static_cast<int>(j), &k, kPathSolved), 0);
      k.x += 0.05 * std::sin(j + 1.0);
      k.z -= 0.04;
      k.pan += 0.004;
      k.tilt -= 0.003;
      s.scene.SetObjPathKey(s.cam, static_cast<int>(j), &k, kPathSolved);
    }
    for (size_t i = 0; i < r.trackers.size(); ++i) {
      if (r.held[i]) continue;
      Vector p;
      s.scene.Get(DT_VECTOR, &p, sizeof p, A_TRACKER, r.trackers[i], TrkF::SolvedPos);
      p.x += 0.1 * std::sin(3.0 * i);
      p.z += 0.2 * std::cos(1.3 * i);
      s.scene.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, r.trackers[i], TrkF::SolvedPos);
    }
    s.lines.clear();
    ASSERT_EQ(s.Solve(), 1);
    EXPECT_EQ(s.lines.back(), "Solved the scene.");

    std::vector<double> values;
    double worstCentre = 0;
    for (const BundleProblem::Camera& c : t.cameras) {
      HexKey k{};
      ASSERT_NE(s.scene.GetObjPathKey(s.cam, c.image, &k, kPathSolved), 0) << "frame " << c.image;
      const double C[3] = {-(c.R[0] * c.t[0] + c.R[3] * c.t[1] + c.R[6] * c.t[2]),
                           -(c.R[1] * c.t[0] + c.R[4] * c.t[1] + c.R[7] * c.t[2]),
                           -(c.R[2] * c.t[0] + c.R[5] * c.t[1] + c.R[8] * c.t[2])};
      worstCentre = std::max(worstCentre, std::hypot(k.x - C[0], k.y - C[1], k.z - C[2]));
      values.insert(values.end(), {k.x, k.y, k.z, k.tilt, k.pan, k.roll});
    }
    // Half a pixel at 1,500 pixels' focal over a 4-unit dolly: centres to a
    // few hundredths.
    EXPECT_LT(worstCentre, 0.03);
    // Every point seen on two frames or more is solved; unseen ones cannot be.
    for (size_t i = 0; i < r.trackers.size(); ++i) {
      const bool solved = s.scene.GetInt(A_TRACKER, r.trackers[i], TrkF::SolveState) == 1;
      EXPECT_EQ(solved, r.markers[i] >= 2) << "point " << i;
      if (!solved) continue;
      Vector p;
      s.scene.Get(DT_VECTOR, &p, sizeof p, A_TRACKER, r.trackers[i], TrkF::SolvedPos);
      const double* X = t.points[i].X;
      // Half a percent of the depth across, and four times the depth's
      // standard error along it: z²·σ / (f·b)·√(12 / n) for n views spread
      // over a baseline b (the dolly moves 4 units over the shot), so a
      // short track knows its depth less well.
      const int n = r.markers[i];
      const double baseline = 4.0 * std::max(n - 1, 1) / (t.cameras.size() - 1);
      const double sigma = X[2] * X[2] * 0.5 / (t.focal * baseline) * std::sqrt(12.0 / n);
      const double tolerance = 0.005 * X[2] + 4 * sigma;
      EXPECT_LT(std::hypot(p.x - X[0], p.y - X[1], p.z - X[2]), tolerance) << "point " << i;
      values.insert(values.end(), {p.x, p.y, p.z});
    }
    const std::vector<std::string> text = RunInvariant(s.lines);
    if (run == 0) {
      firstLines = text;
      firstValues = values;
    } else {
      EXPECT_EQ(text, firstLines);
      EXPECT_EQ(values, firstValues);
    }
  }
}

// A tracker that kept its solved position but is now seen on one frame only
// has nothing to fix its depth: the refine leaves it out (as unsolved)
// instead of handing the bundle a singular system, and solves the rest.
TEST(SolveScene, RefineLeavesOutATrackerSeenOnOneFrame) {
  UsePool pool(0);
  BatchScene s;
  const SynthRefine r = MakeSynthRefineCamera(s, 7);
  const int frames = static_cast<int>(r.synth.truth.cameras.size());
  size_t cut = 0;
  while (cut < r.trackers.size() && (r.held[cut] || r.markers[cut] != frames)) ++cut;
  ASSERT_LT(cut, r.trackers.size());
  const TrackerHist none{0, 0, 0, 0};
  for (int f = 1; f < frames; ++f)
    s.scene.Set(DT_TRACKERHIST, &none, sizeof none, A_TRACKER, r.trackers[cut], TrkF::Track, f);
  s.lines.clear();
  EXPECT_EQ(s.Solve(), 1);
  ASSERT_FALSE(s.lines.empty());
  EXPECT_EQ(s.lines.back(), "Solved the scene.");
  EXPECT_EQ(s.Count("not a crisp solution"), 0);
  EXPECT_EQ(s.Count("Not a crisp solution"), 0);
  for (size_t i = 0; i < r.trackers.size(); ++i) {
    const bool solved = s.scene.GetInt(A_TRACKER, r.trackers[i], TrkF::SolveState) == 1;
    EXPECT_EQ(solved, i != cut && r.markers[i] >= 2) << "point " << i;
  }
}

// Three independent cameras in Refine: one stage each. A stop asked while
// the second stage starts ends the solve after it, and what the first
// stage solved is written back.
TEST(StagedSolve, AStopInTheSecondOfThreeStagesEndsTheSolveAndWritesBack) {
  UsePool pool(0);
  BatchScene s;
  std::vector<ObjRef> cams{s.cam, s.scene.NewCamera(), s.scene.NewCamera()};
  std::vector<Truth> truth;
  for (size_t i = 0; i < cams.size(); ++i) {
    truth.push_back(MakeRefineCamera(s, cams[i], 20.0 * i));
    s.scene.SetInt(1, A_OBJ, cams[i].row, ObjF::IsIndependent);
  }
  ProjectTracks(s);
  for (size_t i = 0; i < cams.size(); ++i) Perturb(s, cams[i], truth[i]);
  s.lines.clear();
  QilI* qi = &s.scene;
  s.scene.outputListener = [&s, qi](const char* line) {
    s.lines.push_back(line);
    if (std::string(line).rfind("Performing stage 2", 0) == 0) qi->solveStop = 2;
  };
  EXPECT_EQ(s.Solve(), 0);
  EXPECT_EQ(s.Count("Performing stage 1"), 1);
  EXPECT_EQ(s.Count("Performing stage 2"), 1);
  EXPECT_EQ(s.Count("Performing stage 3"), 0);
  EXPECT_EQ(s.Count("*** Won't process any additional stages."), 1);
  EXPECT_EQ(s.Count("*** Solving has been stopped early per your request."), 1);
  EXPECT_EQ(s.lines.back(), "Scene not solved.");
  EXPECT_EQ(qi->solveStop, 0);  // cleared when the solve ends
  // The first camera was refined and written back.
  HexKey k{};
  ASSERT_NE(s.scene.GetObjPathKey(cams[0], 3, &k, kPathSolved), 0);
  EXPECT_LT(std::hypot(k.x - truth[0].path[3].x, k.y - truth[0].path[3].y, k.z - truth[0].path[3].z), 0.01);
}

// A moving object on `cam` with `count` trackers, the first linked to
// tracker `linkTo` (-1 none).
ObjRef AddMovingObject(CrankScene& s, ObjRef cam, int mode, int count, int linkTo) {
  const ObjRef o = s.scene.NewObject(1);
  s.scene.SetInt(cam.row, A_OBJ, o.row, ObjF::Host);
  s.scene.SetInt(ShotOf(s, cam), A_OBJ, o.row, ObjF::Shot);
  s.scene.SetInt(mode, A_OBJ, o.row, ObjF::SolverMode);
  for (int i = 0; i < count; ++i) {
    const int t = s.AddTracker(o, 0, kFrames - 1, 0.1 * i - 0.2, 0.07 * i);
    if (i == 0 && linkTo >= 0) s.scene.SetInt(linkTo, A_TRACKER, t, TrkF::Opposite);
  }
  return o;
}

// Each independent camera's stage holds a moving object whose trackers link
// to the other camera: neither stage can go first.
TEST(StagedSolve, StagesThatLinkToEachOtherCannotBeOrderedAndStopTheSolve) {
  BatchScene s;
  const ObjRef camB = s.scene.NewCamera();
  const Truth a = MakeRefineCamera(s, s.cam, 0), b = MakeRefineCamera(s, camB, 20);
  for (ObjRef c : {s.cam, camB}) s.scene.SetInt(1, A_OBJ, c.row, ObjF::IsIndependent);
  AddMovingObject(s, s.cam, kModeRefine, 4, b.trackers[0]);
  AddMovingObject(s, camB, kModeRefine, 4, a.trackers[0]);
  ProjectTracks(s);
  s.lines.clear();
  EXPECT_EQ(s.Solve(), 0);
  EXPECT_EQ(s.Count("*** There's a loop in the Indirectly objects, must stop."), 1);
  EXPECT_EQ(s.Count("Performing stage"), 0);
  EXPECT_EQ(s.Count("Finished solving"), 0);  // nothing ran, nothing was written back
  EXPECT_EQ(s.lines.back(), "Scene not solved.");
  EXPECT_EQ(s.scene.solveStop, 1);
}

// A camera started from its seed path with a refined moving object on it:
// the camera is solved alone first, then refined with the object.
TEST(StagedSolve, ACameraSolvedFromScratchGoesFirstThenIsRefinedWithItsObjects) {
  UsePool pool(0);
  BatchScene s;
  const Truth t = MakeRefineCamera(s, s.cam, 0);
  for (int f = 0; f < kFrames; ++f) s.scene.SetObjPathKey(s.cam, f, &t.path[f], kPathSeed);
  s.scene.SetInt(kModeFromPath, A_OBJ, s.cam.row, ObjF::SolverMode);
  AddMovingObject(s, s.cam, kModeRefine, 4, -1);
  ProjectTracks(s);
  s.lines.clear();
  s.Solve();
  EXPECT_EQ(s.Count("*** Some moving objects are being refined, though their cameras are being "
                    "solved from scratch. That's typically an error."), 1);
  EXPECT_EQ(s.Count("Performing stage 1:  Camera01"), 1);
  const std::string joint = "Performing stage 2:  Camera01 ";
  int jointLines = 0;
  for (const std::string& l : s.lines)
    if (l.rfind(joint, 0) == 0) {
      ++jointLines;
      EXPECT_NE(l.find("--- cameras being refined"), std::string::npos) << l;
    }
  EXPECT_EQ(jointLines, 1);
}

// A phase row of kind 5 with unique id 77, made directly (no phase kind is
// built yet, so the factory cannot make one).
void AddPhaseRow(CrankScene& s) {
  s.scene.NewNodeTab(A_PHASE, 0);
  s.scene.SetInt(5, A_PHASE, 0, PhzF::Kind);
  const int64_t id = 77;
  s.scene.Set(DT_LONG, &id, sizeof id, A_PHASE, 0, PhzF::UniqueId);
  s.scene.SetInt(1, A_PHASE, 0, PhzF::HasBeenRun);
}

TEST(SolveScene, PhasesWithoutARootSolveTheWholeSceneAndSaySo) {
  UsePool pool(0);
  BatchScene s;
  const Truth t = MakeRefineCamera(s, s.cam, 0);
  ProjectTracks(s);
  AddPhaseRow(s);
  const int64_t noSuchRow = 78;
  s.scene.Set(DT_LONG, &noSuchRow, sizeof noSuchRow, A_SCENE, ScnF::CurrentPhase);
  s.lines.clear();
  EXPECT_EQ(s.Solve(), 1);
  ASSERT_FALSE(s.lines.empty());
  EXPECT_EQ(s.lines.front(), "*** No root phases present, solving the whole scene.");
  EXPECT_EQ(s.lines.back(), "*** No root phases present, solved the whole scene.");
  EXPECT_EQ(s.scene.GetInt(A_PHASE, 0, PhzF::HasBeenRun), 1);  // no phase row changes
}

// The root phase's kind cannot be made: nothing runs and nothing is said,
// but its run flag was cleared first.
Phase* MakeNothing(QilScene*, int) { return nullptr; }

TEST(SolveScene, ARootPhaseThatCannotBeMadeFailsWithoutOutput) {
  BatchScene s;
  AddPhaseRow(s);
  SetPhaseMakerForTest(5, MakeNothing);
  const int64_t root = 77;
  s.scene.Set(DT_LONG, &root, sizeof root, A_SCENE, ScnF::CurrentPhase);
  s.lines.clear();
  EXPECT_EQ(s.Solve(), 0);
  SetPhaseMakerForTest(5, nullptr);
  EXPECT_TRUE(s.lines.empty());
  EXPECT_EQ(s.scene.GetInt(A_PHASE, 0, PhzF::HasBeenRun), 0);
}

TEST(SolveScene, TheAutomaticRunLeavesTheInitialSolveAndTheCleanUpAsUndoUnits) {
  BatchScene s;
  s.SetShotRange(0, 9);
  for (int i = 0; i < 8; ++i) s.AddTracker(s.cam, 0, 9, 0.1 * i - 0.4, 0.05 * i);
  s.scene.SetInt(kModeTripod, A_OBJ, s.cam.row, ObjF::SolverMode);
  s.scene.SetInt(1, A_SCENE, ScnF::AutoClean);
  s.scene.SetInt(0, A_SCENE, ScnF::AutoPlace);
  s.scene.mondoDepth--;  // real undo units from here on
  s.scene.Begin(QM_BEGIN_TAG);
  s.scene.solveAutoRun = 1;
  s.Solve();
  s.scene.Accept("3-D solver");
  Str names[3];
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.scene.DescribeUndo(&names[i], i)) << i;
  EXPECT_STREQ(names[0].Text(), "3-D solver");
  EXPECT_STREQ(names[1].Text(), "Clean up trackers");
  EXPECT_STREQ(names[2].Text(), "Initial solve");
  EXPECT_EQ(s.scene.GetInt(A_OBJ, 0, ObjF::SolverMode), kModeRefineTripod);
  EXPECT_EQ(s.Count("Tracker cleanup:"), 1);
  s.scene.mondoDepth++;
}

TEST(Elapsed, TimesAreRoundedToATenthBeforeTheyAreSplit) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "0.0 sec"},
      {59.94, "59.9 sec"},
      {59.96, "1:00.0 min:sec"},
      {75.5, "1:15.5 min:sec"},
      {119.97, "2:00.0 min:sec"},
      {3599.96, "1:00:00.0 hr:min:sec"},
      {3725, "1:02:05.0 hr:min:sec"},
  };
  for (const auto& c : cases) {
    Str out;
    FormatElapsed(c.seconds, &out);
    EXPECT_STREQ(out.Text(), c.text) << c.seconds;
  }
}

TEST(PassThruPhase, WritesGoIntoTheLiveScene) {
  CrankScene s;
  PassThruPhase p(&s.scene);
  EXPECT_EQ(p.WantsSolveStep(8, 0), 1);
  EXPECT_EQ(p.WantsSolveStep(100, 0), 0);
  s.scene.solveAutoRun = 1;
  EXPECT_EQ(p.WantsSolveStep(6, 0), 1);
  const int t = s.AddTracker(s.cam, 0, 3);
  s.scene.SetInt(0x30 | 0x5, A_TRACKER, t, TrkF::AxisLocks);
  p.SetAxisLocks(&t, 0x2);
  EXPECT_EQ(s.scene.GetInt(A_TRACKER, t, TrkF::AxisLocks), 0x32);  // high bits kept
  const Vector v{1, 2, 3};
  p.SetSolvedPos3D(&t, &v, 1);
  EXPECT_EQ(s.scene.GetInt(A_TRACKER, t, TrkF::SolveState), 1);
  p.SetShotStereoParamKey(0, 0, 2.5);
  EXPECT_EQ(s.scene.GetCount(A_SHOT, 0, ShotF::StereoChanFirst), 1);  // one key, at frame 0
  Str d;
  p.GetDescription(&d);
  EXPECT_STREQ(d.Text(), "Access to 'Regular' Scene");
}

}  // namespace
