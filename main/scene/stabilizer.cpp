#include "scene/stabilizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/nonlin.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneops_pvt.h"
#include "tracker/access/trackeraxs.h"

using namespace sceneops;

namespace {

constexpr double kPi = 3.14159265358979323846;
StabWarpHook gWarp;

// ------------------------------------------------------------ 3 x 3 rows

struct M3 {
  double a[9];  // row by row
  double operator()(int r, int c) const { return a[r * 3 + c]; }
};
struct V3 {
  double x, y, z;
};

M3 Mul(const M3& p, const M3& q) {
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.a[i * 3 + j] += p(i, k) * q(k, j);
  return r;
}
M3 Transposed(const M3& m) {
  M3 t;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t.a[i * 3 + j] = m(j, i);
  return t;
}
V3 Apply(const M3& m, const V3& v) {
  return {m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
          m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z};
}
double Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Normalised(const V3& v) {
  double l = std::sqrt(Dot(v, v));
  return l > 0 ? V3{v.x / l, v.y / l, v.z / l} : v;
}
M3 Ry(double a) { return {{std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)}}; }
M3 Rx(double b) { return {{1, 0, 0, 0, std::cos(b), -std::sin(b), 0, std::sin(b), std::cos(b)}}; }
M3 Rz(double g) { return {{std::cos(g), -std::sin(g), 0, std::sin(g), std::cos(g), 0, 0, 0, 1}}; }
M3 FromAngles(const Vector& a) { return Mul(Mul(Ry(a.x), Rx(a.y)), Rz(a.z)); }

Vector AnglesOf(const M3& r) {
  double h = std::sqrt(r(1, 0) * r(1, 0) + r(1, 1) * r(1, 1));
  if (std::fabs(h) < 1e-8) return {std::atan2(-r(2, 0), r(0, 0)), std::atan2(-r(1, 2), 0.0), 0.0};
  return {std::atan2(r(0, 2), r(2, 2)), std::atan2(-r(1, 2), h), std::atan2(r(1, 0), r(1, 1))};
}

// M(U) = Ry(pan(U)) · Rx(tilt(U)) maps (0, 0, -1) onto U.
M3 MeanFrame(const V3& u) {
  double pan = std::atan2(-u.x, -u.z), tilt = std::atan2(u.y, std::sqrt(u.x * u.x + u.z * u.z));
  return Mul(Ry(pan), Rx(tilt));
}

// ------------------------------------------------------------ samples

struct Samples {
  Tab<int> rows;
  Tab<double> u, v;     // v divided by the aspect
  Tab<double> u2, v2;   // a common set: the later frame's positions
  Tab<double> w;
  double fov = 0, fov2 = 0, aspect = 1;
};

Samples Gather(QilI* s, int shot, int frame, const Tab<int>& trackers) {
  Samples out;
  out.fov = GetShotStabFOV(s, shot, frame);
  out.aspect = DoubleOr(s, 1.0, A_SHOT, shot, ShotF::PaddedAspect);
  if (!(out.aspect > 0)) out.aspect = 1.0;
  for (int k = 0; k < trackers.Count(); ++k) {
    double u, v;
    if (!TrackerPos2D(s, trackers[k], frame, &u, &v)) continue;
    out.rows.Append(trackers[k]);
    out.u.Append(u);
    out.v.Append(v / out.aspect);
    out.w.Append(TrackerWeight(s, trackers[k], frame));
  }
  return out;
}

// The common trackers of two ascending sets; true when both hold exactly
// the same trackers.
bool Intersect(Samples* common, const Samples& a, const Samples& b) {
  *common = Samples{};
  common->fov = a.fov;
  common->fov2 = b.fov;
  common->aspect = a.aspect;
  int i = 0, j = 0;
  while (i < a.rows.Count() && j < b.rows.Count()) {
    if (a.rows[i] < b.rows[j]) { ++i; continue; }
    if (b.rows[j] < a.rows[i]) { ++j; continue; }
    common->rows.Append(a.rows[i]);
    common->u.Append(a.u[i]);
    common->v.Append(a.v[i]);
    common->w.Append(a.w[i]);
    common->u2.Append(b.u[j]);
    common->v2.Append(b.v[j]);
    ++i, ++j;
  }
  return a.rows.Count() == b.rows.Count() && b.rows.Count() == common->rows.Count();
}

V3 Direction(double u, double v, double fov, double aspect, bool vr) {
  if (vr) {
    double lon = kPi * u, lat = kPi / 2 * (v * aspect);
    return {std::cos(lat) * std::sin(lon), -std::sin(lat), -std::cos(lat) * std::cos(lon)};
  }
  return Normalised({u, -v, -1.0 / std::tan(fov / 2)});
}

M3 Identity() { return {{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }

M3 PerspectiveRotation(const Samples& c) {
  int n = c.rows.Count();
  if (n == 0) return Identity();
  V3 su{0, 0, 0}, sw{0, 0, 0};
  Tab<V3> d, g;
  for (int i = 0; i < n; ++i) {
    d.Append(Direction(c.u[i], c.v[i], c.fov, c.aspect, false));
    g.Append(Direction(c.u2[i], c.v2[i], c.fov2, c.aspect, false));
    su = {su.x + c.w[i] * d[i].x, su.y + c.w[i] * d[i].y, su.z + c.w[i] * d[i].z};
    sw = {sw.x + c.w[i] * g[i].x, sw.y + c.w[i] * g[i].y, sw.z + c.w[i] * g[i].z};
  }
  M3 mu = MeanFrame(Normalised(su)), mw = MeanFrame(Normalised(sw));
  double theta = 0;
  if (n >= 2) {
    M3 mut = Transposed(mu), mwt = Transposed(mw);
    double num = 0, den = 0;
    for (int i = 0; i < n; ++i) {
      V3 a = Apply(mut, d[i]), b = Apply(mwt, g[i]);
      double px = a.x / -a.z, py = a.y / -a.z, qx = b.x / -b.z, qy = b.y / -b.z;
      double w2 = c.w[i] * c.w[i];
      num += w2 * (px * qy - py * qx);
      den += w2 * (px * qx + py * qy);
    }
    theta = std::atan2(num, den);
  }
  return Mul(Mul(mw, Rz(theta)), Transposed(mu));
}

// The rotation of a 360 VR frame pair as a bounded fit.
class VRAlign : public NonLin {
public:
  explicit VRAlign(const Samples& c) {
    for (int i = 0; i < c.rows.Count(); ++i) {
      V3 d = Direction(c.u[i], c.v[i], 0, c.aspect, true), g = Direction(c.u2[i], c.v2[i], 0, c.aspect, true);
      V3 h = std::fabs(g.x) > 0.5 ? V3{0, 1, 0} : V3{1, 0, 0};
      V3 e1 = Normalised(Cross(g, h));
      dirs.Append(d);
      e1s.Append(e1);
      e2s.Append(Normalised(Cross(g, e1)));
    }
  }
  M3 Rotation() const {
    double p2 = params.m > 2 ? params.At(2, 0) : 0.0;
    return Mul(Mul(Ry(params.At(0, 0)), Rx(params.At(1, 0))), Rz(p2));
  }
  void Evaluate() override {
    M3 r = Rotation();
    for (int i = 0; i < dirs.Count(); ++i) {
      V3 rd = Apply(r, dirs[i]);
      residuals.At(2 * i, 0) = Dot(rd, e1s[i]);
      residuals.At(2 * i + 1, 0) = Dot(rd, e2s[i]);
    }
  }
  double ParamLow(int) override { return -kPi / 3; }
  double ParamHigh(int) override { return kPi / 3; }
  int DerivMode(int) override { return 2; }
  int Count() const { return dirs.Count(); }

private:
  Tab<V3> dirs, e1s, e2s;
};

M3 VrRotation(const Samples& c) {
  int n = c.rows.Count();
  if (n == 0) return Identity();
  VRAlign fit(c);
  fit.Setup(n >= 2 ? 3 : 2, 2 * n);
  fit.Solve();
  return fit.Rotation();
}

M3 Normalise(M3 m) {
  double s = std::sqrt(m(0, 0) * m(0, 0) + m(1, 0) * m(1, 0) + m(2, 0) * m(2, 0));
  if (std::fabs(s - 1) > 1e-10 && s > 0)
    for (double& x : m.a) x /= s;
  return m;
}

// Accumulated ±2π offsets so that pan and roll stay continuous.
void Unwrap(Tab<Vector>& path, int start, int stop) {
  double offPan = 0, offRoll = 0, prevPan = 0, prevRoll = 0;
  for (int j = start; j <= stop; ++j) {
    double pan = path[j].x, roll = path[j].z;
    if (j > start) {
      double dp = pan - prevPan, dr = roll - prevRoll;
      if (dp < -kPi) offPan += 2 * kPi;
      else if (dp > kPi) offPan -= 2 * kPi;
      if (dr < -kPi) offRoll += 2 * kPi;
      else if (dr > kPi) offRoll -= 2 * kPi;
    }
    prevPan = pan;
    prevRoll = roll;
    path[j].x = pan + offPan;
    path[j].z = roll + offRoll;
  }
}

Tab<Vector> ReadPath(QilI* s, int shot, int field, int start, int stop) {
  Tab<Vector> out;
  for (int f = 0; f <= stop; ++f) out.Append(Vector{0, 0, 0});
  if (ListElemType(s, A_SHOT, shot, field) != DT_VECTOR) return out;
  int n = s->GetCount(A_SHOT, shot, field);
  for (int f = std::max(start, 0); f <= stop && f < n; ++f) s->Get(DT_VECTOR, &out[f], sizeof(Vector), A_SHOT, shot, field, f);
  return out;
}

}  // namespace

void InstallStabWarp(const StabWarpHook& hook) { gWarp = hook; }

int ShotCameraRow(QilI* scene, int shot) {
  for (int o = 0, n = Rows(scene, A_OBJ); o < n; ++o)
    if (IntOr(scene, -1, A_OBJ, o, ObjF::Host) == o && IntOr(scene, -1, A_OBJ, o, ObjF::Shot) == shot) return o;
  return -1;
}

double RotationToPanTiltRoll(double* m, Vector* out, double* scale) {
  double s = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
  if (std::fabs(s - 1) > 1e-10 && s > 0)
    for (int i = 0; i < 9; ++i) m[i] /= s;
  M3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.a[i * 3 + j] = m[j * 3 + i];
  *out = AnglesOf(r);
  if (scale) *scale = s;
  return s;
}

double GetShotStabFOV(QilI* scene, int shot, int frame) {
  if (ListElemType(scene, A_SHOT, shot, ShotF::StabFov) != DT_GENKEY) return kPi / 3;
  GenKeyChan chan;
  chan.Attach(scene, 1, A_SHOT, shot, ShotF::StabFov);
  return chan.Eval1(frame);
}

void ClearShotStabPath(QilI* scene, int which, int shot) {
  int f = ShotF::StabilizeActual + which;
  if (IsList(scene, A_SHOT, shot, f)) scene->Delete(scene->GetCount(A_SHOT, shot, f), A_SHOT, shot, f, 0);
}

void PutShotStabPath(QilI* scene, int which, int shot, const Tab<Vector>& path, int first, int last) {
  Vector zero{0, 0, 0};
  auto* list = new ListHdr(DT_VECTOR, &zero, sizeof zero);
  list->PadToCount(last + 1);
  for (int f = std::max(first, 0); f <= last && f < path.Count(); ++f)
    std::memcpy(list->Elem(f), &path[f], sizeof(Vector));
  scene->PutNode(list, A_SHOT, shot, ShotF::StabilizeActual + which);
}

void ImportShotStabFOV(QilI* scene, int shot) {
  int cam = ShotCameraRow(scene, shot);
  if (cam < 0 || ListElemType(scene, A_SHOT, shot, ShotF::StabFov) != DT_GENKEY) return;
  GenKeyChan chan;
  chan.Attach(scene, 1, A_SHOT, shot, ShotF::StabFov);
  chan.DeleteKeys(0, 8, 1);
  int start = IntOr(scene, 0, A_SHOT, shot, ShotF::Start), stop = IntOr(scene, -1, A_SHOT, shot, ShotF::Stop);
  int lensMode = IntOr(scene, 0, A_OBJ, cam, ObjF::LensMode);
  bool fixed = ListCount(scene, A_OBJ, cam, ObjF::SolvedFov) == 0 || lensMode == 1 || lensMode == 3;
  for (int f = start; f <= stop; ++f) {
    double fov;
    int v = scene->GetObjFOV(ObjRef{cam}, f, &fov);
    bool key = fixed ? (f == start && (v == 1 || v == 2)) || v == 2 : v == 1 || v == 2;
    if (key) chan.SetKey1(f, fov);
  }
}

void MakeStabilizeActual(QilI* s, int shot) {
  int cam = ShotCameraRow(s, shot);
  if (cam < 0) return;  // a shot without its camera has nothing to measure from
  if (ListCount(s, A_OBJ, cam, ObjF::SolvedPath) > 0) ImportShotStabFOV(s, shot);
  Tab<int> camTrackers;
  if (ListElemType(s, A_OBJ, cam, ObjF::Trackers) == DT_INT)
    for (int k = 0, n = s->GetCount(A_OBJ, cam, ObjF::Trackers); k < n; ++k) {
      int t = s->GetInt(A_OBJ, cam, ObjF::Trackers, k);
      if (t < 0 || t >= Rows(s, A_TRACKER)) continue;
      camTrackers.Append(t);
      if (IntOr(s, 0, A_TRACKER, t, TrkF::IsDone) == 0) s->SetInt(1, A_TRACKER, t, TrkF::IsDone);
    }
  Tab<int> selection;
  for (int t = 0, n = Rows(s, A_TRACKER); t < n; ++t)
    if (IntOr(s, 0, A_TRACKER, t, TrkF::Selected) != 0) selection.Append(t);
  bool fromSelection = selection.Count() > 0;
  const Tab<int>& trackers = fromSelection ? selection : camTrackers;
  std::sort(camTrackers.begin(), camTrackers.end());

  ClearShotStabPath(s, 0, shot);
  ClearShotStabPath(s, 1, shot);
  int start = IntOr(s, 0, A_SHOT, shot, ShotF::Start), stop = IntOr(s, -1, A_SHOT, shot, ShotF::Stop);
  if (stop < 0 || start > stop) return;
  start = std::max(start, 0);
  bool vr = (IntOr(s, 0, A_SHOT, shot, ShotF::VrMode) & 1) != 0;
  Tab<Vector> path;
  for (int f = 0; f <= stop; ++f) path.Append(Vector{0, 0, 0});

  Samples R = Gather(s, shot, start, trackers), P = R;
  double pan0 = 0, tilt0 = 0;
  if (fromSelection && R.rows.Count() > 0) {
    V3 sum{0, 0, 0};
    for (int i = 0; i < R.rows.Count(); ++i) {
      V3 d = Direction(R.u[i], R.v[i], R.fov, R.aspect, vr);
      sum = {sum.x + R.w[i] * d.x, sum.y + R.w[i] * d.y, sum.z + R.w[i] * d.z};
    }
    V3 u = Normalised(sum);
    if (Dot(u, u) > 0) {
      pan0 = std::atan2(-u.x, -u.z);
      tilt0 = std::atan2(u.y, std::sqrt(u.x * u.x + u.z * u.z));
    }
  }
  // While the same trackers stay visible every frame is measured against one
  // reference frame k, so no drift accumulates.
  M3 aRef = Mul(Ry(pan0), Rx(tilt0)), aPrev = aRef;
  int k = start;
  path[start] = Vector{pan0, tilt0, 0};
  for (int j = start + 1; j <= stop; ++j) {
    Samples C = Gather(s, shot, j, trackers), common;
    bool same = Intersect(&common, R, C);
    if (!same && k != j - 1) {
      R = P;
      aRef = aPrev;
      k = j - 1;
      same = Intersect(&common, R, C);
    }
    M3 q = vr ? VrRotation(common) : PerspectiveRotation(common);
    M3 a = Normalise(Mul(q, aRef));
    path[j] = AnglesOf(a);
    if (!same) {
      R = C;
      aRef = a;
      k = j;
    }
    aPrev = a;
    P = C;
  }
  Unwrap(path, start, stop);
  PutShotStabPath(s, 0, shot, path, start, stop);
  UpdateShotStabilizer(s, shot);
}

// ------------------------------------------------------------ reference

namespace {

double Nearest(double x) { return std::nearbyint(x); }

// Taps w(0..n), w(n) = 1 at the centre, of a window of odd length N.
Tab<double> Taps(int N, bool blackman) {
  Tab<double> w;
  int n = N / 2;
  for (int i = 0; i <= n; ++i) {
    double a = N > 1 ? 2 * kPi * i / (N - 1) : 0;
    w.Append(i == n ? 1.0 : blackman ? 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a) : 0.54 - 0.46 * std::cos(a));
  }
  return w;
}

double Windowed(const Tab<double>& x, int t, const Tab<double>& w, bool keepZero) {
  int n = w.Count() - 1, L = x.Count();
  double sum = 0, wsum = 0;
  for (int k = -n; k <= n; ++k) {
    if (t + k < 0 || t + k >= L) continue;
    double wk = w[n - std::abs(k)];
    sum += wk * x[t + k];
    wsum += wk;
  }
  if (wsum == 0) return keepZero ? sum : x[t];
  return sum / wsum;
}

int OddCap(int L) { return (L - 1) | 1; }

}  // namespace

void StabPathFilter::FilterConstant(const Tab<double>& in, Tab<double>* out, double f) const {
  out->Clear();
  for (int i = 0; i < in.Count(); ++i) out->Append(in[i]);
  int L = in.Count();
  if (L == 0) return;
  f = std::max(f, 0.01);
  int nb = static_cast<int>(Nearest(3 * rate / f)) | 1, cap = OddCap(L);
  int N;
  bool blackman = 4.0 * nb < L;
  if (blackman) N = std::min(nb, cap);
  else N = std::min(static_cast<int>(Nearest(2 * rate / f)) | 1, cap);
  if (N <= 1) return;
  Tab<double> w = Taps(N, blackman);
  for (int t = 0; t < L; ++t) (*out)[t] = Windowed(in, t, w, false);
}

void StabPathFilter::FilterVariable(const Tab<double>& in, const Tab<double>& freq, Tab<double>* out) const {
  out->Clear();
  int L = in.Count();
  for (int t = 0; t < L; ++t) {
    double f = std::max(t < freq.Count() ? freq[t] : 0.01, 0.01);
    int N = std::min(static_cast<int>(Nearest(2 * rate / f)) | 1, OddCap(L));
    out->Append(N <= 1 ? in[t] : Windowed(in, t, Taps(N, false), true));
  }
}

void UpdateShotStabilizer(QilI* s, int shot) {
  if (ListCount(s, A_SHOT, shot, ShotF::StabilizeActual) == 0) return;
  int start = std::max(IntOr(s, 0, A_SHOT, shot, ShotF::Start), 0);
  int stop = IntOr(s, -1, A_SHOT, shot, ShotF::Stop);
  if (stop < start) return;
  int mode = IntOr(s, 0, A_SHOT, shot, ShotF::StabilizeMode);
  int il = IntOr(s, 0, A_SHOT, shot, ShotF::Interlace);
  bool fields = il == 1 || il == 2;
  StabPathFilter filter;
  filter.rate = DoubleOr(s, 24.0, A_SHOT, shot, ShotF::Rate) * (fields ? 0.5 : 1.0);

  Tab<Vector> actual = ReadPath(s, shot, ShotF::StabilizeActual, start, stop);
  if ((mode & 0x21) != 0x21) {
    for (int f = start; f <= stop; ++f) actual[f] = AnglesOf(Transposed(FromAngles(actual[f])));
    Unwrap(actual, start, stop);
  }
  Tab<double> freq;
  int freqKeys = 0;
  if (ListElemType(s, A_SHOT, shot, ShotF::Frequency) == DT_GENKEY) {
    GenKeyChan chan;
    chan.Attach(s, 1, A_SHOT, shot, ShotF::Frequency);
    freqKeys = chan.KeyCount();
    for (int f = 0; f <= stop; ++f) freq.Append(f >= start ? static_cast<float>(chan.Eval1(f)) : 0.0);
  } else {
    for (int f = 0; f <= stop; ++f) freq.Append(0.01);
  }
  Tab<Vector> ref;
  for (int f = 0; f <= stop; ++f) ref.Append(Vector{0, 0, 0});
  auto comp = [](Vector& v, int c) -> double& { return c == 0 ? v.x : c == 1 ? v.y : v.z; };

  auto copy = [&](int c) {
    for (int f = start; f <= stop; ++f) comp(ref[f], c) = comp(actual[f], c);
  };
  auto peg = [&](int c) {
    for (int f = start; f <= stop; ++f) {
      int src = fields && ((f - start) & 1) && start + 1 <= stop ? start + 1 : start;
      comp(ref[f], c) = comp(actual[src], c);
    }
  };
  auto filterAxis = [&](int c) {
    for (int parity = 0; parity < (fields ? 2 : 1); ++parity) {
      Tab<double> x, fr, y;
      Tab<int> at;
      for (int f = start + parity; f <= stop; f += fields ? 2 : 1) {
        x.Append(comp(actual[f], c));
        fr.Append(freq[f]);
        at.Append(f);
      }
      if (x.Count() == 0) continue;
      if (freqKeys > 1) filter.FilterVariable(x, fr, &y);
      else filter.FilterConstant(x, &y, fr[0]);
      for (int i = 0; i < at.Count(); ++i) comp(ref[at[i]], c) = y[i];
    }
  };
  for (int c = 0; c < 2; ++c) {
    if (!(mode & 0x01)) copy(c);
    else if (mode & 0x20) peg(c);
    else filterAxis(c);
  }
  if (!(mode & 0x02)) copy(2);
  else if (mode & 0x40) peg(2);
  else filterAxis(2);
  PutShotStabPath(s, 1, shot, ref, start, stop);
}

// ------------------------------------------------------------ auto-scale

namespace {

// How far the output frame reaches past the source image from its centre;
// <= 1 when covered. -1 when it cannot be measured.
double Coverage(QilI* s, int shot, int frame, double box[4]) {
  double centre[2];
  if (!gWarp.outputBounds || !gWarp.outputBounds(s, shot, frame, box, centre)) return -1;
  double hx = centre[0], hy = centre[1];
  double r = 0;
  r = std::max(r, (box[0] - hx) / (-1 - hx));
  r = std::max(r, (box[1] - hy) / (-1 - hy));
  r = std::max(r, (box[2] - hx) / (1 - hx));
  r = std::max(r, (box[3] - hy) / (1 - hy));
  return r;
}

}  // namespace

void AutoScaleShotStabilizer(QilI* s, int shot) {
  int mode = IntOr(s, 0, A_SHOT, shot, ShotF::StabilizeMode);
  s->DeleteShotAdjustScaleKeys(shot, 0, 8);
  s->SetShotAdjustScaleKey(shot, 0, 1.0);
  if (mode & 0x08) s->DeleteShotAdjustMotionKeys(shot, 0, 8);
  int start = std::max(IntOr(s, 0, A_SHOT, shot, ShotF::Start), 0);
  int stop = IntOr(s, -1, A_SHOT, shot, ShotF::Stop);
  if (stop < start || !gWarp.outputBounds) return;
  double maxScale = DoubleOr(s, 1.0, A_SHOT, shot, ShotF::MaxScale);
  Tab<unsigned char> counts;
  for (int f = 0; f <= stop; ++f) counts.Append(0);
  // Each pass either finds every measured frame covered or raises a frame's
  // count; a frame over 15 drops out, so the loop ends.
  for (;;) {
    double rmax = -1, box[4];
    int fw = -1;
    for (int f = start; f <= stop; ++f) {
      if (counts[f] > 15) continue;
      double r = Coverage(s, shot, f, box);
      if (r > rmax) { rmax = r; fw = f; }
    }
    if (fw < 0 || rmax <= 1) return;
    ++counts[fw];
    int kf = (mode & 0x04) ? fw : 0;
    double base = s->GetShotAdjustScale(shot, kf);
    for (int i = 0; i < 10; ++i) {
      s->SetShotAdjustScaleKey(shot, kf, base * rmax * 1.001);
      double t = Coverage(s, shot, fw, box);
      if (t < 0 || (t >= 0.995 && t < 1)) break;
      rmax *= t;
    }
    if (s->GetShotAdjustScale(shot, kf) <= maxScale) continue;
    s->SetShotAdjustScaleKey(shot, kf, maxScale);
    if (!(mode & 0x08)) {
      counts[fw] = 16;
      continue;
    }
    double aspect = DoubleOr(s, 1.0, A_SHOT, shot, ShotF::PaddedAspect);
    double g = GetShotStabFOV(s, shot, stop + 1) * 0.5, vang = std::atan(std::tan(g) / aspect);
    for (int pass = 0; pass < 3; ++pass) {
      if (Coverage(s, shot, fw, box) < 0) break;
      if ((box[0] < -1 && box[2] > 1) || (box[1] < -1 && box[3] > 1)) break;
      double m[2];
      s->GetShotAdjustMotion(shot, fw, m);
      bool moved = false;
      if (box[2] > 1) { m[0] -= (box[2] - 1) * g; moved = true; }
      if (box[0] < -1) { m[0] += (-1 - box[0]) * g; moved = true; }
      if (box[3] > 1) { m[1] -= (box[3] - 1) * vang; moved = true; }
      if (box[1] < -1) { m[1] += (-1 - box[1]) * vang; moved = true; }
      if (!moved) break;
      s->SetShotAdjustMotionKey(shot, fw, m[0], m[1]);
    }
  }
}
