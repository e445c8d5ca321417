// The lens grid's output: padding that centres the lens, the lens stored as
// a preset or as distortion keys, the workflow's zoom or padding, and check
// lines along the largest complete rectangle of the grid.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/base/errorlog.h"
#include "lens/correctedrect.h"
#include "lens/lensfilewriter.h"
#include "lens/lensgridrun.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// The warp stages the tracks go through: projective, lens and padding,
// from the source towards the output.
constexpr int kPrepTrackFlags = 2 | 4 | 8;

// Every radial coefficient times the matching power of h.
void Rescale(LensGridTrial* t, double h) {
  // When the image grows by h, a radius r becomes r / h in the new units, so the coefficient of
  // r^n needs h^n to keep the same bend. With h = 1.25, k = 0.1 becomes 0.15625, and at the old
  // radius 1, now 0.8, both give 0.1.
  const double h2 = h * h, h3 = h2 * h, h4 = h3 * h, h5 = h4 * h, h6 = h5 * h;
  t->k *= h2, t->c *= h3, t->q *= h4, t->p *= h5;
  t->d2 *= h2, t->d3 *= h3, t->d4 *= h4, t->d5 *= h5, t->d6 *= h6;
}

// Without a preset only k and c are stored, as keys at the reference frame. With one, the shot
// gets the preset's name only after the file has been written; a failure leaves its reason in
// presetError.
bool StoreLens(LensGridState* st) {
  LensGridTrial& L = st->trials[0];
  QilI* s = st->scene;
  const int f = st->opt.referenceFrame;
  if (!st->opt.writePreset) {
    s->SetShotDistortKey(st->shot, f, L.k);
    s->SetShotCubicKey(st->shot, f, L.c);
    return true;
  }
  std::string error;
  if (WriteLensGridFile(*st, st->opt.presetPath.c_str(), st->opt.presetName.c_str(), &error)) {
    s->SetString(st->opt.presetName.c_str(), A_SHOT, st->shot, ShotF::LensPresetName);
    return true;
  }
  st->presetError = error;
  return false;
}

// The order is left, top, right, bottom, as in the pads and out arrays of the callers.
void SetPads(LensGridState* st, const double p[4]) {
  st->scene->SetDouble(p[0], A_SHOT, st->shot, ShotF::PadLeft);
  st->scene->SetDouble(p[1], A_SHOT, st->shot, ShotF::PadTop);
  st->scene->SetDouble(p[2], A_SHOT, st->shot, ShotF::PadRight);
  st->scene->SetDouble(p[3], A_SHOT, st->shot, ShotF::PadBottom);
}

double Pad(LensGridState* st, int field) {
  QilI* s = st->scene;
  // A field that is not set as a double reads as 0.
  return s->GetSafeType(A_SHOT, st->shot, field) == DT_DBL ? s->GetDouble(A_SHOT, st->shot, field) : 0.0;
}

bool SlotValidAt(const LensGridState& st, int fi, int col, int row) {
  return FindGridPoint(st, fi, col, row) != nullptr;
}

// Tries every column span that contains column 0 and, for each, the outermost complete rows on
// both sides of row 0, then draws the four sides of the span with the most nodes.
void AddCheckLines(LensGridState* st) {
  const int fi = 0;  // the reference frame leads the frame list
  if (st->minCol > 0 || st->frames.empty()) return;
  long best = 0;
  int bl = 0, br = 0, bt = 0, bb = 0;
  for (int lc = st->minCol; lc <= 0; ++lc)
    for (int rc = 0; rc <= st->maxCol; ++rc) {
      auto complete = [&](int row) {
        for (int c = lc; c <= rc; ++c)
          if (!SlotValidAt(*st, fi, c, row)) return false;
        return true;
      };
      // Impossible values that mean no row was found: a real top is at most 0 and a real bottom at
      // least 0.
      int top = 1, bottom = -1;
      for (int r = 0; r >= st->minRow; --r)
        if (complete(r)) top = r;
      for (int r = 0; r <= st->maxRow; ++r)
        if (complete(r)) bottom = r;
      if (top > 0 || bottom < 0) continue;
      // Both ends count, so columns -2..3 and rows -1..2 give 6 * 4 = 24 nodes. On a tie the first
      // span found stays.
      const long area = static_cast<long>(rc - lc + 1) * (bottom - top + 1);
      if (area > best) best = area, bl = lc, br = rc, bt = top, bb = bottom;
    }
  if (!best) return;
  const int f = st->frames[0];
  // Left, right, top and bottom side, each as column and row of its two ends; l and l + 2 below
  // point at those ends.
  const int lines[4][4] = {{bl, bt, bl, bb}, {br, bt, br, bb}, {bl, bt, br, bt}, {bl, bb, br, bb}};
  for (const auto& l : lines) AddGridCheckLine(st, l, l + 2, f);
  st->scene->SetInt(f, A_OBJ, st->opt.object, ObjF::CheckFrame);
}

}  // namespace

void GetCorrectedRect(const LensGridState& st, int mode, double rect[4]) {
  ShotCorrectedRect(st.scene, st.shot, st.opt.referenceFrame, mode, rect);
}

// Widens the pads p, given as fractions of the image size, until the rectangle R fits, then steers
// the padded width to a multiple of 16. Example: W 1920, H 1080, R at -1.1 and 1.1 on both axes
// and no pads end at a width of 2144.
void TwoPassPadding(int W, int H, const double R[4], const double p[4], double out[4]) {
  const double pl = p[0], pt = p[1], pr = p[2], pb = p[3];
  // How far R reaches past the image edges at -1 and 1; 0 when it lies inside.
  const double ox = std::max({0.0, R[2] - 1, -(1 + R[0])}), oy = std::max({0.0, R[3] - 1, -(1 + R[1])});
  // The larger overshoot serves both axes, plus a margin of 16 / H. The image spans 2 units, so g
  // becomes g / 2 as a fraction of its size: 0.1148 gives Q = 0.0574.
  const double g = std::max(ox, oy) + 16.0 / H, Q = g / 2, S = 1 + Q;
  // Each pad grows by Q times the padded size: L equals pl + Q * (1 + pl + pr).
  const double L = S * pl + Q * (1 + pr), Rt = Q * (1 + pl) + S * pr;
  const double T = S * pt + Q * (1 + pb), B = Q * (1 + pt) + S * pb;
  const double n = W + std::rint(L * W) + std::rint(Rt * W);
  // The share each side needs to reach the next multiple of 16. In the example n is 1920 + 110 +
  // 110 = 2140, 4 short of 2144, so e = 4 / 2140 / 2. The same e goes to top and bottom, which
  // keeps the proportions.
  const double e = (std::ceil(n / 16) * 16 - n) / n / 2, V = 1 + e;
  double top = V * T + (1 + B) * e, bottom = e * (1 + T) + B * V;
  double left = V * L + (1 + Rt) * e, right = e * (1 + L) + Rt * V;
  const double n2 = W + std::rint(left * W) + std::rint(right * W);
  // Rounding the pads to whole pixels can move the width off the multiple, so the nearest one is
  // taken again: 2151 gives 2144 and 2152 gives 2160. The difference goes to the wider side pad
  // only.
  const double round16 = std::floor((n2 + 8) / 16) * 16;
  const double e2 = (round16 - n2) / n2;
  (left > right ? left : right) += e2;
  out[0] = left, out[1] = top, out[2] = right, out[3] = bottom;
}

bool WriteLensGridFile(const LensGridState& st, const char* path, const char* title, std::string* error) {
  // Trial 0 stands for all frames, as the lens is common to them by now.
  const LensGridTrial& L = st.trials[0];
  const double a = st.aspect;
  LensFileWriter w(LensFileLayout::kGrid, title);
  w.Info("n2", L.k), w.Info("n3", L.c), w.Info("n4", L.q), w.Info("n5", L.p);
  w.Info("d2", L.d2), w.Info("d3", L.d3), w.Info("d4", L.d4), w.Info("d5", L.d5), w.Info("d6", L.d6);
  // Dividing by the aspect turns u0 into units of half the image width; v0 is already in half
  // heights.
  w.Info("u0", L.u0 / a), w.Info("v0", L.v0), w.Info("rms", st.finalError);
  QilI* s = st.scene;
  if (st.opt.higherOrder) {
    w.SettingTitle();
  } else {
    w.Setting("quadratic", L.k);
    w.Setting("cubic", L.c);
  }
  auto pad = [&](int field) {
    // Without a scene the pads are written as 0 and the scale as 1.
    return s && s->GetSafeType(A_SHOT, st.shot, field) == DT_DBL ? s->GetDouble(A_SHOT, st.shot, field) : 0.0;
  };
  w.Padding(pad(ShotF::PadLeft), pad(ShotF::PadRight), pad(ShotF::PadTop), pad(ShotF::PadBottom));
  w.Setting("scale", s ? s->GetShotAdjustScale(st.shot, st.opt.referenceFrame) : 1.0);
  // The tables reach ten corner radii in steps of 0.01; for an aspect of 4/3 that is 16.67, or at
  // most 1667 entries. Sample gets the bent radius and Curve the bare factor, and either ends its
  // table early by returning false.
  const double limit = 10 * std::sqrt(a * a + 1);
  for (int i = 0; i * 0.01 <= limit; ++i) {
    const double r = i * 0.01;
    if (!w.Sample(r, r * GridRadialFactor(L, r, r * r))) break;
  }
  for (int i = 0; i * 0.01 <= limit; ++i) {
    const double r = i * 0.01;
    if (!w.Curve(r, GridRadialFactor(L, r, r * r))) break;
  }
  Str why;
  if (w.Write(path, &why)) return true;
  *error = std::string("Could not write the lens preset ") + path + ": " + why.Text();
  return false;
}

// Adds nothing unless both end nodes have a tracker seen at this frame.
void AddGridCheckLine(LensGridState* st, const int A[2], const int B[2], int frame) {
  const int fi = st->FrameIndex(frame);
  if (fi < 0) return;
  int ta = -1, tb = -1;
  for (size_t j = 0; j < st->slots.size(); ++j) {
    if (!st->Obs(fi, static_cast<int>(j))) continue;
    if (st->slots[j].col == A[0] && st->slots[j].row == A[1]) ta = st->slots[j].tracker;
    if (st->slots[j].col == B[0] && st->slots[j].row == B[1]) tb = st->slots[j].tracker;
  }
  if (ta < 0 || tb < 0) return;
  QilI* s = st->scene;
  const int obj = st->opt.object;
  const int n = s->GetSafeType(A_OBJ, obj, ObjF::CheckPoints) == DT_LIS ? s->GetSafeCount(A_OBJ, obj, ObjF::CheckPoints) : 0;
  // Points are stored in pairs, so an odd leftover point is overwritten: with n = 5 the new line
  // goes to entries 4 and 5 and its word is number 2.
  const int d = 2 * (n / 2);
  // Where the trackers are now: in the corrected image once their tracks
  // were carried into it.
  Point a{}, b{};
  s->GetPos2DRaw(ta, frame, &a.x, &a.y, false);
  s->GetPos2DRaw(tb, frame, &b.x, &b.y, false);
  s->Set(DT_POINT, &a, sizeof a, A_OBJ, obj, ObjF::CheckPoints, d);
  s->Set(DT_POINT, &b, sizeof b, A_OBJ, obj, ObjF::CheckPoints, d + 1);
  s->SetInt(0, A_OBJ, obj, ObjF::CheckWords, n / 2);
}

// The steps build on each other: pads, rescaled lens, stored lens, then the corrected rectangle,
// then zoom or more padding, and at the end the tracks and check lines.
void ApplyLensGridOutput(LensGridState* st) {
  QilI* s = st->scene;
  LensGridTrial& L = st->trials[0];
  // Both axes grow by the same m, so the shape is kept and the lens centre lands in the middle. U
  // = 0.04 and v0 = -0.1 give m = 0.1 with pads left 0.03, right 0.07, top 0.1 and bottom 0.
  const double a = st->aspect, U = L.u0 / a, m = std::max(std::fabs(U), std::fabs(L.v0));
  const double pads[4] = {(m - U) / 2, (m - L.v0) / 2, (m + U) / 2, (m + L.v0) / 2};
  SetPads(st, pads);
  // The padded image is 1 + m times as large, and the coefficients must match it before they are
  // stored.
  Rescale(&L, 1 + m);
  // Without its preset the lens has nowhere to live: the output ends with
  // the pads and the rescaled coefficients, and the run says why.
  if (!StoreLens(st)) return;
  const int f = st->opt.referenceFrame;
  if (st->opt.workflow == 2) {
    double R[4], out[4];
    GetCorrectedRect(*st, 1, R);
    DebugLog("TwoPass: initial rect x %lg..%lg y %lg..%lg\n", R[0], R[2], R[1], R[3]);
    const int W = st->width;
    TwoPassPadding(W, st->height, R, pads, out);
    SetPads(st, out);
    // Ratio of the new padded width to the first one, in whole pixels as the image will really
    // have. The coefficients already include the first pads, so only this extra growth is applied
    // to them.
    const double h = (W + std::rint(W * out[0]) + std::rint(W * out[2])) /
                     (W + std::rint(W * pads[0]) + std::rint(W * pads[2]));
    Rescale(&L, h);
    StoreLens(st);
    GetCorrectedRect(*st, 1, R);
    DebugLog("TwoPass: final rect x %lg..%lg y %lg..%lg\n", R[0], R[2], R[1], R[3]);
    s->InvalidateShotFrames(st->shot, 1);
    // Uses the old width W and the same rounding as TwoPassPadding, so the size agrees with the
    // multiple of 16 reached there.
    st->width = W + static_cast<int>(std::rint(W * out[0]) + std::rint(W * out[2]));
    st->height = st->height + static_cast<int>(std::rint(st->height * out[1]) + std::rint(st->height * out[3]));
    DebugLog("Image Size increased to %d x %d\n", st->width, st->height);
  } else {
    double R[4];
    GetCorrectedRect(*st, 0, R);
    // A rectangle whose low edge lies past its high edge is empty, and then no zoom or output size
    // is set.
    if (R[0] <= R[2] && R[1] <= R[3]) {
      DebugLog("OnePass: initial rect x %lg..%lg y %lg..%lg\n", R[0], R[2], R[1], R[3]);
      double z = 0;
      // The edge nearest the centre decides: with edges at 0.95 and 0.9 the zoom is 1 / 0.9, about
      // 1.11, which brings the 0.9 edge to 1.
      for (double e : R) z = std::max(z, 1 / std::fabs(e));
      DebugLog("OnePass: zoom by %lg\n", z);
      // Multiplied into the scale already there, so an earlier adjustment is kept.
      s->SetShotAdjustScaleKey(st->shot, f, s->GetShotAdjustScale(st->shot, f) * z);
      GetCorrectedRect(*st, 0, R);
      DebugLog("OnePass: final rect x %lg..%lg y %lg..%lg\n", R[0], R[2], R[1], R[3]);
      const double raw = Pad(st, ShotF::RawBackPlateWidth);
      // Zooming in shows less of the plate, so its width shrinks by the same factor: 36 at a zoom
      // of 1.2 becomes 30.
      s->SetDouble(raw / z, A_SHOT, st->shot, ShotF::RawBackPlateWidth);
      s->SetInt(st->width, A_SHOT, st->shot, ShotF::OutHRes);
      s->SetInt(st->height, A_SHOT, st->shot, ShotF::OutVRes);
      s->SetDouble(a, A_SHOT, st->shot, ShotF::OutAspect);
      const int mode = s->GetSafeType(A_SHOT, st->shot, ShotF::StabilizeMode) == DT_INT
                           ? s->GetInt(A_SHOT, st->shot, ShotF::StabilizeMode)
                           : 0;
      // The bits already in the mode are kept and 0x80 is added to them.
      s->SetInt(mode | 0x80, A_SHOT, st->shot, ShotF::StabilizeMode);
    }
  }
  s->SetInt(1, A_SHOT, st->shot, ShotF::Interpolation);
  // The tracks were measured on the distorted image: they move with it
  // through the lens, padding and zoom just set up.
  ShotApplyPrepToTrackers(s, st->shot, kPrepTrackFlags);
  // Has to come after the tracks have moved, because the check lines take the trackers' current
  // positions.
  AddCheckLines(st);
}
