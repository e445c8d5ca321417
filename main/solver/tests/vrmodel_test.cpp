// The 360-VR observation model: the ray and its tangents, every block of an
// observation against central differences of its residual, and the
// per-frame RMS in radians.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "solver/bundle.h"
#include "solver/netrms.h"
#include "solver/partials.h"
#include "solver/vrpartials.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/testpools.h"

namespace {

void ToEquirect(const double* c, float* ob) {
  double xy[2];
  VREquirect(c, xy);
  ob[0] = float(xy[0]);
  ob[1] = float(xy[1]);
}

struct VRScene {
  VRScene(int kind, bool far, bool rotOnly) {
    cam = fx.AddCamera(3, 60);
    Crank& c = fx.crank;
    c.lensTracks[0]->isVR = 1;
    c.objTracks[cam]->posScale = c.objTracks[cam]->savedPosScale = 2.5;
    for (int j = 0; j < 3; ++j) {
      const double eye[3] = {0.3 * j, -4 - 0.2 * j, 1.5}, target[3] = {0.1 * j, 0, 1};
      fx.SetWorldPose(cam, j, CrankFixture::LookAt(eye, target));
    }
    int owner = cam;
    if (kind != OBJ_IS_CAM) {
      owner = obj = fx.AddObject(cam, kind);
      for (int j = 0; j < 3; ++j) {
        CrankXform w{};
        const double a[3] = {0.1 + 0.05 * j, 0.2, -0.15};
        RotationFromAngles(w.rot, a, 1);
        w.pos[0] = 0.2 * j;
        w.pos[1] = 1;
        w.pos[2] = 0.8;
        fx.SetWorldPose(obj, j, w);
      }
    }
    CrankObject* ot = c.objTracks[owner];
    ot->rotOnly = rotOnly;
    // Points all round the camera, one behind it and one overhead.
    const double pts[4][3] = {{0.5, 3, 1.2}, {-2, -6, 0.4}, {0.2, -4.5, 5}, {3, -3, 1}};
    for (const double* p : pts) {
      if (far) {
        const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const double d[3] = {p[0] / l * ot->posScale, p[1] / l * ot->posScale, p[2] / l * ot->posScale};
        fx.AddTracker(owner, d, true);
      } else {
        fx.AddTracker(owner, p);
      }
      if (owner != cam) {  // the host camera solved by points of its own
        const double q[3] = {p[0] + 1, p[1] - 2, p[2]};
        fx.AddTracker(cam, q);
      }
    }
    ObserveAll(0.01);
    c.constrain = 1;
    EXPECT_EQ(BuildLayout(&c), 1);
    ot->objWeight = 1.5;
  }
  CrankObject* Observed() { return fx.crank.objTracks[obj >= 0 ? obj : cam]; }
  // Every point seen on every frame, moved off its true direction a little.
  void ObserveAll(double noise) {
    for (CrankObject* ot : fx.crank.objTracks)
    for (int t = 0; t < ot->trk.Count(); ++t)
      for (int j = 0; j < 3; ++j) {
        ObsFrame fr;
        SetupObsFrame(ot, j, &fr);
        double c[3];
        CameraVector(fr, ot->trk[t], c);
        float* ob = ot->trk[t]->obs + 3 * j;
        ToEquirect(c, ob);
        ob[0] += float(noise * ((t + j) % 3 - 1));
        ob[1] -= float(noise * ((t * j) % 3 - 1));
        ob[2] = 1 + 0.25f * float(t % 2);
      }
  }
  int Evaluate(int p, ObsJac* j) {
    ObsFrame fr;
    SetupObsFrame(Observed(), 1, &fr);
    return VRJacobian(&fx.crank, fr, p, j);
  }
  CrankFixture fx;
  int cam = -1, obj = -1;
};

void Turn(double* rot, int axis, double d) {
  const double c = std::cos(d), s = std::sin(d);
  const double rx[9] = {1, 0, 0, 0, c, -s, 0, s, c}, ry[9] = {c, 0, s, 0, 1, 0, -s, 0, c},
               rz[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
  const double* m = axis == 0 ? rx : axis == 1 ? ry : rz;
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      r[i * 3 + k] = m[i * 3] * rot[k] + m[i * 3 + 1] * rot[3 + k] + m[i * 3 + 2] * rot[6 + k];
  std::memcpy(rot, r, sizeof r);
}

TEST(VRModel, RayAndTangents) {
  struct Case {
    double x, y;
    double d[3], t1[3], t2[3];
  } cases[] = {
      {0, 0, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}},      // the image centre
      {0, -1, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},       // the top edge looks up
      {0.5, 0, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}},    // a quarter turn right
      {-1, 0, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},     // the left edge looks back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    double d[3], t1[3], t2[3];
    VRRay(c.x, c.y, d);
    VRTangents(d, t1, t2);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(d[k], c.d[k], 1e-12);
      EXPECT_NEAR(t1[k], c.t1[k], 1e-12);
      EXPECT_NEAR(t2[k], c.t2[k], 1e-12);
    }
  }
  // |d_z| exactly 0.7 takes the other axis: t1 = d x (0, 0, 1) has no z.
  const double d[3] = {0, std::sqrt(1 - 0.49), -0.7};
  double t1[3], t2[3];
  VRTangents(d, t1, t2);
  EXPECT_EQ(t1[2], 0);
  EXPECT_NEAR(t1[0], 1, 1e-12);
}

struct Unknown {
  std::string name;
  int block, col;  // 0 point, 1 pose, 2 host camera
  std::function<void(VRScene&, int p, double)> nudge;
};

std::vector<Unknown> Unknowns(bool host) {
  std::vector<Unknown> u;
  for (int k = 0; k < 3; ++k)
    u.push_back({"point " + std::to_string(k), 0, k, [k](VRScene& s, int p, double d) {
                   s.Observed()->trk[p]->pos[k] += d * s.Observed()->posScale;
                 }});
  for (int b = 1; b <= (host ? 2 : 1); ++b) {
    auto track = [b](VRScene& s) { return b == 2 ? s.fx.crank.objTracks[s.cam] : s.Observed(); };
    for (int k = 0; k < 3; ++k)
      u.push_back({"rotation " + std::to_string(k), b, k,
                   [k, track](VRScene& s, int, double d) { Turn(track(s)->rot + 9, k, d); }});
    for (int k = 0; k < 3; ++k)
      u.push_back({"position " + std::to_string(k), b, 3 + k, [k, track](VRScene& s, int, double d) {
                     track(s)->pos[3 + k] += d * s.Observed()->posScale;
                   }});
  }
  return u;
}

TEST(VRModel, EveryBlockMatchesCentralDifferences) {
  UsePool none(0);
  struct Case {
    const char* name;
    int kind;
    bool far, rotOnly;
  } cases[] = {{"camera", OBJ_IS_CAM, false, false},
               {"far points", OBJ_IS_CAM, true, false},
               {"rotation only", OBJ_IS_CAM, false, true},
               {"object on its camera", OBJ_ON_CAM, false, false},
               {"object in the world", OBJ_IN_WLD, false, false}};
  for (const Case& c : cases) {
    for (const Unknown& u : Unknowns(c.kind == OBJ_IN_WLD)) {
      VRScene s(c.kind, c.far, c.rotOnly);
      const int nJo = c.rotOnly ? 3 : 6;
      if (u.block == 1 && u.col >= nJo) continue;
      for (int p = 0; p < s.Observed()->trk.Count(); ++p) {
        SCOPED_TRACE(std::string(c.name) + ": " + u.name + " point " + std::to_string(p));
        ObsJac j, plus, minus;
        ASSERT_EQ(s.Evaluate(p, &j), 1);
        EXPECT_EQ(j.nJo, nJo);
        EXPECT_EQ(j.nJc, c.kind == OBJ_IN_WLD ? 6 : 0);
        const double* blk = u.block == 0 ? j.Jp : u.block == 1 ? j.Jo : j.Jc;
        const int stride = u.block == 0 ? 3 : 6;
        const double analytic[2] = {blk[u.col], blk[stride + u.col]};
        const double h = 1e-6;
        u.nudge(s, p, h);
        ASSERT_EQ(s.Evaluate(p, &plus), 1);
        u.nudge(s, p, -2 * h);
        ASSERT_EQ(s.Evaluate(p, &minus), 1);
        u.nudge(s, p, h);
        const bool zero = c.far && u.block == 1 && u.col >= 3;  // not the camera centre
        const double scale = zero ? 1e-3 : std::max(std::fabs(analytic[0]), std::fabs(analytic[1]));
        if (zero) {
          EXPECT_EQ(analytic[0], 0);
          EXPECT_EQ(analytic[1], 0);
        } else {
          EXPECT_GT(scale, 1e-6);
        }
        for (int r = 0; r < 2; ++r)
          EXPECT_NEAR(analytic[r], -(plus.r[r] - minus.r[r]) / (2 * h), 1e-6 * scale) << "row " << r;
      }
    }
  }
}

// Weighting by observation and object weight, an exact observation's zero
// residual, and what is left out: weight 0, an inactive point, a frame that
// leaves tracker positions alone.
TEST(VRModel, ResidualsWeightsAndMasks) {
  UsePool none(0);
  VRScene s(OBJ_IS_CAM, false, false);
  s.ObserveAll(0);
  CrankObject* ot = s.Observed();
  ObsJac j;
  ASSERT_EQ(s.Evaluate(0, &j), 1);
  EXPECT_NEAR(j.r[0], 0, 1e-6);
  EXPECT_NEAR(j.r[1], 0, 1e-6);
  s.ObserveAll(0.01);
  ObsJac a, b;
  ASSERT_EQ(s.Evaluate(1, &a), 1);  // weight 1.25 · object weight 1.5
  ot->objWeight = 3;
  ASSERT_EQ(s.Evaluate(1, &b), 1);
  for (int r = 0; r < 2; ++r) EXPECT_NEAR(b.r[r], 2 * a.r[r], 1e-12);
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(b.Jo[k], 2 * a.Jo[k], 1e-12);
  ot->trk[1]->obs[5] = 0;
  EXPECT_EQ(s.Evaluate(1, &b), 0);
  ot->trk[2]->active = 0;
  EXPECT_EQ(s.Evaluate(2, &b), 0);
  EXPECT_EQ(VRPartials(&s.fx.crank, s.cam, 1, 2, nullptr), 0);
  std::vector<int> zw(3, 0);
  zw[1] = 1;
  ot->zwFrm = zw.data();
  ASSERT_EQ(s.Evaluate(0, &b), 1);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(b.Jp[k], 0);
  ot->zwFrm = nullptr;
}

// The frame RMS: every observation moved by δ of longitude on the horizon
// reads sin δ; no observed point reads 0; the object weight does not enter.
TEST(VRModel, FrameRMSInRadians) {
  UsePool none(0);
  VRScene s(OBJ_IS_CAM, false, false);
  s.ObserveAll(0);
  EXPECT_NEAR(VRFrameRMS(&s.fx.crank, s.cam, 1, 1), 0, 1e-6);
  CrankObject* ot = s.Observed();
  // One point on the horizon, straight ahead, moved by delta.
  const double delta = 0.02;
  for (int t = 0; t < ot->trk.Count(); ++t) ot->trk[t]->obs[5] = t == 0 ? 1 : 0;
  ObsFrame fr;
  SetupObsFrame(ot, 1, &fr);
  double c[3];
  CameraVector(fr, ot->trk[0], c);
  float* ob = ot->trk[0]->obs + 3;
  const double l = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  const double phi = std::asin(-c[1] / l), lam = std::atan2(c[0], -c[2]) + delta;
  ob[0] = float(lam / M_PI);
  ob[1] = float(phi / (M_PI / 2));
  double d[3];
  VRRay(ob[0], ob[1], d);
  const double angle = std::acos((d[0] * c[0] + d[1] * c[1] + d[2] * c[2]) / l);
  ot->objWeight = 7;
  EXPECT_NEAR(VRFrameRMS(&s.fx.crank, s.cam, 1, 0), std::sin(angle), 1e-6);
  ot->trk[0]->obs[5] = 0;
  EXPECT_EQ(VRFrameRMS(&s.fx.crank, s.cam, 1, 1), 0);
}

// A 360-VR shot is assembled, not refused; serial and pooled agree.
TEST(VRModel, AssembledIntoTheNormalEquations) {
  std::vector<double> serial;
  for (int threads : {0, 3}) {
    UsePool pool(threads);
    VRScene s(OBJ_IS_CAM, false, false);
    Crank& c = s.fx.crank;
    ZeroNormalEquations(&c);
    if (threads)
      ParPartials(&c);
    else
      SerPartials(&c);
    EXPECT_EQ(s.fx.stop, 0);
    const Matrix& y = c.work->rhsD;
    double sum = 0;
    for (int i = 0; i < y.m * y.n; ++i) sum += std::fabs(y.data[i]);
    EXPECT_GT(sum, 0);
    std::vector<double> v(y.data, y.data + y.m * y.n);
    if (!threads)
      serial = v;
    else
      for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], serial[i], 1e-12) << i;
  }
}

// The pass RMS of a 360-VR shot, on the calling thread and on a pool: one
// point's observations turned off their true rays along the latitude, so
// its rms reads the sine of the angle over π and the object's err that
// angle in pixels of the image width, 2π across.
TEST(VRModel, PassRMSIsAnAngle) {
  for (int threads : {0, 3}) {
    SCOPED_TRACE(threads);
    UsePool pool(threads);
    VRScene s(OBJ_IS_CAM, false, false);
    s.ObserveAll(0);
    CrankObject* ot = s.Observed();
    double sin2 = 0, w2 = 0, allW2 = 0;
    for (int t = 0; t < ot->trk.Count(); ++t)
      for (int j = 0; j < 3; ++j) {
        float* ob = ot->trk[t]->obs + 3 * j;
        allW2 += ob[2] * ob[2];
        if (t != 1) continue;
        ObsFrame fr;
        SetupObsFrame(ot, j, &fr);
        double c[3], d[3];
        CameraVector(fr, ot->trk[t], c);
        ob[1] += 0.01f * float(j + 1);
        VRRay(ob[0], ob[1], d);
        const double l = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        const double cosA = (d[0] * c[0] + d[1] * c[1] + d[2] * c[2]) / l;
        sin2 += ob[2] * ob[2] * (1 - cosA * cosA);
        w2 += ob[2] * ob[2];
      }
    ParNetRMS(&s.fx.crank, 0);
    EXPECT_NEAR(ot->trk[1]->rms, std::sqrt(sin2 / w2) / M_PI, 1e-6);
    EXPECT_NEAR(ot->trk[0]->rms, 0, 1e-6);
    EXPECT_NEAR(ot->err, std::sqrt(sin2 / allW2) * ot->lensTrack->imgWidth / (2 * M_PI), 1e-4);
  }
}

}  // namespace
