/*
 * Carries a curve's control points through a shot with a plane projective map fitted anew for each
 * keyed frame. RunRoughImport reads the points once at the current frame; each step then pairs the
 * selected trackers' positions there with those at the target frame, fits the map and applies it
 * to the points. Since pairs and points both start from that one frame, fitting errors do not
 * build up from key to key.
 */
#include "curves/roughfit.h"

#include <cmath>

#include "core/matrix.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

constexpr int kTrackValid = 4;  // GetPos2D's flag of a valid, enabled position
// A denominator below this part of its terms' size sends the point towards
// infinity (the fit is not exact enough to tell it from 0): keys there would
// be neither finite nor meaningful.
constexpr double kSmallestDenominator = 1e-6;

void Row(Matrix& A, Matrix& b, int r, std::initializer_list<double> a, double rhs) {
  int c = 0;
  for (double x : a) A.At(r, c++) = x;
  b.At(r, 0) = rhs;
}

int Frame(QilI* s, int shot, int field) { return s->GetInt(A_SHOT, shot, field); }

}  // namespace

bool FitRoughHomography(const std::vector<Point>& from, const std::vector<Point>& to, double h[8]) {
  const int n = static_cast<int>(std::min(from.size(), to.size()));
  if (n < 1) return false;
  // The pairs give two rows each; fewer than four pairs are completed by
  // rows that pin what they cannot determine, so the system has 8 rows.
  const int rows = std::max(2 * n, 8);
  Matrix A(rows, 8), b(rows, 1), x(8, 1);
  int r = 0;
  double mx = 0, my = 0;
  for (int i = 0; i < n; ++i) {
    const double X = from[i].x, Y = from[i].y, u = to[i].x, v = to[i].y;
    // The division is multiplied out to make the equation linear: h0 X + h1 Y + h2 = u (h6 X + h7
    // Y + 1), with the h6 and h7 terms moved left.
    Row(A, b, r++, {X, Y, 1, 0, 0, 0, -u * X, -u * Y}, u);
    Row(A, b, r++, {0, 0, 0, X, Y, 1, -v * X, -v * Y}, v);
    mx += (u - X) / n;
    my += (v - Y) / n;
  }
  // Three pairs give six rows; these two zero h6 and h7, which completes the eight and leaves an
  // affine map.
  if (n <= 3) {
    Row(A, b, r++, {0, 0, 0, 0, 0, 0, 1, 0}, 0);
    Row(A, b, r++, {0, 0, 0, 0, 0, 0, 0, 1}, 0);
  }
  if (n == 2) {
    Row(A, b, r++, {0, 0, 1, 0, 0, 0, 0, 0}, mx);
    Row(A, b, r++, {0, 0, 0, 0, 0, 1, 0, 0}, my);
  }
  // With h0 = h4 = 1 and h1 = h3 = 0, a pair going from (0.2, 0.1) to (0.5, 0.1) gives h2 = 0.3
  // and h5 = 0.
  if (n == 1) {
    Row(A, b, r++, {0, 1, 0, 0, 0, 0, 0, 0}, 0);
    Row(A, b, r++, {0, 0, 0, 1, 0, 0, 0, 0}, 0);
    Row(A, b, r++, {1, 0, 0, 0, 0, 0, 0, 0}, 1);
    Row(A, b, r++, {0, 0, 0, 0, 1, 0, 0, 0}, 1);
  }
  if (Matrix::SolveSVD(A, x, b, nullptr, -1e-6) < 0) return false;
  for (int i = 0; i < 8; ++i) {
    if (!std::isfinite(x.At(i, 0))) return false;
    h[i] = x.At(i, 0);
  }
  return true;
}

bool ApplyRoughHomography(const double h[8], Point p, Point* out) {
  const double d = h[6] * p.x + h[7] * p.y + 1;
  const double size = std::fabs(h[6] * p.x) + std::fabs(h[7] * p.y) + 1;
  // Negated so that a NaN denominator is refused too. With h6 x = -1 and h7 = 0, d is 0 against a
  // size of 2, and the point is refused.
  if (!(std::fabs(d) >= kSmallestDenominator * size)) return false;
  const Point q{(h[0] * p.x + h[1] * p.y + h[2]) / d, (h[3] * p.x + h[4] * p.y + h[5]) / d};
  if (!std::isfinite(q.x) || !std::isfinite(q.y)) return false;
  *out = q;
  return true;
}

void SelectedCameraTrackers(QilI* s, int camera, std::vector<int>* out) {
  out->clear();
  if (camera < 0 || camera >= s->GetSafeCount(A_OBJ) || s->GetSafeType(A_OBJ, camera, ObjF::Trackers) != DT_LIS) return;
  const int trackers = s->GetSafeCount(A_TRACKER);
  for (int i = 0, n = s->GetCount(A_OBJ, camera, ObjF::Trackers); i < n; ++i) {
    const int t = s->GetInt(A_OBJ, camera, ObjF::Trackers, i);
    if (t >= 0 && t < trackers && s->GetInt(A_TRACKER, t, TrkF::Selected)) out->push_back(t);
  }
}

int RunRoughImport(QilI* s, int curve, const RoughImportRun& run) {
  if (curve < 0 || curve >= s->GetSafeCount(A_CURVE) || run.step == 0) return -1;
  const int camera = s->GetInt(A_CURVE, curve, CurveF::Object);
  if (camera < 0 || camera >= s->GetSafeCount(A_OBJ)) return -1;
  const int shot = s->GetInt(A_OBJ, camera, ObjF::Shot);
  if (shot < 0 || shot >= s->GetSafeCount(A_SHOT)) return -1;
  const int start = Frame(s, shot, ShotF::Start), stop = Frame(s, shot, ShotF::Stop);
  const int f0 = s->currentFrame, points = s->CurvePointCount(curve);
  std::vector<Point> at0(static_cast<size_t>(points));
  for (int i = 0; i < points; ++i) at0[i] = s->GetCurvePoint(curve, i, f0);
  std::vector<int> trackers;
  SelectedCameraTrackers(s, camera, &trackers);
  std::vector<Point> from, to, keyed(static_cast<size_t>(points));
  const bool forward = run.step > 0;
  int b = f0, end = f0;
  for (;;) {
    int l = b + run.step;
    // The last step is shortened to land on the shot's end: from 95 by 10 with a stop at 100, it
    // keys 100. The next pass starts at the stop, is not shortened and leaves the loop.
    if (forward && b < stop && l > stop) l = stop;
    if (!forward && b > start && l < start) l = start;
    if (l > stop || l < start) {
      end = l > stop ? stop : start;
      break;
    }
    // Set before the checks below, so a step that is given up still returns its target frame,
    // though nothing was keyed there.
    end = l;
    bool met = false;
    for (int f = forward ? b + 1 : b - 1; !met && (forward ? f <= l : f >= l); f += forward ? 1 : -1)
      met = s->IsCurveKeyed(curve, -1, f);
    if (met) break;
    from.clear();
    to.clear();
    for (int t : trackers) {
      double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
      if (!(s->GetPos2D(t, f0, &u0, &v0) & kTrackValid) || !(s->GetPos2D(t, l, &u1, &v1) & kTrackValid)) continue;
      from.push_back({u0, v0});
      to.push_back({u1, v1});
    }
    if (static_cast<int>(from.size()) < std::max(run.minTrackers, 1)) break;
    double h[8];
    if (!FitRoughHomography(from, to, h)) break;
    // A step whose map sends some point to infinity ends the import there
    // rather than storing keys no view can show.
    bool finite = true;
    for (int i = 0; finite && i < points; ++i) finite = ApplyRoughHomography(h, at0[i], &keyed[i]);
    if (!finite) break;
    // Written only once every point has a finite image, so a frame is keyed whole or not at all.
    for (int i = 0; i < points; ++i) s->SetCurvePoint(curve, i, l, keyed[i].x, keyed[i].y, false);
    b = l;
  }
  s->RecalcCurvePoint(curve, -1);
  SetCurrentFrame(s, end);
  return end;
}
