#include "lens/lensgridfits.h"

#include <cmath>
#include <limits>
#include <vector>

#include "core/varmet.h"

namespace {

constexpr double kFiveDeg = 5.0 * 3.14159265358979323846 / 180.0;
constexpr double kLnMin = -6.907755278982137, kLnMax = 2.302585092994046;  // ln 0.001, ln 10

// One parameter: where it lives in the work record, its scale and bounds.
// The bounds set the minimiser's scale; a kept parameter is also never
// evaluated or written back outside them.
struct Param {
  double LensGridTrial::*field;
  double* at;
  double scale;
  double low, high;
  int held;
  bool kept;
  double Value(double v) const { return (kept ? std::fmin(std::fmax(v, low), high) : v) * scale; }
};

double PixelScale(const LensGridState& st, int power) {
  const double s = std::pow(st.ToHpix(1.0), power);
  return std::isfinite(s) && s > 0.0 ? s : 1.0;
}

// A fit over a work copy of the record; the subclasses give the objective.
// The minimiser sees the objective in pixels (squared for the squared
// sums): its gradient test is relative to max(f, 1), so a sum of squares in
// image units, far below 1, would end the fit long before the minimum.
class GridFit : public VarMet {
public:
  GridFit(const LensGridContext& cx, int power) : cx(cx), scale(PixelScale(*cx.st, power)) {}
  double ParamLow(int i) override { return ps[i].low; }
  double ParamHigh(int i) override { return ps[i].high; }
  int DerivMode(int i) override { return ps[i].held ? 0 : 2; }
  int MaxIterations() override { return 120; }
  int Restarts() override { return 5; }
  double DerivStep() override { return 5e-6; }
  double Evaluate() override {
    for (int i = 0; i < n; ++i) *ps[i].at = ps[i].Value(params[i]);
    return Objective() * scale;
  }
  virtual double Objective() = 0;

  void Add(LensGridTrial* work, double LensGridTrial::*field, double scale, double low, double high, int held = 0,
           bool kept = false) {
    ps.push_back({field, &(work->*field), scale, low, high, held, kept});
  }
  // The grid's place and angles, free in both per-frame fits.
  void AddPose(LensGridTrial* work) {
    Add(work, &LensGridTrial::xg, 1, -2.1, 2.1);
    Add(work, &LensGridTrial::yg, 1, -2.1, 2.1);
    Add(work, &LensGridTrial::rx, 1, -kFiveDeg, kFiveDeg);
    Add(work, &LensGridTrial::ry, 1, -kFiveDeg, kFiveDeg);
    Add(work, &LensGridTrial::rz, 1, -kFiveDeg, kFiveDeg);
  }
  // The common run; the record gets the work copy's parameters back when
  // the error fell. `rms` turns an objective into the reported error.
  template <class Rms>
  int Run(LensGridTrial* record, Rms rms) {
    Setup(static_cast<int>(ps.size()));
    std::vector<double> start(ps.size()), u(ps.size());
    for (size_t i = 0; i < ps.size(); ++i) start[i] = *ps[i].at / ps[i].scale;
    for (int i = 0; i < n; ++i) params[i] = start[static_cast<size_t>(i)];
    const double e0 = Evaluate() / scale;
    for (int i = 0; i < n; ++i) u[static_cast<size_t>(i)] = halfRange[i] != 0.0 ? (start[static_cast<size_t>(i)] - centre[i]) / halfRange[i] : 0.0;
    const int converged = Minimize(u.data());
    const double e1 = fval / scale;
    std::vector<double> best(params, params + n);
    const double before = rms(e0), after = rms(e1);
    const int better = before > after;
    record->its += iteration - 1;
    record->res += pass;
    // Held parameters keep the record's values to the last bit.
    if (better)
      for (size_t i = 0; i < best.size(); ++i)
        if (!ps[i].held) record->*(ps[i].field) = ps[i].Value(best[i]);
    record->errorBefore = before;
    record->error = better ? after : before;
    return converged;
  }

  const LensGridContext& cx;
  const double scale;
  std::vector<Param> ps;
};

// Weighted squared residuals of one frame; the weights' squares summed too.
double FrameSum(const LensGridContext& cx, const LensGridTrial& lens, int rational, double* weights) {
  const LensGridState& st = *cx.st;
  double sum = 0.0, w2 = 0.0;
  for (size_t j = 0; j < st.slots.size(); ++j) {
    const double* o = st.Obs(lens.index, static_cast<int>(j));
    if (!o) continue;
    double pr[2];
    GridFitPredict(lens, lens, st.slots[j].col, st.slots[j].row, rational, pr);
    const double w = st.slots[j].weight;
    sum += w * w * ((o[0] - pr[0]) * (o[0] - pr[0]) + (o[1] - pr[1]) * (o[1] - pr[1]));
    w2 += w * w;
  }
  *weights = w2;
  return sum;
}


class LensGridVarMetPoly : public GridFit {
public:
  LensGridVarMetPoly(const LensGridContext& cx, const LensGridTrial& f, int hold) : GridFit(cx, 2), work(f) {
    work.zo = 0.0;
    const double* s = cx.coefScale;
    const int centreHeld = (hold & kHoldCentre) || cx.holdCentre;
    Add(&work, &LensGridTrial::u0, 1, -0.3, 0.3, centreHeld);
    Add(&work, &LensGridTrial::v0, 1, -0.2, 0.2, centreHeld);
    Add(&work, &LensGridTrial::k, s[0], -1, 1, hold & kHoldK);
    Add(&work, &LensGridTrial::c, s[1], -1, 1, hold & kHoldC);
    Add(&work, &LensGridTrial::q, s[2], -1, 1, (hold & kHoldQ) || !cx.fitQuartic);
    Add(&work, &LensGridTrial::xs, 1, 0, 0.5, hold & kHoldXs);
    Add(&work, &LensGridTrial::ys, 1, 0, 0.5, hold & kHoldYs);
    // Within one frame the tilt is seen mostly as the product of the
    // perspective strength and the angles; unbounded, the fit slides along
    // that product to strengths far past 10 and stops there, well off the
    // frame's lens. The strength stays inside its range.
    Add(&work, &LensGridTrial::rc, 1, kLnMin, kLnMax, hold & kHoldRc, true);
    AddPose(&work);
  }
  double Objective() override { return FrameSum(cx, work, 0, &weights); }
  LensGridTrial work;
  double weights = 0.0;
};

class PerFramePoseFit : public GridFit {
public:
  PerFramePoseFit(const LensGridContext& cx, const LensGridTrial& f) : GridFit(cx, 2), work(f) {
    work.zo = work.rx = work.ry = work.rz = 0.0;
    Add(&work, &LensGridTrial::zo, 1, -0.5, 0.5);
    AddPose(&work);
  }
  double Objective() override { return FrameSum(cx, work, 1, &weights); }
  LensGridTrial work;
  double weights = 0.0;
};

class LensMasterPVarMet : public GridFit {
public:
  LensMasterPVarMet(const LensGridContext& cx, const LensGridTrial& lens) : GridFit(cx, 1), work(lens) {
    const double* s = cx.coefScale;
    const int high = !cx.fitQuartic;
    Add(&work, &LensGridTrial::u0, 1, -0.3, 0.3, cx.holdCentre);
    Add(&work, &LensGridTrial::v0, 1, -0.2, 0.2, cx.holdCentre);
    Add(&work, &LensGridTrial::k, s[0], -1, 1);
    Add(&work, &LensGridTrial::c, s[1], -1, 1);
    Add(&work, &LensGridTrial::q, s[2], -1, 1, high);
    Add(&work, &LensGridTrial::p, s[3], -1, 1, high);
    Add(&work, &LensGridTrial::d2, s[0], -1, 1, high);
    Add(&work, &LensGridTrial::d3, s[1], -1, 1, high);
    Add(&work, &LensGridTrial::d4, s[2], -1, 1, high);
    Add(&work, &LensGridTrial::d5, s[3], -1, 1, high);
    Add(&work, &LensGridTrial::d6, s[4], -1, 1, high);
    Add(&work, &LensGridTrial::xs, 1, 0, 0.5);
    Add(&work, &LensGridTrial::ys, 1, 0, 0.5);
  }
  double Objective() override { return LensGridRMS(cx, work); }
  LensGridTrial work;
};


}  // namespace

LensGridContext MakeLensGridContext(const LensGridState& st) {
  LensGridContext cx;
  cx.st = &st;
  cx.holdCentre = st.opt.noCentre;
  cx.fitQuartic = st.opt.higherOrder;
  for (int i = 0; i < 5; ++i) cx.coefScale[i] = st.w[2 + i] > 0.0 ? st.w[2 + i] : 1.0;
  return cx;
}

void GridFitPredict(const LensGridTrial& L, const LensGridTrial& P, double gx, double gy, int rational,
                    double out[2]) {
  const double X = L.xs * (gx - P.xg), Y = L.ys * (gy - P.yg);
  const double sa = std::sin(P.rx), ca = std::cos(P.rx), sb = std::sin(P.ry), cb = std::cos(P.ry);
  const double sc = std::sin(P.rz), cc = std::cos(P.rz);
  const double x1 = X * (sb * sa * sc + cb * cc) + Y * (sb * sa * cc - cb * sc);
  const double y1 = X * (ca * sc) + Y * (ca * cc);
  const double z1 = X * (cb * sa * sc - sb * cc) + Y * (cb * sa * cc + sb * sc);
  const double w = 1.0 / (z1 * std::exp(L.rc) + 1.0 + P.zo);
  const double x = x1 * w, y = y1 * w;
  const double r2 = x * x + y * y, r = std::sqrt(r2), r3 = r2 * r, r4 = r2 * r2;
  double f = 1.0 + L.k * r2 + L.c * r3 + L.q * r4;
  if (rational) f = (f + L.p * r4 * r) / (1.0 + L.d2 * r2 + L.d3 * r3 + L.d4 * r4 + L.d5 * r4 * r + L.d6 * r4 * r2);
  if (f < 0.0) f = 0.0;
  out[0] = L.u0 + f * x;
  out[1] = L.v0 + f * y;
}

double LensGridRMS(const LensGridContext& cx, const LensGridTrial& lens) {
  const LensGridState& st = *cx.st;
  double sum = 0.0;
  long count = 0;
  for (const LensGridTrial& P : st.trials) {
    LensGridTrial L = lens;
    L.zo = P.zo, L.xg = P.xg, L.yg = P.yg, L.rx = P.rx, L.ry = P.ry, L.rz = P.rz;
    for (size_t j = 0; j < st.slots.size(); ++j) {
      const double* o = st.Obs(P.index, static_cast<int>(j));
      if (!o) continue;
      double pr[2];
      GridFitPredict(L, L, st.slots[j].col, st.slots[j].row, 1, pr);
      sum += (o[0] - pr[0]) * (o[0] - pr[0]) + (o[1] - pr[1]) * (o[1] - pr[1]);
      ++count;
    }
  }
  return count ? std::sqrt(sum / count) : std::numeric_limits<double>::quiet_NaN();
}

int FitGridFramePoly(const LensGridContext& cx, int holdFlags, LensGridTrial* frame) {
  LensGridVarMetPoly fit(cx, *frame, holdFlags);
  return fit.Run(frame, [&](double e) { return std::sqrt(e / fit.weights); });
}

int PerFrameVarMetPoly::Fit() {
  PerFramePoseFit fit(cx, *frame);
  // The weight sum is the same at every evaluation: only the pose moves.
  return fit.Run(frame, [&](double e) { return std::sqrt(e / fit.weights); });
}

int FitGridMasterLens(const LensGridContext& cx, LensGridTrial* lens) {
  LensMasterPVarMet fit(cx, *lens);
  return fit.Run(lens, [](double e) { return e; });
}
