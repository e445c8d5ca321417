// The individual-tracker solve over the live scene: two solved cameras see
// moving points through linked mode-9 trackers; per-frame positions, the
// synchronisation of a camera whose clock is offset, the reference camera,
// trackers that form no group, and the RMS in hpix.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "phase/passthru.h"
#include "scene/types/fields.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/indysolve.h"
#include "solver/tests/crankscene.h"

namespace {

constexpr int kFrames = 12;
constexpr int kPoints = 5;
constexpr double kRate = 24;
constexpr double kFov = 1.0;

// The moving point i at time T (seconds): a smooth drift.
void Truth(int i, double T, double* X) {
  X[0] = -0.8 + 0.4 * i + 0.6 * T;
  X[1] = 0.3 * std::sin(1.3 * i) - 0.9 * T;
  X[2] = 0.2 * std::cos(2.1 * i) + 0.3 * T;
}

// Camera A at (-1, -10, 0) and B at (1, -10, 0.3), both looking along +y;
// an object in mode 9 on each with one tracker per point, B's linked to A's.
struct MocapScene : CrankScene {
  ObjRef camB, objA, objB;
  std::vector<int> trkA, trkB;
  PassThruPhase phase{&scene};

  MocapScene(int syncA, int syncB, double biasB, double rateB = kRate) {
    camB = scene.NewCamera();
    const double eyes[2][3] = {{-1, -10, 0}, {1, -10, 0.3}};
    const ObjRef cams[2] = {cam, camB};
    for (int k = 0; k < 2; ++k) {
      const int shot = scene.GetInt(A_OBJ, cams[k].row, ObjF::Shot);
      scene.SetInt(0, A_SHOT, shot, ShotF::Start);
      scene.SetInt(kFrames - 1, A_SHOT, shot, ShotF::Stop);
      scene.SetInt(kFrames, A_SHOT, shot, ShotF::FrameCount);
      scene.SetDouble(k == 0 ? kRate : rateB, A_SHOT, shot, ShotF::Rate);
      scene.SetDouble(k == 0 ? 0 : biasB, A_SHOT, shot, ShotF::BiasTime);
      scene.SetInt(k == 0 ? syncA : syncB, A_SHOT, shot, ShotF::SyncCode);
      for (int f = 0; f < kFrames; ++f) {
        const HexKey key{eyes[k][0], eyes[k][1], eyes[k][2], 0, 0, 0, 2, 0};
        scene.SetObjPathKey(cams[k], f, &key, kPathSolved);
        scene.SetObjSolvedFOV(cams[k], f, 2, kFov);
      }
    }
    objA = Mocap(cam);
    objB = Mocap(camB);
    for (int i = 0; i < kPoints; ++i) {
      trkA.push_back(AddTracker(objA, 0, kFrames - 1));
      trkB.push_back(AddTracker(objB, 0, kFrames - 1));
      scene.SetInt(trkA[i], A_TRACKER, trkB[i], TrkF::Opposite);
    }
  }
  ObjRef Mocap(ObjRef host) {
    const ObjRef o = scene.NewObject(1);
    scene.SetInt(host.row, A_OBJ, o.row, ObjF::Host);
    scene.SetInt(scene.GetInt(A_OBJ, host.row, ObjF::Shot), A_OBJ, o.row, ObjF::Shot);
    scene.SetInt(kModeMocap, A_OBJ, o.row, ObjF::SolverMode);
    return o;
  }
  // Tracks of every tracker from the truth at each camera's own clock,
  // plus `jitter` on u of camera B.
  void Project(double jitter = 0) {
    const ObjRef cams[2] = {cam, camB};
    for (int k = 0; k < 2; ++k) {
      const int shot = scene.GetInt(A_OBJ, cams[k].row, ObjF::Shot);
      const double rate = phase.GetShotRate(shot), bias = phase.GetBiasTime(shot);
      const double a = scene.GetDouble(A_SHOT, shot, ShotF::ImageAspect);
      for (int f = 0; f < kFrames; ++f) {
        Transform T;
        ASSERT_TRUE(phase.GetPoseSolvedElseSeed(&cams[k], f, &T, nullptr));
        const CrankXform x = XformOfTransform(T);
        const double fz = 1 / std::tan(kFov / 2);
        for (int i = 0; i < kPoints; ++i) {
          double X[3], d[3], q[3];
          Truth(i, f / rate + bias, X);
          for (int c = 0; c < 3; ++c) d[c] = X[c] - x.pos[c];
          for (int c = 0; c < 3; ++c) q[c] = x.rot[c] * d[0] + x.rot[3 + c] * d[1] + x.rot[6 + c] * d[2];
          ASSERT_LT(q[2], 0);
          const double u = fz * q[0] / -q[2] + (k == 1 ? jitter * ((i + f) % 2 ? 1 : -1) : 0);
          const double v = -fz * a * q[1] / -q[2];
          TrackerHist e{4, static_cast<float>(u), static_cast<float>(v), 1};
          const int row = (k == 0 ? trkA : trkB)[i];
          scene.Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, row, TrkF::Track, f);
        }
      }
    }
  }
  double Solve() {
    Crank crank;
    crank.phase = &phase;
    int stop = 0;
    crank.abortFlag = &stop;
    IndySolve solve;
    solve.Setup(&crank, &phase);
    const double r = solve.Solve(&crank, &stop);
    crank.phase = nullptr;
    return r;
  }
  Vector FramePos(int trk, int f) {
    Vector p;
    phase.GetFramePos3D(&trk, f, &p);
    return p;
  }
  int FrameFlag(int trk, int f) { return phase.GetFramePos3D(&trk, f, nullptr); }
  double Bias(ObjRef c) { return phase.GetBiasTime(scene.GetInt(A_OBJ, c.row, ObjF::Shot)); }
};

// Two Sync Locked cameras with one rate and bias: every frame's position
// is triangulated from the exact frames.
TEST(IndySolve, SyncLockedCamerasUseExactFrames) {
  MocapScene s(0, 0, 0);
  s.Project();
  const double rms = s.Solve();
  EXPECT_GE(rms, 0);
  EXPECT_LT(rms, 1e-3);
  for (int i = 0; i < kPoints; ++i)
    for (int f = 0; f < kFrames; ++f) {
      double X[3];
      Truth(i, f / kRate, X);
      for (int trk : {s.trkA[i], s.trkB[i]}) {
        ASSERT_EQ(s.FrameFlag(trk, f), 2) << i << " " << f;
        const Vector p = s.FramePos(trk, f);
        EXPECT_NEAR(p.x, X[0], 1e-4);
        EXPECT_NEAR(p.y, X[1], 1e-4);
        EXPECT_NEAR(p.z, X[2], 1e-4);
      }
    }
}

// A Crystal Sync camera whose clock runs late is brought back in step, and
// a Loosely Synced one finds its rate too, each from the reference's rate
// and no offset.
TEST(IndySolve, ACameraOutOfStepFindsItsOffsetAndRate) {
  const struct { int sync; double rate, biasFrames; } cases[] = {
      {1, kRate, 0.4}, {1, kRate, -1.5}, {2, 25, 0.3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sync " << c.sync << " rate " << c.rate);
    MocapScene s(0, c.sync, c.biasFrames / c.rate, c.rate);
    s.Project();
    const int shot = s.scene.GetInt(A_OBJ, s.camB.row, ObjF::Shot);
    s.scene.SetDouble(0, A_SHOT, shot, ShotF::BiasTime);
    s.scene.SetDouble(kRate, A_SHOT, shot, ShotF::Rate);
    const double rms = s.Solve();
    EXPECT_NEAR(s.Bias(s.camB) * c.rate, c.biasFrames, 0.02);
    EXPECT_NEAR(s.phase.GetShotRate(shot), c.rate, 0.02);
    EXPECT_LT(rms, 0.2);  // the tracks between frames are read linearly
  }
}

// No Sync Locked camera: the first becomes the reference with bias 0,
// which is written back to its shot.
TEST(IndySolve, WithoutASyncLockedCameraTheFirstIsTheReference) {
  MocapScene s(1, 1, 0);
  s.scene.SetDouble(0.01, A_SHOT, s.scene.GetInt(A_OBJ, s.cam.row, ObjF::Shot), ShotF::BiasTime);
  s.Project();
  s.Solve();
  EXPECT_EQ(s.Bias(s.cam), 0);
}

// A tracker linked to one on an object that is not in mode 9, or on one
// hosted by no camera (a host row past the objects or none), stays alone:
// with no group left nothing is solved or written.
TEST(IndySolve, TrackersThatFormNoGroupAreNotSolved) {
  const struct {
    int mode;
    bool hostPastTheEnd, noHost;
  } cases[] = {{kModeRefine, false, false}, {kModeMocap, true, false}, {kModeMocap, false, true}};
  for (const auto& c : cases) {
    MocapScene s(0, 0, 0);
    s.Project();
    s.scene.SetInt(c.mode, A_OBJ, s.objA.row, ObjF::SolverMode);
    if (c.hostPastTheEnd) s.scene.SetInt(s.scene.GetCount(A_OBJ), A_OBJ, s.objA.row, ObjF::Host);
    if (c.noHost) s.scene.SetInt(-1, A_OBJ, s.objA.row, ObjF::Host);
    EXPECT_EQ(s.Solve(), -1) << c.mode << c.hostPastTheEnd << c.noHost;
    EXPECT_EQ(s.FrameFlag(s.trkB[0], 3), 0);
  }
}

// The RMS it returns is in hpix like each camera's: half the image width a
// unit, so with equal weights its square is the mean of the cameras'.
TEST(IndySolve, TheRmsIsInHpixAsEveryCameraError) {
  MocapScene s(0, 0, 0);
  s.Project(0.002);
  const double rms = s.Solve();
  const ObjRef a = s.cam, b = s.camB;
  const double ra = s.phase.GetRMSError(&a), rb = s.phase.GetRMSError(&b);
  EXPECT_GT(rms, 0.1);
  EXPECT_NEAR(rms * rms, (ra * ra + rb * rb) / 2, 1e-9 * rms * rms);
}

}  // namespace
