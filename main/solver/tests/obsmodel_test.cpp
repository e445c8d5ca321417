// The observation model: every Jacobian column of an observation against
// central differences of its residual, the RMS figures in hpix, the pooled
// and serial assembly, depth-0 observations, constraint and lock terms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "core/matrix.h"
#include "scene/lens/advlens.h"
#include "solver/bundle.h"
#include "solver/bunpoints.h"
#include "solver/cnstrain.h"
#include "solver/estim_pvt.h"
#include "solver/netrms.h"
#include "solver/partialens.h"
#include "solver/partials.h"
#include "solver/solverlenseng.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/testpools.h"

namespace {

struct Options {
  int kind = OBJ_IS_CAM;  // the observed object
  bool angles = false;    // the observed object keeps angles
  bool hostAngles = false;
  int lensMode = 1;  // 1 focal solved, 2 zooming
  double k2 = 0, k3 = 0, k4 = 0, cx = 0, cy = 0, ecc = 1, slope = 1;
  int solve = 0;  // bits of CrankCamera::solveTerm
  int normByFocal = 0;
  bool anam = false;
  bool anamPerFrame = false;  // the distance solved on every frame
  double roll = -1;  // rolling shutter solved with this amount
  bool far = false;
  int nframe = 3;
  int points = 8;
  double posScale = 2.5;
  bool noise = true;
  int model = 1;  // lens model; 2 to 12 take their parameters from adv
  std::vector<double> adv;
  double squeeze = 1;
  int perFrameParam = -1;  // this advanced parameter is solved on every frame
};

// A camera dollying and panning past a field of points, with an optional
// moving object; all observations made by the fixture's pinhole and then
// moved a little, so that every residual is non-zero.
struct Scene {
  explicit Scene(const Options& o) : opt(o) {
    cam = fx.AddCamera(o.nframe, 50);
    Crank& c = fx.crank;
    CrankObject* ct = c.objTracks[cam];
    ct->posScale = ct->savedPosScale = o.posScale;
    for (int j = 0; j < o.nframe; ++j) {
      const double t = 3.0 * j / o.nframe;
      const double eye[3] = {0.3 * t, -8 - 0.2 * t, 1.5};
      const double target[3] = {0.1 * t, 0, 1};
      fx.SetWorldPose(cam, j, CrankFixture::LookAt(eye, target));
    }
    if (o.kind != OBJ_IS_CAM) {
      obj = fx.AddObject(cam, o.kind);
      for (int j = 0; j < o.nframe; ++j) {
        CrankXform w{};
        const double t = 3.0 * j / o.nframe;
        const double a[3] = {0.1 + 0.05 * t, 0.2, -0.15 + 0.02 * t};
        RotationFromAngles(w.rot, a, 1);
        w.pos[0] = 0.2 * t;
        w.pos[1] = 1;
        w.pos[2] = 0.8;
        fx.SetWorldPose(obj, j, w);
      }
    }
    const int owner = obj >= 0 ? obj : cam;
    for (int i = 0; i < o.points; ++i) {
      const double x = -1.5 + 3.0 * (i % 4) / 3, z = 0.3 + 0.9 * (i / 4), y = 0.4 * (i % 3);
      double p[3] = {x * 0.6, y, z};
      if (o.far && i == 0 && owner == cam) {
        const double d[3] = {0.2, 1, 0.15};
        const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; ++k) p[k] = d[k] / l * o.posScale;
        fx.AddTracker(owner, p, true);
        continue;
      }
      fx.AddTracker(owner, p);
      if (owner != cam) {
        const double q[3] = {x, 2 + y, z};
        fx.AddTracker(cam, q);
      }
    }
    fx.ProjectAll();
    for (CrankObject* ot : c.objTracks)
      if (o.noise)
      for (int t = 0; t < ot->trk.Count(); ++t) {
        float* ob = ot->trk[t]->obs;
        for (int j = 0; j < ot->nframe; ++j) {
          ob[3 * j] += 0.003f * float((t + j) % 3 - 1);
          ob[3 * j + 1] -= 0.002f * float((t * j) % 3 - 1);
          if (ob[3 * j + 2] != 0) ob[3 * j + 2] = 1 + 0.25f * float(t % 2);
        }
      }
    CrankCamera* lt = c.lensTracks[0];
    lt->lensMode = o.lensMode;
    CrankCamera::LensBlock& L = lt->lens;
    L.quad = o.k2;
    L.cubic = o.k3;
    L.quartic = o.k4;
    L.centerX = o.cx;
    L.centerY = o.cy;
    L.eccen = o.ecc;
    L.squashSlope = o.slope;
    L.normByFocal = o.normByFocal;
    for (int k = 0; k < 7; ++k) lt->solveTerm[k] = (o.solve >> k) & 1;
    if (o.anam) {
      const int kf[1] = {0};
      const double v[1] = {0.4};
      LensChannel* a = fx.AddLensChannel(cam, kParamAnamorphic,
                                         o.anamPerFrame ? ALPMODE_PERFRAME : ALPMODE_ONE, kf, v, 1);
      if (a->keys) a->keys[0].inUse = 1;
      lt->advChans.SetCount(lt->advChans.Count() - 1);  // the channel is the camera's anamDist
      lt->anamDist = a;
    }
    if (o.roll >= 0) {
      lt->rollOn = 1;
      lt->rollShutter = o.roll;
    }
    if (o.model != 1) {
      lt->lensModel = o.model;
      lt->squeeze = o.squeeze;
      for (int i = 0; i < int(o.adv.size()); ++i) {
        const int kf[1] = {0};
        const int kind = i == o.perFrameParam ? ALPMODE_PERFRAME : ALPMODE_ONE;
        LensChannel* ch = fx.AddLensChannel(cam, i, kind, kf, &o.adv[i], 1);
        ch->keys[0].inUse = 1;
      }
    }
    if (o.angles) UseAngles(c.objTracks[obj >= 0 ? obj : cam]);
    if (o.hostAngles) UseAngles(ct);
    c.constrain = 1;
    EXPECT_EQ(BuildLayout(&c), 1);
  }
  ~Scene() {
    for (CrankCamera* lt : fx.crank.lensTracks) {
      delete lt->pl;
      lt->pl = nullptr;

      if (lt->anamDist) {
        lt->anamDist->Free();
        delete lt->anamDist;
        lt->anamDist = nullptr;
      }
    }
  }

  static void UseAngles(CrankObject* ot) {
    ot->ang = static_cast<double*>(std::calloc(3 * ot->nframe, sizeof(double)));
    ot->angSaved = static_cast<double*>(std::calloc(3 * ot->nframe, sizeof(double)));
    for (int j = 0; j < ot->nframe; ++j) {
      AnglesFromRotation(ot->ang + 3 * j, ot->rot + 9 * j, ot->kind != OBJ_IS_CAM);
      RotationFromAngles(ot->rot + 9 * j, ot->ang + 3 * j, ot->kind);
    }
  }

  // The observed track and its first point seen on frames 0 to 2.
  CrankObject* Observed() { return fx.crank.objTracks[obj >= 0 ? obj : cam]; }
  int Point() {
    CrankObject* ot = Observed();
    for (int p = 0; p < ot->trk.Count(); ++p) {
      const float* ob = ot->trk[p]->obs;
      if (ob[2] != 0 && ob[5] != 0 && ob[8] != 0 && (!opt.far || ot->trk[p]->isFar)) return p;
    }
    ADD_FAILURE() << "no point seen on frames 0 to 2";
    return 0;
  }

  // The blocks of the chosen observation at frame 1 in the present state.
  int Evaluate(ObsJac* j) {
    Crank& c = fx.crank;
    FreePartiaLenses(&c);
    MakePartiaLenses(&c);
    CrankCamera* lt = c.lensTracks[0];
    L.Resize(2, lt->nlCol);
    Q.Resize(2, lt->nPfLens);
    j->L = &L;
    j->Q = &Q;
    ObsFrame fr;
    EstimLens lens;
    SetupObsFrame(Observed(), 1, &fr, &lens);
    return ObsJacobian(&c, fr, Point(), j);
  }

  Options opt;
  CrankFixture fx;
  int cam = -1, obj = -1;
  Matrix L, Q;
};

// One unknown: how to move it by d, and its column among the blocks.
struct Unknown {
  std::string name;
  std::function<void(Scene&, double)> nudge;
  std::function<void(const ObsJac&, const Scene&, double*)> column;
  bool zero = false;  // the prediction does not depend on it
  // A column that moves the prediction very little is compared to 1e-6 of
  // this (the differences' rounding is about 1e-11).
  double floor = 0;
};

void Turn(double* rot, int axis, double d) {
  double r[9];
  const double c = std::cos(d), s = std::sin(d);
  const double rx[9] = {1, 0, 0, 0, c, -s, 0, s, c}, ry[9] = {c, 0, s, 0, 1, 0, -s, 0, c},
               rz[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
  const double* m = axis == 0 ? rx : axis == 1 ? ry : rz;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      r[i * 3 + k] = m[i * 3] * rot[k] + m[i * 3 + 1] * rot[3 + k] + m[i * 3 + 2] * rot[6 + k];
  std::memcpy(rot, r, sizeof r);
}

const double* Block(const ObsJac& j, int which, int* stride) {  // 0 Jp, 1 Jo, 2 Jc
  *stride = which == 0 ? 3 : 6;
  return which == 0 ? j.Jp : which == 1 ? j.Jo : j.Jc;
}

Unknown BlockColumn(std::string name, int which, int col, std::function<void(Scene&, double)> n) {
  Unknown u;
  u.name = std::move(name);
  u.nudge = std::move(n);
  u.column = [which, col](const ObsJac& j, const Scene&, double* out) {
    int stride;
    const double* b = Block(j, which, &stride);
    out[0] = b[col];
    out[1] = b[stride + col];
  };
  return u;
}

Unknown LensColumn(std::string name, int CrankCamera::*col, std::function<void(Scene&, double)> n,
                   int offset = 0) {
  Unknown u;
  u.name = std::move(name);
  u.nudge = std::move(n);
  u.column = [col, offset](const ObsJac& j, const Scene& s, double* out) {
    const CrankCamera* lt = s.fx.crank.lensTracks[0];
    const int c = lt->*col + offset;
    out[0] = j.L->At(0, c);
    out[1] = j.L->At(1, c);
  };
  return u;
}

CrankCamera* Lens(Scene& s) { return s.fx.crank.lensTracks[0]; }
CrankTracker* Pt(Scene& s) { return s.Observed()->trk[s.Point()]; }

std::vector<Unknown> PointUnknowns() {
  std::vector<Unknown> u;
  for (int k = 0; k < 3; ++k)
    u.push_back(BlockColumn("point " + std::to_string(k), 0, k, [k](Scene& s, double d) {
      Pt(s)->pos[k] += d * s.Observed()->posScale;
    }));
  return u;
}

// The rotation and position unknowns of frame 1 of `ot` in block `which`.
std::vector<Unknown> PoseUnknowns(int which, bool host) {
  std::vector<Unknown> u;
  auto track = [host](Scene& s) {
    return host ? s.fx.crank.objTracks[s.cam] : s.Observed();
  };
  for (int k = 0; k < 3; ++k)
    u.push_back(BlockColumn("rotation " + std::to_string(k), which, k, [k, track](Scene& s,
                                                                                  double d) {
      CrankObject* ot = track(s);
      if (ot->ang) {
        ot->ang[3 + k] += d;
        RotationFromAngles(ot->rot + 9, ot->ang + 3, ot->kind);
      } else {
        Turn(ot->rot + 9, k, d);
      }
    }));
  for (int k = 0; k < 3; ++k)
    u.push_back(BlockColumn("position " + std::to_string(k), which, 3 + k,
                            [k, track](Scene& s, double d) {
                              CrankObject* ot = track(s);
                              ot->pos[3 + k] += d * s.Observed()->posScale;
                            }));
  return u;
}

Unknown FocalUnknown() {
  return LensColumn("focal", &CrankCamera::focalCol,
                    [](Scene& s, double d) { Lens(s)->focal += d; });
}

Unknown ZoomUnknown() {
  return {"zoom", [](Scene& s, double d) { Lens(s)->zoom[1] += d; },
          [](const ObsJac& j, const Scene&, double* out) {
            EXPECT_TRUE(j.hasZ);
            out[0] = j.z[0];
            out[1] = j.z[1];
          }};
}

std::vector<Unknown> Coefficients() {
  auto coef = [](const char* name, int CrankCamera::*col, double CrankCamera::LensBlock::*field,
                 int offset = 0) {
    return LensColumn(
        name, col, [field](Scene& s, double d) { Lens(s)->lens.*field += d; }, offset);
  };
  using LB = CrankCamera::LensBlock;
  return {coef("quadratic", &CrankCamera::quadCol, &LB::quad),
          coef("cubic", &CrankCamera::cubicCol, &LB::cubic),
          coef("quartic", &CrankCamera::quartCol, &LB::quartic),
          coef("centre x", &CrankCamera::centerCol, &LB::centerX),
          coef("centre y", &CrankCamera::centerCol, &LB::centerY, 1),
          coef("eccentricity", &CrankCamera::eccCol, &LB::eccen),
          coef("squash slope", &CrankCamera::squashCol, &LB::squashSlope),
          coef("squash focal", &CrankCamera::squashFocalCol, &LB::squashFocal),
          FocalUnknown()};
}

struct JacCase {
  const char* name;
  Options opt;
  std::function<std::vector<Unknown>()> unknowns;
};

Options With(std::function<void(Options&)> f) {
  Options o;
  f(o);
  return o;
}

std::vector<Unknown> Join(std::vector<std::vector<Unknown>> parts) {
  std::vector<Unknown> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const Options kFullLens = With([](Options& o) {
  o.k2 = 0.05;
  o.k3 = -0.02;
  o.k4 = 0.01;
  o.cx = 0.01;
  o.cy = -0.02;
  o.ecc = 1.1;
  o.slope = 0.8;
  o.solve = 0x7f;
});

// Every case's columns against central differences of its weighted residual.
template <typename Cases>
void ExpectColumnsMatch(const Cases& cases) {
  for (const JacCase& c : cases) {
    for (const Unknown& u : c.unknowns()) {
      SCOPED_TRACE(std::string(c.name) + ": " + u.name);
      Scene s(c.opt);
      ObsJac j;
      ASSERT_EQ(s.Evaluate(&j), 1);
      double analytic[2];
      u.column(j, s, analytic);
      const double h = 1e-5;
      u.nudge(s, h);
      ObsJac plus;
      ASSERT_EQ(s.Evaluate(&plus), 1);
      u.nudge(s, -2 * h);
      ObsJac minus;
      ASSERT_EQ(s.Evaluate(&minus), 1);
      u.nudge(s, h);
      double scale = std::max(std::fabs(analytic[0]), std::fabs(analytic[1]));
      if (u.zero) {
        EXPECT_EQ(scale, 0);
        scale = 1e-3;
      } else if (u.floor > 0) {
        EXPECT_GT(scale, 0);
        scale = std::max(scale, u.floor);
      } else {
        EXPECT_GT(scale, 1e-6);  // every other case moves the prediction
      }
      for (int r = 0; r < 2; ++r) {
        // J is the derivative of the prediction: the residual moves against it.
        const double numeric = -(plus.r[r] - minus.r[r]) / (2 * h);
        EXPECT_NEAR(analytic[r], numeric, 1e-6 * scale) << "row " << r;
      }
    }
  }
}

TEST(ObsJacobian, EveryColumnMatchesCentralDifferences) {
  UsePool none(0);
  const JacCase cases[] = {
      {"camera", Options(), [] { return Join({PointUnknowns(), PoseUnknowns(1, false)}); }},
      {"camera with angles", With([](Options& o) { o.angles = true; }),
       [] { return PoseUnknowns(1, false); }},
      {"far point", With([](Options& o) { o.far = true; }),
       [] {
         std::vector<Unknown> u = Join({PointUnknowns(), PoseUnknowns(1, false)});
         for (int k = 3; k < 6; ++k) u[3 + k].zero = true;  // not the camera centre
         return u;
       }},
      {"object on its camera", With([](Options& o) { o.kind = OBJ_ON_CAM; }),
       [] { return Join({PointUnknowns(), PoseUnknowns(1, false)}); }},
      {"object in the world", With([](Options& o) { o.kind = OBJ_IN_WLD; }),
       [] { return Join({PointUnknowns(), PoseUnknowns(1, false), PoseUnknowns(2, true)}); }},
      {"object in the world with angles", With([](Options& o) {
         o.kind = OBJ_IN_WLD;
         o.angles = o.hostAngles = true;
       }),
       [] { return Join({PoseUnknowns(1, false), PoseUnknowns(2, true)}); }},
      {"zoom", With([](Options& o) { o.lensMode = 2; }),
       [] { return std::vector<Unknown>{ZoomUnknown()}; }},
      {"focal", Options(), [] { return std::vector<Unknown>{FocalUnknown()}; }},
      {"full lens", kFullLens, [] { return Join({Coefficients(), PointUnknowns()}); }},
      {"full lens, squared radius over the focal", With([](Options& o) {
         o = kFullLens;
         o.normByFocal = 1;
       }),
       [] { return Join({Coefficients(), PointUnknowns()}); }},
      {"full lens zooming, squared radius over the focal", With([](Options& o) {
         o = kFullLens;
         o.normByFocal = 1;
         o.lensMode = 2;
       }),
       [] { return std::vector<Unknown>{ZoomUnknown()}; }},
      {"quadratic lens, squared radius over the focal", With([](Options& o) {
         o.k2 = 0.08;
         o.solve = 1 | 8;
         o.normByFocal = 1;
       }),
       [] { return std::vector<Unknown>{Coefficients()[0], Coefficients()[3], FocalUnknown()}; }},
      {"anamorphic distance", With([](Options& o) { o.anam = true; }),
       [] {
         return std::vector<Unknown>{{"distance",
                                      [](Scene& s, double d) { Lens(s)->anamDist->keys[0].value += d; },
                                      [](const ObsJac& j, const Scene& s, double* out) {
                                        const int c = s.fx.crank.lensTracks[0]->anamDist->keys[0].col;
                                        out[0] = j.L->At(0, c);
                                        out[1] = j.L->At(1, c);
                                      }}};
       }},
      {"anamorphic distance per frame", With([](Options& o) { o.anam = o.anamPerFrame = true; }),
       [] {
         Unknown u;
         u.name = "distance at the frame";
         u.nudge = [](Scene& s, double d) { Lens(s)->anamDist->perFrame[1].value += d; };
         u.column = [](const ObsJac& j, const Scene& s, double* out) {
           const int c = s.fx.crank.lensTracks[0]->anamDist->pfCol;
           out[0] = j.Q->At(0, c);
           out[1] = j.Q->At(1, c);
         };
         return std::vector<Unknown>{u};
       }},
      {"rolling shutter", With([](Options& o) { o.roll = 0.3; }),
       [] {
         return std::vector<Unknown>{LensColumn("amount", &CrankCamera::rsCol, [](Scene& s, double d) {
           Lens(s)->rollShutter += d;
         })};
       }},
      {"rolling shutter at zero", With([](Options& o) { o.roll = 0; }),
       [] {
         return std::vector<Unknown>{LensColumn("amount", &CrankCamera::rsCol, [](Scene& s, double d) {
           Lens(s)->rollShutter += d;
         })};
       }},
  };
  ExpectColumnsMatch(cases);
}

// The anamorphic models' coefficients, then centre, HSCL, VSCL and ROT.
std::vector<double> Anamorphic(int coefficients) {
  std::vector<double> p(coefficients);
  for (int i = 0; i < coefficients; ++i) p[i] = 0.02 / (1 + i % 9) * (i % 2 ? -1 : 1);
  p.insert(p.end(), {0.01, -0.015, 1.02, 0.98, 0.03});
  return p;
}

// Each model's parameters, moderately away from neutral.
std::vector<double> AdvParams(int model) {
  switch (model) {
    case 2:
    case 6:
      return {0.03, 0.004, -0.003, 0.01, 0.002, -0.001, 0.01, -0.02};
    case 4:
      return {0.04, -0.01, 0.005, 1.1, 1.05, 0.01, -0.01};
    case 3:
    case 7:
      return Anamorphic(18);
    case 5:
    case 8:
      return Anamorphic(9);
    default:  // fisheyes
      return {0.02, -0.004, 0.001, 0, 1.1, 0.9, 0.01, -0.01};
  }
}

Options AdvLens(int model, int lensMode = 1, int perFrame = -1) {
  Options o;
  o.model = model;
  o.adv = AdvParams(model);
  o.squeeze = model == 3 || model == 7 ? 1.2 : 1;
  o.lensMode = lensMode;
  o.perFrameParam = perFrame;
  return o;
}

// The columns of every parameter of the model (keyed, or the frame's own).
std::vector<Unknown> AdvUnknowns(const Options& o) {
  std::vector<Unknown> u;
  for (int i = 0; i < int(o.adv.size()); ++i) {
    Unknown x;
    x.name = "parameter " + std::to_string(i);
    const bool perFrame = i == o.perFrameParam;
    x.nudge = [i, perFrame](Scene& s, double d) {
      LensChannel* ch = Lens(s)->advChans[i];
      (perFrame ? ch->perFrame[1].value : ch->keys[0].value) += d;
    };
    x.column = [i, perFrame](const ObsJac& j, const Scene& s, double* out) {
      const LensChannel* ch = s.fx.crank.lensTracks[0]->advChans[i];
      const Matrix& m = perFrame ? *j.Q : *j.L;
      const int c = perFrame ? ch->pfCol : ch->keys[0].col;
      out[0] = m.At(0, c);
      out[1] = m.At(1, c);
    };
    if (o.model >= 9) {
      // The test's rays are within about 30° of the axis, where the
      // fisheyes' C6 and C8 (φ⁷ and φ⁹) hardly move a point; AngFac takes
      // part in the stereographic and equisolid projections only.
      if (i == 2 || i == 3) x.floor = 2e-5;
      if (i == 5 && (o.model == 10 || o.model == 12)) x.zero = true;
    }
    u.push_back(x);
  }
  return u;
}

// The advanced models through the lens engine: the parameters, focal, zoom,
// point and pose columns against central differences; the fisheyes map the
// ray's angle, so the focal factor moves nothing.
TEST(ObsJacobian, AdvancedLensColumnsMatchCentralDifferences) {
  UsePool none(0);
  std::vector<JacCase> cases;
  for (int model : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
    const Options o = AdvLens(model);
    const bool fisheye = model >= 9;
    cases.push_back({AdvLensTypeName(model), o, [o, fisheye] {
                       Unknown focal = FocalUnknown();
                       focal.zero = fisheye;
                       return Join({AdvUnknowns(o), {focal}, PointUnknowns(),
                                    PoseUnknowns(1, false)});
                     }});
    const Options z = AdvLens(model, 2);
    cases.push_back({"zooming", z, [fisheye] {
                       Unknown zoom = ZoomUnknown();
                       zoom.zero = fisheye;
                       return std::vector<Unknown>{zoom};
                     }});
  }
  const Options pf = AdvLens(2, 1, 0);
  cases.push_back({"a parameter solved on every frame", pf, [pf] { return AdvUnknowns(pf); }});
  ExpectColumnsMatch(cases);
}


// A pixel is 2/width of the normalised width and 2/height of the height:
// an error of (dx, dy) pixels on every observation reads |(dx, dy)| hpix.
TEST(NetRMS, PixelErrorsReadInHpix) {
  UsePool none(0);
  const struct {
    double dx, dy, hpix;
  } cases[] = {{1, 0, 1}, {0, 1, 1}, {3, 4, 5}, {0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    Scene s(With([](Options& o) { o.noise = false; }));
    CrankObject* ot = s.Observed();
    for (int t = 0; t < ot->trk.Count(); ++t)
      for (int j = 0; j < ot->nframe; ++j) {
        float* ob = ot->trk[t]->obs + 3 * j;
        ob[0] += float(2 * c.dx / 1920);
        ob[1] += float(2 * c.dy / 1080);
      }
    std::vector<double> wsum;
    for (int withCns = 0; withCns < 2; ++withCns) {
      ParNetRMS(&s.fx.crank, withCns);
      EXPECT_NEAR(ot->err, c.hpix, 5e-4);
      for (int t = 0; t < ot->trk.Count(); ++t) {
        const CrankTracker* pt = ot->trk[t];
        if (pt->wsum > 0) {
          EXPECT_NEAR(pt->rms * 960, c.hpix, 5e-4);
        }
        // The object weight cancels in the ratios and squares into wsum.
        if (withCns == 0)
          wsum.push_back(pt->wsum);
        else
          EXPECT_NEAR(pt->wsum, wsum[t] * ot->objWeight * ot->objWeight, 1e-12 * (1 + pt->wsum));
      }
    }
    EXPECT_NE(ot->objWeight, 1);
    EXPECT_EQ(s.fx.crank.lensTracks[0]->pl, nullptr);  // made and deleted per call
  }
}

// The pooled passes against the serial ones on a world-held object with a
// full lens, and with an advanced lens one of whose parameters is solved on
// every frame: per-block matrices, matD, rhsD and the RMS figures agree to
// 1e-12, and matD's L x points part is exactly the transposed points x L.
TEST(ObsAssembly, PoolAgreesWithSerialAndMatDIsSymmetric) {
  Options advanced = AdvLens(7, 2, 1);
  for (Options o : {kFullLens, advanced}) {
  SCOPED_TRACE(o.model);
  o.kind = OBJ_IN_WLD;
  o.nframe = 40;
  o.points = 24;
  Scene* serial;
  Scene* pooled;
  {
    UsePool p(0);
    serial = new Scene(o);
  }
  UsePool p(4);
  pooled = new Scene(o);
  ASSERT_EQ(serial->fx.crank.work->workThreads, 0);
  ASSERT_GT(pooled->fx.crank.work->workThreads, 1);
  for (Scene* s : {serial, pooled}) {
    MakePartiaLenses(&s->fx.crank);
    ZeroNormalEquations(&s->fx.crank);
  }
  SerPartials(&serial->fx.crank);
  ParPartials(&pooled->fx.crank);
  CrankWork& a = *serial->fx.crank.work;
  CrankWork& b = *pooled->fx.crank.work;
  ASSERT_GT(a.tLcol, 0);
  ASSERT_EQ(a.tBcol, b.tBcol);
  auto same = [](const Matrix& x, const Matrix& y, const char* what) {
    ASSERT_EQ(x.m * x.n, y.m * y.n) << what;
    double big = 0;
    for (int64_t i = 0; i < x.m * x.n; ++i) big = std::max(big, std::fabs(x.data[i]));
    for (int64_t i = 0; i < x.m * x.n; ++i)
      ASSERT_NEAR(x.data[i], y.data[i], 1e-12 * big) << what << " element " << i;
  };
  same(a.matD, b.matD, "matD");
  same(a.rhsD, b.rhsD, "rhsD");
  for (int k = 0; k < a.nblk; ++k) {
    same(a.blkA[k], b.blkA[k], "blkA");
    same(a.blkB[k], b.blkB[k], "blkB");
    same(a.blkL[k], b.blkL[k], "blkL");
    same(a.blkR[k], b.blkR[k], "blkR");
  }
  for (CrankWork* w : {&a, &b})
    for (int i = w->colL; i < w->tBcol; ++i)
      for (int j = 0; j < w->colL; ++j) ASSERT_EQ(w->matD.At(i, j), w->matD.At(j, i));
  double bigPL = 0;
  for (int i = 0; i < a.colL; ++i)
    for (int j = a.colL; j < a.tBcol; ++j) bigPL = std::max(bigPL, std::fabs(a.matD.At(i, j)));
  EXPECT_GT(bigPL, 0);  // the points x L part is not empty
  FreePartiaLenses(&serial->fx.crank);
  FreePartiaLenses(&pooled->fx.crank);
  for (int withCns = 0; withCns < 2; ++withCns) {
    const double rs = ParNetRMS(&serial->fx.crank, withCns);
    const double rp = ParNetRMS(&pooled->fx.crank, withCns);
    EXPECT_NEAR(rs, rp, 1e-12 * rs);
    for (int i = 0; i < serial->fx.crank.objTracks.Count(); ++i)
      EXPECT_NEAR(serial->fx.crank.objTracks[i]->err, pooled->fx.crank.objTracks[i]->err,
                  1e-12 * serial->fx.crank.objTracks[i]->err);
  }
  delete pooled;
  delete serial;
  }
}

// A point at the camera centre of a frame has depth 0 and no image
// position: its observation is left out of the partials and the RMS and
// counted, and nothing it touches becomes NaN.
TEST(ObsAssembly, DepthZeroIsSkippedAndCounted) {
  UsePool none(0);
  Scene s(With([](Options& o) { o.noise = false; }));
  Crank& c = s.fx.crank;
  const CrankObject* ot = c.objTracks[s.cam];
  const int t = s.fx.AddTracker(s.cam, ot->pos + 3);
  s.fx.Observe(s.cam, t, 1, 0.5, 0.1);
  ASSERT_EQ(BuildLayout(&c), 1);
  MakePartiaLenses(&c);
  ZeroNormalEquations(&c);
  SerPartials(&c);
  FreePartiaLenses(&c);
  EXPECT_EQ(c.work->skippedPartials, 1);
  for (int64_t i = 0; i < c.work->matD.m * c.work->matD.n; ++i)
    ASSERT_TRUE(std::isfinite(c.work->matD.data[i])) << i;
  for (int64_t i = 0; i < c.work->rhsD.m; ++i) ASSERT_TRUE(std::isfinite(c.work->rhsD.data[i]));
  const double rms = ParNetRMS(&c, 1);
  EXPECT_TRUE(std::isfinite(rms));
  EXPECT_EQ(c.work->skippedRms, 1);
}

// The evaluation form of the constraint blocks, case by case: the error and
// weight one object adds.
TEST(Constraints, EvaluationTerms) {
  UsePool none(0);
  const double E = 1 / 2.5;  // the scene's length unit is 2.5
  const struct {
    const char* name;
    std::function<void(Crank&, CrankObject*)> set;
    double err, wt;
  } cases[] = {
      {"nothing", [](Crank&, CrankObject*) {}, 0, 0},
      {"x lock, Constrain on",
       [](Crank&, CrankObject* ot) {
         ot->trk[0]->lockBits = 1;
         ot->trk[0]->lockPos[0] = ot->trk[0]->pos[0] + 0.5;
       },
       (0.5 * E) * (0.5 * E), 1},
      {"x lock, Constrain off",
       [](Crank& c, CrankObject* ot) {
         c.constrain = 0;
         ot->trk[0]->lockBits = 1;
         ot->trk[0]->lockPos[0] = ot->trk[0]->pos[0] + 0.5;
       },
       0, 0},
      {"x lock, Constrain off, solved indirectly",
       [](Crank& c, CrankObject* ot) {
         c.constrain = 0;
         ot->mode = kModeIndirectly;
         ot->trk[0]->lockBits = 1;
         ot->trk[0]->lockPos[0] = ot->trk[0]->pos[0] + 0.5;
       },
       (0.5 * E) * (0.5 * E), 1},
      {"disabled object",
       [](Crank&, CrankObject* ot) {
         ot->mode = kModeDisabled;
         ot->trk[0]->isFar = 1;
       },
       0, 0},
      {"far point at the origin",
       [](Crank&, CrankObject* ot) {
         CrankTracker* pt = ot->trk[0];
         pt->isFar = 1;
         pt->pos[0] = pt->pos[1] = pt->pos[2] = 0;
       },
       0.25, 1},
      {"far point at the length unit",
       [](Crank&, CrankObject* ot) {
         CrankTracker* pt = ot->trk[0];
         pt->isFar = 1;
         pt->pos[0] = 2.5;
         pt->pos[1] = pt->pos[2] = 0;
       },
       0, 1},
      {"link distance",
       [](Crank&, CrankObject* ot) {
         CrankTracker* a = ot->trk[0];
         CrankTracker* b = ot->trk[1];
         a->link = b;
         a->linkObj = ot->idx;
         b->pos[0] = a->pos[0] + 1;
         b->pos[1] = a->pos[1];
         b->pos[2] = a->pos[2];
         a->linkDist = 2;
       },
       // h = 0.35355339 / (2E), r = h (2E - E)
       std::pow(0.35355339 / (2 * E) * E, 2), 1},
      {"link axes with all three axes locked: no distance term",
       [](Crank&, CrankObject* ot) {
         CrankTracker* a = ot->trk[0];
         CrankTracker* b = ot->trk[1];
         a->link = b;
         a->linkObj = ot->idx;
         a->lockBits = 7;
         a->linkDist = 2;
         b->pos[0] = a->pos[0] + 1;
         b->pos[1] = a->pos[1];
         b->pos[2] = a->pos[2];
       },
       0.5 * E * E, 3},
      {"path scale on one frame",
       [](Crank&, CrankObject* ot) {
         ot->hw.hwF1 = ot->hw.hwF2 = 1;
         ot->hw.hwDist = 2;
       },
       (2 * E) * (2 * E) * 3 / 4.0, 3 / 4.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(With([](Options& o) { o.noise = false; }));
    CrankObject* ot = s.Observed();
    c.set(s.fx.crank, ot);
    double err = 0, wt = 0;
    InsCns(&s.fx.crank, ot->idx, &err, &wt);
    EXPECT_NEAR(err, c.err, 1e-6 * (1 + c.err));
    EXPECT_NEAR(wt, c.wt, 1e-9);
  }
}

// One-point and two-point terms in the insertion form: the two diagonal
// blocks, the cross block below the diagonal only, and the tile map.
TEST(Constraints, InsertionOfOneTerm) {
  UsePool none(0);
  PointEliminationScope wholeSystem(0);  // the coupling lands in the whole matD
  Scene s(With([](Options& o) { o.noise = false; }));
  Crank& c = s.fx.crank;
  CrankWork& W = *c.work;
  ASSERT_GE(W.colL, 9);
  W.redBkSz = 3;  // pretend a tiled system of 3-column tiles
  W.nTile = W.tBcol / 3 + 1;
  std::vector<unsigned char> map(W.nTile * W.nTile, 0);
  W.tileMap = map.data();
  ZeroNormalEquations(&c);
  const double J1[3] = {1, 2, 3}, J2[3] = {-1, 0, 4};
  InsCnsPair(&c, 0, J1, -1, nullptr, 0.5);
  for (unsigned char m : map) EXPECT_EQ(m, 0);
  InsCnsPair(&c, 6, J2, 3, J1, 0.25);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      EXPECT_DOUBLE_EQ(W.matD.At(i, j), J1[i] * J1[j]);
      EXPECT_DOUBLE_EQ(W.matD.At(3 + i, 3 + j), J1[i] * J1[j]);
      EXPECT_DOUBLE_EQ(W.matD.At(6 + i, 6 + j), J2[i] * J2[j]);
      EXPECT_DOUBLE_EQ(W.matD.At(6 + i, 3 + j), J2[i] * J1[j]);
      EXPECT_EQ(W.matD.At(3 + i, 6 + j), 0);  // the mirror is the solver's
    }
  EXPECT_DOUBLE_EQ(W.rhsD.data[2], 1.5);
  EXPECT_DOUBLE_EQ(W.rhsD.data[5], 0.75);
  EXPECT_DOUBLE_EQ(W.rhsD.data[8], 1);
  for (int R = 0; R < W.nTile; ++R)
    for (int C = 0; C < W.nTile; ++C)
      EXPECT_EQ(map[R * W.nTile + C], R == 2 && C == 1 ? 2 : 0) << R << " " << C;
  W.tileMap = nullptr;
  W.redBkSz = 0;
  W.nTile = 0;
}

// Soft locks and distance locks: the evaluation form sums v·e² and v, the
// assembly adds v on the unknown's diagonal and v·e to its right-hand side,
// with the same residuals.
TEST(Locks, EvaluationAndAssemblyAgree) {
  UsePool none(0);
  const struct {
    const char* name;
    int bits, hard;
    int constrain;
    double posOff, angOff;  // the seed path's offsets from the current pose
    double err, wt;
  } cases[] = {
      {"position x", 1, 0, 1, 0.5, 0, 4 * (0.5 / 2.5) * (0.5 / 2.5), 4},
      {"hard lock adds nothing", 1, 1, 1, 0.5, 0, 0, 0},
      {"Constrain off adds nothing", 1, 0, 0, 0.5, 0, 0, 0},
      {"rotation 2π: no wrapping", 8, 0, 1, 0, 2 * M_PI, 4 * 4 * M_PI * M_PI, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(With([&](Options& o) {
      o.noise = false;
      o.angles = true;
    }));
    Crank& k = s.fx.crank;
    k.constrain = c.constrain;
    CrankObject* ot = s.Observed();
    const int n = ot->nframe;
    std::vector<uint8_t> bits(n, 0), hard(n, 0);
    std::vector<double> wt(n, 0), seedPos(3 * n), seedAng(3 * n);
    bits[1] = uint8_t(c.bits);
    hard[1] = uint8_t(c.hard);
    wt[1] = 2;
    for (int i = 0; i < 3 * n; ++i) {
      seedPos[i] = ot->pos[i] + (i == 3 ? c.posOff : 0);
      seedAng[i] = ot->ang[i] + (i == 3 ? c.angOff : 0);
    }
    ot->lockBits = bits.data();
    ot->hardBits = hard.data();
    ot->lockWt[0] = ot->lockWt[3] = wt.data();
    ot->seedPos = seedPos.data();
    ot->seedAng = seedAng.data();
    double err = 0, w = 0;
    SoftLockTerms(&k, &err, &w);
    EXPECT_NEAR(err, c.err, 1e-9 * (1 + c.err));
    EXPECT_NEAR(w, c.wt, 1e-12);
    ZeroNormalEquations(&k);
    SoftLockTerms(&k, nullptr, nullptr);
    const int b = ot->oBlk[1], col = ot->oCol[1] + (c.bits == 1 ? 3 : 0);
    const double e = c.bits == 1 ? c.posOff / 2.5 : c.angOff;
    EXPECT_NEAR(k.work->blkA[b].At(col, col), c.wt, 1e-12);
    EXPECT_NEAR(k.work->blkR[b].data[col], c.wt * e, 1e-12);
    ot->lockBits = ot->hardBits = nullptr;
    ot->lockWt[0] = ot->lockWt[3] = nullptr;
    ot->seedPos = ot->seedAng = nullptr;
  }
}

// A distance lock of a world-held object measures from its host camera:
// residual half the distance error, row m·g on the position unknowns.
TEST(Locks, DistanceFromTheHostCamera) {
  UsePool none(0);
  Scene s(With([](Options& o) {
    o.noise = false;
    o.kind = OBJ_IN_WLD;
  }));
  Crank& k = s.fx.crank;
  CrankObject* ot = s.Observed();
  const CrankObject* hc = k.objTracks[s.cam];
  const int n = ot->nframe;
  double g[3], len2 = 0;
  for (int i = 0; i < 3; ++i) {
    g[i] = (ot->pos[3 + i] - hc->pos[3 + i]) / 2.5;
    len2 += g[i] * g[i];
  }
  const double target = 2.5 * std::sqrt(len2) + 1;  // one unit beyond
  std::vector<double> dt(n, target), dw(n, 0);
  dw[1] = 3;
  ot->distTarget = dt.data();
  ot->distWt = dw.data();
  double err = 0, w = 0;
  DistLockTerms(&k, &err, &w);
  const double e = (1 / 2.5) / 2;
  EXPECT_NEAR(w, 9, 1e-12);
  EXPECT_NEAR(err, 9 * e * e, 1e-12);
  ZeroNormalEquations(&k);
  DistLockTerms(&k, nullptr, nullptr);
  const Matrix& A = k.work->blkA[ot->oBlk[1]];
  const int c0 = ot->oCol[1] + 3;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(A.At(c0 + r, c0 + c), 9 * g[r] * g[c], 1e-12);
    EXPECT_NEAR(k.work->blkR[ot->oBlk[1]].data[c0 + r], 9 * e * g[r], 1e-12);
  }
  ot->distTarget = ot->distWt = nullptr;
}

// The class a lens gets: the cheapest that covers its values and solved
// columns; none for 360-VR shots and advanced lens types.
TEST(PartiaLensChoice, CheapestClassThatCovers) {
  UsePool none(0);
  const struct {
    const char* name;
    std::function<void(CrankCamera*)> set;
    const char* want;  // "null", "quad", "maxi" or "none"
  } cases[] = {
      {"no distortion, focal solved", [](CrankCamera*) {}, "null"},
      {"quadratic value", [](CrankCamera* lt) { lt->lens.quad = 0.1; }, "quad"},
      {"centre solved", [](CrankCamera* lt) { lt->centerCol = 0; }, "quad"},
      {"cubic value", [](CrankCamera* lt) { lt->lens.cubic = 0.1; }, "maxi"},
      {"eccentricity", [](CrankCamera* lt) { lt->lens.eccen = 0.9; }, "maxi"},
      {"zoom squash", [](CrankCamera* lt) { lt->lens.squashSlope = 0.5; }, "maxi"},
      {"quartic solved", [](CrankCamera* lt) { lt->quartCol = 0; }, "maxi"},
      {"360-VR", [](CrankCamera* lt) { lt->isVR = 1; }, "none"},
      {"advanced type", [](CrankCamera* lt) { lt->lensModel = 3; }, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(Options{});
    CrankCamera* lt = s.fx.crank.lensTracks[0];
    c.set(lt);
    MakePartiaLens(lt);
    const std::string want = c.want;
    if (want == "none") {
      EXPECT_EQ(lt->pl, nullptr);
      continue;
    }
    ASSERT_NE(lt->pl, nullptr);
    EXPECT_EQ(dynamic_cast<NullPartiaLens*>(lt->pl) != nullptr, want == "null");
    EXPECT_EQ(dynamic_cast<QuadPartiaLens*>(lt->pl) != nullptr, want == "quad");
    EXPECT_EQ(dynamic_cast<MaxiPartiaLens*>(lt->pl) != nullptr, want == "maxi");
    // Mode 1 gives the position only: J, L and zrow stay as they were.
    double J[4] = {7, 7, 7, 7}, Ls[8] = {7, 7, 7, 7, 7, 7, 7, 7}, z[2] = {7, 7}, out[2];
    const MatView Jv{J, 2, 2, 2}, Lv{Ls, 2, 4, 4};
    lt->pl->Apply(1, out, Jv, Lv, z, 0.3, -0.2, 1);
    for (double v : J) EXPECT_EQ(v, 7);
    for (double v : Ls) EXPECT_EQ(v, 7);
    if (want == "null") {
      EXPECT_EQ(out[0], 0.3);
      EXPECT_EQ(out[1], -0.2);
    }
    delete lt->pl;
    lt->pl = nullptr;
  }
}

// The lens engine: undistortion inverts distortion for the standard model.
TEST(SolverLensEngine, UndistortInvertsDistort) {
  SolverLensEng e;
  const struct {
    double k2, k3, k4, cx, ecc, slope;
    int norm;
  } lenses[] = {{0, 0, 0, 0, 1, 1, 0},        {-0.08, 0, 0, 0, 1, 1, 0},
                {0.05, -0.02, 0.01, 0.01, 1.1, 0.8, 0}, {0.05, 0, 0.01, 0, 1, 1, 1}};
  for (const auto& l : lenses) {
    LensParams p;
    p.quadratic = l.k2;
    p.cubic = l.k3;
    p.quartic = l.k4;
    p.center.x = l.cx;
    p.eccentricityTerm = l.ecc;
    p.squashSlope = l.slope;
    p.zoomAffects = l.norm;
    SolverLensEng::Init(&e, p, 16.0 / 9);
    for (double x : {-0.9, -0.2, 0.0, 0.5}) {
      for (double y : {-0.8, 0.0, 0.7}) {
        double d[2], u[2];
        int valid = 0;
        e.Distort(nullptr, x, y, 1.6, d);
        e.Undistort(&valid, d[0], d[1], 1.6, u);
        ASSERT_EQ(valid, 1);
        EXPECT_NEAR(u[0], x, 1e-12);
        EXPECT_NEAR(u[1], y, 1e-12);
      }
    }
  }
}

// Both rows of an observation in half-heights: the u row's residual times
// the aspect and the weight, the v row's times the weight alone.
TEST(ObsJacobian, RowsWeighedInHalfHeights) {
  UsePool none(0);
  for (const Options& o : {Options{}, AdvLens(3)}) {
    SCOPED_TRACE(o.model);
    Scene s(o);
    ObsJac j;
    ASSERT_EQ(s.Evaluate(&j), 1);
    const CrankObject* ot = s.Observed();
    const float* ob = ot->trk[s.Point()]->obs + 3;
    const double w = ob[2] * ot->objWeight, alpha = s.fx.crank.lensTracks[0]->aspect;
    ASSERT_NE(alpha, 1);
    EXPECT_NEAR(j.r[0], alpha * w * (ob[0] - j.pred[0]), 1e-15);
    EXPECT_NEAR(j.r[1], w * (ob[1] - j.pred[1]), 1e-15);
    EXPECT_NE(j.r[0], 0);
    EXPECT_NE(j.r[1], 0);
  }
}

// The RMS evaluation predicts an advanced lens's observations as the
// partials do: observations moved onto the partials' predictions read 0,
// pooled or not, and the pinhole's own observations do not.
TEST(NetRMS, AdvancedLensesPredictAsThePartials) {
  for (int model : {2, 7, 10}) {
    for (int threads : {0, 4}) {
      SCOPED_TRACE(testing::Message() << "model " << model << ", threads " << threads);
      UsePool pool(threads);
      Options o = AdvLens(model, 2, 0);
      o.noise = false;
      o.nframe = 20;
      Scene s(o);
      Crank& c = s.fx.crank;
      EXPECT_GT(ParNetRMS(&c, 0), 1e-3);
      CrankObject* ot = s.Observed();
      Matrix L(2, c.lensTracks[0]->nlCol), Q(2, c.lensTracks[0]->nPfLens);
      EstimLens lens;
      for (int f = 0; f < ot->nframe; ++f) {
        ObsFrame fr;
        SetupObsFrame(ot, f, &fr, &lens);
        for (int p = 0; p < ot->trk.Count(); ++p) {
          ObsJac j;
          j.L = &L;
          j.Q = &Q;
          if (ObsJacobian(&c, fr, p, &j) != 1) continue;
          float* ob = ot->trk[p]->obs + 3 * f;
          ob[0] = float(j.pred[0]);
          ob[1] = float(j.pred[1]);
        }
      }
      EXPECT_LT(ParNetRMS(&c, 0), 1e-7);
      EXPECT_EQ(s.fx.stop, 0);
    }
  }
}

// Masks and locks on the blocks of one observation: a zero-weighted frame
// has no point block; noRoll zeroes the third rotation column; a hard
// position lock its position column; a hard FOV lock the focal column.
TEST(ObsJacobian, MasksAndHardLocks) {
  UsePool none(0);
  Scene s(Options{});
  CrankObject* ot = s.Observed();
  CrankCamera* lt = s.fx.crank.lensTracks[0];
  ObsJac base;
  ASSERT_EQ(s.Evaluate(&base), 1);
  std::vector<int> zw(ot->nframe, 0);
  zw[1] = 1;
  ot->zwFrm = zw.data();
  ot->noRoll = 1;
  std::vector<uint8_t> hard(ot->nframe, 0), bits(ot->nframe, 0);
  hard[1] = 2;  // y position held exactly
  std::vector<double> seed(3 * ot->nframe, 0), fov(ot->nframe, 0), fovWt(ot->nframe, 0);
  ot->hardBits = hard.data();
  ot->lockBits = bits.data();
  ot->seedPos = seed.data();
  fov[1] = lt->focal;
  lt->fovLock = fov.data();
  lt->fovLockWt = fovWt.data();
  ObsJac j;
  ASSERT_EQ(s.Evaluate(&j), 1);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(j.Jp[k], 0);
  EXPECT_EQ(j.Jo[2], 0);
  EXPECT_EQ(j.Jo[8], 0);
  EXPECT_EQ(j.Jo[4], 0);
  EXPECT_EQ(j.Jo[10], 0);
  for (int k : {0, 1, 3, 5}) EXPECT_EQ(j.Jo[k], base.Jo[k]) << k;
  EXPECT_EQ(j.L->At(0, lt->focalCol), 0);
  EXPECT_EQ(j.L->At(1, lt->focalCol), 0);
  EXPECT_EQ(j.r[0], base.r[0]);
  ot->zwFrm = nullptr;
  ot->hardBits = ot->lockBits = nullptr;
  ot->seedPos = nullptr;
  lt->fovLock = lt->fovLockWt = nullptr;
}

// A 360-VR shot measures angles: observations moved by δ in longitude read
// the sine of the angle between the observed and the predicted directions;
// a point's rms is that RMS over π and the object's error that RMS times
// the width over 2π.
TEST(NetRMS, VRShotsMeasureAngles) {
  UsePool none(0);
  Scene s(With([](Options& o) { o.noise = false; }));
  Crank& c = s.fx.crank;
  CrankObject* ot = c.objTracks[s.cam];
  CrankCamera* lt = ot->lensTrack;
  lt->isVR = 1;
  const double delta = 0.01;
  double all = 0;
  int count = 0;
  std::vector<double> perPoint(ot->trk.Count(), 0);
  std::vector<int> perCount(ot->trk.Count(), 0);
  for (int t = 0; t < ot->trk.Count(); ++t) {
    CrankTracker* pt = ot->trk[t];
    for (int j = 0; j < ot->nframe; ++j) {
      float* ob = pt->obs + 3 * j;
      if (ob[2] == 0) continue;
      const double* R = ot->rot + 9 * j;
      const double* C = ot->pos + 3 * j;
      double x[3], d[3];
      for (int i = 0; i < 3; ++i) x[i] = pt->pos[i] - C[i];
      for (int i = 0; i < 3; ++i) d[i] = R[i * 3] * x[0] + R[i * 3 + 1] * x[1] + R[i * 3 + 2] * x[2];
      const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (double& e : d) e /= l;
      const double phi = std::asin(-d[1]), lam = std::atan2(d[0], -d[2]) + delta;
      ob[0] = float(lam / M_PI);
      ob[1] = float(phi / (M_PI / 2));
      // The observed direction, from the stored floats.
      const double lo = ob[0] * M_PI, po = ob[1] * M_PI / 2;
      const double o[3] = {std::cos(po) * std::sin(lo), -std::sin(po), -std::cos(po) * std::cos(lo)};
      const double cosA = o[0] * d[0] + o[1] * d[1] + o[2] * d[2];
      const double sin2 = 1 - cosA * cosA;
      perPoint[t] += sin2;
      perCount[t] += 1;
      all += sin2;
      count += 1;
    }
  }
  ASSERT_GT(count, 10);
  ParNetRMS(&c, 0);
  const double rms = std::sqrt(all / count);
  EXPECT_NEAR(rms, std::sin(delta), 0.5 * delta);  // points near the horizon
  EXPECT_NEAR(ot->err, rms * lt->imgWidth / (2 * M_PI), 1e-6 * ot->err);
  for (int t = 0; t < ot->trk.Count(); ++t)
    if (perCount[t]) {
      EXPECT_NEAR(ot->trk[t]->rms, std::sqrt(perPoint[t] / perCount[t]) / M_PI,
                  1e-6 * ot->trk[t]->rms);
    }
}

// The image velocity for the rolling-shutter correction: above the centre
// line (y < 0) the backward difference first, below it the forward one;
// the other when the first has no observed neighbour; none without either.
TEST(RollingShutter, VelocityFromTheNeighbours) {
  const struct {
    const char* name;
    int f;
    float y;                   // of frame f
    bool prevSeen, nextSeen;   // frames f - 1 and f + 1 observed
    double gx;                 // expected: 1 backward, 2 forward, 0 none
  } cases[] = {
      {"above, backward", 1, -0.5f, true, true, 1},
      {"above, first frame: forward", 0, -0.5f, false, true, 2},
      {"below, forward", 1, 0.5f, true, true, 2},
      {"below, last frame: backward", 2, 0.5f, true, false, 1},
      {"no neighbour", 1, 0.5f, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CrankTracker pt;
    float obs[12] = {};
    pt.obs = obs;
    // x moves by 1 into frame f and by 2 out of it.
    obs[3 * c.f] = 10;
    obs[3 * c.f + 1] = c.y;
    obs[3 * c.f + 2] = 1;
    if (c.f >= 1) {
      obs[3 * (c.f - 1)] = 9;
      obs[3 * (c.f - 1) + 1] = c.y;
      obs[3 * (c.f - 1) + 2] = c.prevSeen ? 1 : 0;
    }
    if (c.f + 1 < 3) {
      obs[3 * (c.f + 1)] = 12;
      obs[3 * (c.f + 1) + 1] = c.y;
      obs[3 * (c.f + 1) + 2] = c.nextSeen ? 1 : 0;
    }
    double g[2];
    ImageVelocity(&pt, c.f, 3, g);
    EXPECT_EQ(g[0], c.gx);
    EXPECT_EQ(g[1], 0);
    pt.obs = nullptr;
  }
}

// The anchor frame of the hard-wired constraints: -2 becomes the first
// valid frame, its rotation (and position) unknowns get an identity; and
// every point diagonal left at 0 becomes 1.
TEST(Constraints, AnchorAndEmptyDiagonals) {
  UsePool none(0);
  Scene s(With([](Options& o) { o.noise = false; }));
  Crank& c = s.fx.crank;
  CrankObject* ot = s.Observed();
  ot->camValid[0] = 0;
  ot->hw.hwFrame = -2;
  ot->hw.hwNail = 2 | 4;
  ZeroNormalEquations(&c);
  InsCns(&c, -1, nullptr, nullptr);
  EXPECT_EQ(ot->hw.hwFrame, 1);
  const Matrix& A = c.work->blkA[ot->oBlk[1]];
  const int oc = ot->oCol[1];
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) EXPECT_EQ(A.At(oc + i, oc + j), i == j ? 1 : 0);
  for (int i = 0; i < c.work->colL; ++i) EXPECT_EQ(DAt(*c.work, i, i), 1) << i;
  ot->camValid[0] = 1;
}

}  // namespace
