/*
 * Fits a closed cubic outline through a spline's points, flattens it to a polyline, and answers
 * containment, row and position queries from that. Both constructors feed the points in order and
 * then close the loop, which fits and samples the curve; after that the queries only read. Two
 * sets of parallel lists carry the state: points, corners, vertexNumbers and ctldis by control
 * point, and samples and cum by polyline point. Distances along the outline are measured on the
 * chords between control points, not on the curve itself.
 */
#include "roto/spline.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "camview/camlayers_pvt.h"
#include "core/spline.h"
#include "core/winding.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

// Bisection stops here even when the tolerance is not met (a tolerance of 0,
// a curve with a cusp), and an outline never holds more samples than this.
constexpr int kMaxDepth = 30;
constexpr size_t kMaxSamples = 1000000;

bool Finite(scene::UV p) { return std::isfinite(p.u) && std::isfinite(p.v); }

// Brings s into [0, total).
double Wrap(double s, double total) {
  s = std::fmod(s, total);
  if (s < 0) s += total;
  // A tiny negative s plus total can round to total itself, which is out of range, so it becomes
  // 0.
  return s < total ? s : 0;
}

}  // namespace

namespace scene {

Spline::Spline(QilI* scene, int spline, int frame, double tolerance_) : tolerance(tolerance_) {
  invert = FieldInt(scene, A_SPLINE, spline, SplF::Inverted) != 0;
  const int shot = FieldInt(scene, A_SPLINE, spline, SplF::Shot, -1);
  if (ShotImages* images = shot >= 0 ? scene->GetShotImages(shot) : nullptr) {
    int W = 0, H = 0;
    images->GetSize(&W, &H);
    if (W > 0 && H > 0) {
      // Contains and RowSpans multiply a query by these factors, so the samples stay in the
      // points' own coordinates. A width of 1920 gives 1919/1920; a picture of one row gives
      // scaleV 0, which takes every query to v = 0.
      scaleU = (W - 1.0) / W;
      scaleV = (H - 1.0) / H;
    }
  }
  const int n = spline >= 0 && spline < scene->GetSafeCount(A_SPLINEVTX) ? scene->GetSafeCount(A_SPLINEVTX, spline) : 0;
  std::vector<std::pair<double, double>> uv;
  scene->GetSplineOutlineUV(spline, frame, &uv);
  // FieldInt's checks of the flag list, made once for every point.
  const int flags = spline >= 0 && spline < scene->GetSafeCount(A_SPLINE) ? scene->GetSafeCount(A_SPLINE, spline, SplF::PointFlags) : 0;
  // Outline points start at entry 2 of the vertex list but at 0 in uv. The entry number k is kept
  // as the vertex number, so a parameter of 2.5 means halfway along the chord that leaves entry 2.
  for (int k = 2; k < n && k - 2 < static_cast<int>(uv.size()); ++k)
    AddPoint({uv[k - 2].first, uv[k - 2].second}, k < flags && scene->GetInt(A_SPLINE, spline, SplF::PointFlags, k) != 0, k);
  Close();
}

Spline::Spline(int n, const double* uv, const unsigned char* cornerFlags, double tolerance_) : tolerance(tolerance_) {
  for (int i = 0; i < n; ++i) AddPoint({uv[2 * i], uv[2 * i + 1]}, cornerFlags[i] != 0, i);
  Close();
}

// A point equal to the one before counts once; a non-finite one has no place
// on an outline (it would make the bisection run for ever).
void Spline::AddPoint(UV p, bool corner, int vertex) {
  if (!Finite(p)) return;
  if (!points.empty() && points.back().u == p.u && points.back().v == p.v) return;
  // The three lists grow together. A dropped point takes its number and corner flag with it, so
  // vertexNumbers may have gaps and must be searched, not indexed.
  points.push_back(p);
  corners.push_back(corner ? 1 : 0);
  vertexNumbers.push_back(vertex);
  if (corner) ++cornerCount;
}

void Spline::Close() {
  if (cornerCount > 0) {
    // The loop must start on a corner, because ComputeArcLengths fits a run only when it reaches
    // one. With flags 0 0 1 0 the order becomes 2, 3, 0, 1.
    const auto first = std::find(corners.begin(), corners.end(), 1) - corners.begin();
    std::rotate(points.begin(), points.begin() + first, points.end());
    std::rotate(corners.begin(), corners.begin() + first, corners.end());
    std::rotate(vertexNumbers.begin(), vertexNumbers.begin() + first, vertexNumbers.end());
  }
  // A last point on the first would close the loop with a chord of length 0:
  // two equal knots, which the cubic cannot take.
  while (points.size() > 1 && points.back().u == points[0].u && points.back().v == points[0].v) {
    points.pop_back();
    corners.pop_back();
    vertexNumbers.pop_back();
  }
  if (!points.empty()) {
    // The closing copy repeats the first point's flag too, so in a cornered outline the last run
    // also ends on a corner and gets sampled.
    points.push_back(points[0]);
    corners.push_back(corners[0]);
    vertexNumbers.push_back(vertexNumbers[0]);
  }
  ComputeArcLengths();
}

void Spline::ComputeArcLengths() {
  const size_t n = points.size();
  if (n == 0) return;
  ctldis.assign(n, 0);
  for (size_t i = 1; i < n; ++i)
    ctldis[i] = ctldis[i - 1] + std::hypot(points[i].u - points[i - 1].u, points[i].v - points[i - 1].v);
  total = ctldis[n - 1];
  // The first point goes in here and each segment then appends only its end, so joints are not
  // doubled. A single distinct point leaves total at 0 and just this one sample.
  cum.push_back(0);
  samples.push_back(points[0]);
  if (total > 0 && cornerCount > 0) {
    knots.assign(1, ctldis[0]);
    knotU.assign(1, points[0].u);
    knotV.assign(1, points[0].v);
    for (size_t j = 1; j < n; ++j) {
      knots.push_back(ctldis[j]);
      knotU.push_back(points[j].u);
      knotV.push_back(points[j].v);
      if (!corners[j]) continue;
      // The run from the previous corner to this one is fitted by itself, so the direction may
      // break at the corner. The corner then also starts the next run.
      const int m = static_cast<int>(knots.size());
      u2.assign(m, 0);
      v2.assign(m, 0);
      SplineSetup(knots.data(), knotU.data(), m, u2.data());
      SplineSetup(knots.data(), knotV.data(), m, v2.data());
      for (int i = 0; i + 1 < m; ++i) SampleSegment(knots[i], knots[i + 1]);
      knots.assign(1, ctldis[j]);
      knotU.assign(1, points[j].u);
      knotV.assign(1, points[j].v);
    }
  } else if (total > 0) {
    periodic = true;
    knots = ctldis;
    // The periodic fit takes m values but m + 1 knots: the last knot is the loop's length, and its
    // value would only repeat the first.
    const int m = static_cast<int>(n) - 1;
    for (int j = 0; j < m; ++j) {
      knotU.push_back(points[j].u);
      knotV.push_back(points[j].v);
    }
    u2.assign(m, 0);
    v2.assign(m, 0);
    SplineSetupPeriodic(knots.data(), knotU.data(), m, u2.data());
    SplineSetupPeriodic(knots.data(), knotV.data(), m, v2.data());
    for (int j = 0; j < m; ++j) SampleSegment(ctldis[j], ctldis[j + 1]);
  }
  // The box comes from the samples, since the cubic can bulge past its control points.
  minU = minV = 1e30;
  maxU = maxV = -1e30;
  for (const UV& s : samples) {
    minU = std::min(minU, s.u);
    maxU = std::max(maxU, s.u);
    minV = std::min(minV, s.v);
    maxV = std::max(maxV, s.v);
  }
}

// Reads whichever run is fitted at the moment, so it is only good while ComputeArcLengths is
// sampling that run. Later queries interpolate the samples instead.
UV Spline::EvalAt(double t) const {
  if (periodic) {
    const int m = static_cast<int>(knotU.size());
    return {SplineEvalPeriodic(knots.data(), knotU.data(), u2.data(), m, t),
            SplineEvalPeriodic(knots.data(), knotV.data(), v2.data(), m, t)};
  }
  const int m = static_cast<int>(knots.size());
  return {SplineEval(knots.data(), knotU.data(), u2.data(), m, t), SplineEval(knots.data(), knotV.data(), v2.data(), m, t)};
}

void Spline::SampleSegment(double t0, double t1) { SampleHalves(t0, t1, EvalAt(t0), EvalAt(t1), 0); }

void Spline::SampleHalves(double t0, double t1, UV a, UV b, int depth) {
  const double mid = (t0 + t1) / 2;
  const UV m = EvalAt(mid);
  // Flatness is the gap between the curve and its chord at the middle. For ends (0, 0) and (1, 0)
  // and a middle of (0.5, 0.02), a tolerance of 0.01 splits again.
  const bool flat = std::hypot(m.u - (a.u + b.u) / 2, m.v - (a.v + b.v) / 2) <= tolerance;
  if (flat || depth >= kMaxDepth || samples.size() >= kMaxSamples) {
    cum.push_back(t1);
    samples.push_back(b);
    return;
  }
  // The earlier half goes first, which keeps cum ascending for the binary search in Evaluate.
  SampleHalves(t0, mid, a, m, depth + 1);
  SampleHalves(mid, t1, m, b, depth + 1);
}

bool Spline::Contains(double u, double v) const {
  u *= scaleU;
  v *= scaleV;
  // Written as a negation so that a NaN query also lands here and counts as outside.
  if (!(u >= minU && u <= maxU && v >= minV && v <= maxV) || samples.size() < 2) return invert;
  const bool inside =
      PolygonWindingNumber(&samples[0].u, static_cast<int>(samples.size()) - 1, u, v) != 0;
  return inside != invert;
}

UV Spline::Evaluate(double x) const {
  // Tested before the cast, since converting a value outside int's range is undefined.
  if (!std::isfinite(x) || x < -2147483648.0 || x >= 2147483648.0) return {0, 0};
  const int k = static_cast<int>(std::floor(x));
  const double fraction = x - k;
  const auto at = std::find(vertexNumbers.begin(), vertexNumbers.end(), k);
  if (at == vertexNumbers.end()) return {0, 0};
  const size_t i = at - vertexNumbers.begin();
  if (total == 0) return samples[i < samples.size() ? i : 0];
  const size_t next = i + 1 < points.size() ? i + 1 : 0;
  // The fraction runs along the chord: with knots at 4 and 6, a fraction of 0.25 gives s = 4.5.
  const double s = Wrap(ctldis[i] + fraction * (ctldis[next] - ctldis[i]), total);
  // upper_bound makes cum[hi] greater than s and cum[lo] at most s, so the division below never
  // meets a zero span.
  const size_t hi = std::upper_bound(cum.begin(), cum.end(), s) - cum.begin();
  if (hi == 0 || hi >= cum.size()) return samples.back();
  const size_t lo = hi - 1;
  const double w = (s - cum[lo]) / (cum[hi] - cum[lo]);
  return {samples[lo].u + w * (samples[hi].u - samples[lo].u), samples[lo].v + w * (samples[hi].v - samples[lo].v)};
}

double Spline::ParamFromArcLength(double s) const {
  if (total == 0 || !std::isfinite(s)) return 0;
  // Distances past the end or below 0 go round the loop, so total itself maps to the first point.
  s = Wrap(s, total);
  for (size_t i = points.size() - 1; i-- > 0;) {
    const double upper = ctldis[i + 1];
    if (ctldis[i] <= s && s < upper) return (s - ctldis[i]) / (upper - ctldis[i]) + vertexNumbers[i];
  }
  return 0;
}

double Spline::SampleParam(size_t j) const {
  if (j >= cum.size() || points.size() < 2 || total == 0) return vertexNumbers.empty() ? 0 : vertexNumbers[0];
  size_t i = std::upper_bound(ctldis.begin(), ctldis.end(), cum[j]) - ctldis.begin();
  // The last sample lies at total, past every knot; the clamp puts it at the end of the last
  // segment. With vertices 0 to 3 it answers 4, not 0.
  i = std::clamp<size_t>(i, 1, points.size() - 1) - 1;
  const double span = ctldis[i + 1] - ctldis[i];
  return vertexNumbers[i] + (span > 0 ? (cum[j] - ctldis[i]) / span : 0);
}

int Spline::VertexOfDenseSegment(int p) const {
  if (p < 0 || static_cast<size_t>(p) + 1 >= cum.size()) return -1;
  // The middle is tested because a segment's ends may lie on knots, where the owner would be
  // unclear.
  const double c = (cum[p] + cum[p + 1]) / 2;
  for (size_t i = 0; i + 1 < points.size(); ++i)
    if (ctldis[i] < c && c < ctldis[i + 1]) return vertexNumbers[i];
  return -1;
}

std::vector<std::vector<double>> Spline::ScanlineCrossings(int W, int H, double A) const {
  std::vector<std::vector<double>> rows(std::max(H, 0));
  if (W <= 0 || H <= 0 || !std::isfinite(A) || A == 0) return rows;
  const auto insert = [&rows](int r, double x) {
    std::vector<double>& row = rows[r];
    row.insert(std::upper_bound(row.begin(), row.end(), x), x);
  };
  // Maps -1 to pixel 0 and 1 to the last pixel: for H = 5, hy is 2 and v = 1 gives row 4.
  const double hx = (W - 1) / 2.0, hy = (H - 1) / 2.0;
  for (size_t i = 0; i + 1 < samples.size(); ++i) {
    const double ex = samples[i].u / A * hx + hx, ey = samples[i].v * hy + hy;
    const double fx = samples[i + 1].u / A * hx + hx, fy = samples[i + 1].v * hy + hy;
    if (fy > ey) {
      // A sloping edge takes the row it starts on but not the one it ends on, so a vertex on a row
      // is not entered by both its edges. Rising from 1 to 3 gives rows 1 and 2; falling from 3 to
      // 1 gives 3 and 2.
      for (double r = std::max(std::ceil(ey), 0.0); r < fy && r < H; ++r)
        insert(static_cast<int>(r), ex + (r - ey) * (fx - ex) / (fy - ey));
    } else if (fy < ey) {
      for (double r = std::min(std::floor(ey), H - 1.0); r > fy && r > -0.5; --r)
        insert(static_cast<int>(r), ex + (r - ey) * (fx - ex) / (fy - ey));
    } else if (ey == std::floor(ey) && ey >= 0 && ey < H) {
      // A level edge on a row has no single crossing, so both its ends go in.
      insert(static_cast<int>(ey), ex);
      insert(static_cast<int>(ey), fx);
    }
  }
  return rows;
}

// The winding number left of a point is minus the sum of the directions of
// the edges crossing its row further left (it is 0 left of them all); the
// directions and the half-open rows are those of the winding test.
void Spline::RowSpans(double v, std::vector<std::pair<double, double>>* out, const int32_t* edges,
                      int edgeCount) const {
  out->clear();
  v *= scaleV;
  if (!(v >= minV && v <= maxV) || samples.size() < 2) {
    if (invert) out->emplace_back(-1e30, 1e30);
    return;
  }
  // Row after row on the same thread: the list keeps its memory.
  thread_local std::vector<std::pair<double, int>> crossings;
  crossings.clear();
  // Null edges means every edge, whatever edgeCount says; an empty list needs a non-null pointer
  // and a count of 0.
  const size_t n = edges ? static_cast<size_t>(edgeCount) : samples.size() - 1;
  for (size_t k = 0; k < n; ++k) {
    const size_t i = edges ? static_cast<size_t>(edges[k]) : k;
    const UV& a = samples[i];
    const UV& b = samples[i + 1];
    const int dir = (a.v <= v && v < b.v) ? 1 : (b.v <= v && v < a.v) ? -1 : 0;
    // Dividing by scaleU brings the crossing back to the caller's coordinates, as only v was
    // scaled on entry.
    if (dir) crossings.emplace_back((a.u + (v - a.v) * (b.u - a.u) / (b.v - a.v)) / scaleU, dir);
  }
  std::sort(crossings.begin(), crossings.end());
  double from = -1e30;
  int passed = 0;
  bool inside = invert;
  for (const auto& c : crossings) {
    // Directions +1, +1, -1, -1 at 0.1, 0.2, 0.5, 0.7 count 1, 2, 1, 0, giving one span from 0.1
    // to 0.7: overlapping loops wound the same way stay filled. Inverted, the result is the two
    // outer spans.
    passed += c.second;
    const bool now = (passed != 0) != invert;
    if (now == inside) continue;
    if (inside) out->emplace_back(from, c.first);
    from = c.first;
    inside = now;
  }
  // An inverted outline is still inside after its last crossing, so its final span runs on without
  // a right end.
  if (inside) out->emplace_back(from, 1e30);
}

}  // namespace scene
