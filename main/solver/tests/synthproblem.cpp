// The synthetic problem generator.
#include "solver/tests/synthproblem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "solver/crank_pvt.h"

namespace {

// Generates a camera path and a cloud of points, projects the points into each frame and keeps the
// visible ones as markers with optional noise and gaps. MakeSynthProblem takes its poses from
// PathPose and its pixels from SynthProject, and records beside each marker how far it lies from
// the true projection. SynthRMS and WriteSynthProblem read those residuals back. One seeded
// generator feeds all random choices in turn, so adding, removing or moving a draw changes the
// results that follow it.
void RotY(double* R, double a) {
  const double c = std::cos(a), s = std::sin(a);
  const double r[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  for (int i = 0; i < 9; ++i) R[i] = r[i];
}

// World units the traverse camera moves per frame. The point generator uses it too, to spread
// points along the whole travel.
constexpr double kTraverseStep = 0.2;

// Camera j of n on the path: its rotation (world to camera, looking along
// +z with y down) and centre, and its focal factor relative to the first.
void PathPose(SynthPath path, int j, int n, double* R, double* C, double* zoom) {
  // Runs from 0 on the first frame to 1 on the last; frame 2 of 5 gives 0.5. A single frame gives
  // 0 instead of dividing by zero.
  const double s = n > 1 ? double(j) / (n - 1) : 0;
  // Sets the identity pose and unit zoom first, so each case below writes only what differs.
  RotY(R, 0);
  C[0] = C[1] = C[2] = 0;
  *zoom = 1;
  switch (path) {
    case SynthPath::kDolly:
      C[0] = -2 + 4 * s;
      C[1] = -0.3 * s;
      RotY(R, 0.05 - 0.1 * s);
      break;
    case SynthPath::kPan:
      C[0] = -1 + 2 * s;
      RotY(R, -0.25 + 0.5 * s);
      break;
    case SynthPath::kZoom:
      C[2] = 2 * s;
      *zoom = 1 + 0.6 * s;
      break;
    case SynthPath::kTraverse:
      C[0] = kTraverseStep * j;
      break;
    case SynthPath::kLattice: {
      // Walks rows of eight back and forth, so neighbouring frames stay one step apart: frame 7 is
      // at column 7 of row 0 and frame 8 at column 7 of row 1. Rows wrap after four, so frame 32
      // stands where frame 0 did.
      const int row = j / 8, col = row % 2 ? 7 - j % 8 : j % 8;
      C[0] = 0.25 * col - 1;
      C[1] = 0.25 * (row % 4) - 0.5;
      break;
    }
    case SynthPath::kTripod: {
      double pan[9], tilt[9];
      RotY(pan, -0.3 + 0.6 * s);
      const double a = 0.1 * std::sin(3 * s);
      const double c = std::cos(a), sn = std::sin(a);
      const double rx[9] = {1, 0, 0, 0, c, -sn, 0, sn, c};
      for (int i = 0; i < 9; ++i) tilt[i] = rx[i];
      Mul3(R, tilt, pan);
      break;
    }
  }
}

}  // namespace

// The focal length is passed apart from the problem because it can differ per frame. For an
// identity pose, focal 1000 and k1 0.1, the point (1, 0, 10) has r2 0.01 and d 1.001, and lands
// 100.1 pixels right of the principal point.
bool SynthProject(const BundleProblem& p, const BundleProblem::Camera& c, double focal,
                  const double* X, double* px) {
  double x[3];
  for (int i = 0; i < 3; ++i)
    x[i] = c.R[i * 3] * X[0] + c.R[i * 3 + 1] * X[1] + c.R[i * 3 + 2] * X[2] + c.t[i];
  // A point at or behind the camera has no projection; px is then left unwritten.
  if (!(x[2] > 0)) return false;
  const double a = x[0] / x[2], b = x[1] / x[2];
  const double r2 = a * a + b * b;
  const double d = 1 + p.k1 * r2 + p.k2 * r2 * r2;
  px[0] = focal * a * d + p.ppx;
  px[1] = focal * b * d + p.ppy;
  return true;
}

namespace {

// The file holds floats: the truth is rounded to them, so a problem read
// back is exactly the one its markers were made from.
double F(double v) { return static_cast<float>(v); }

}  // namespace

SynthProblem MakeSynthProblem(const SynthOptions& o) {
  SynthProblem s;
  std::mt19937 rng(o.seed);
  std::uniform_real_distribution<double> unit(0, 1);
  // The distribution needs a positive deviation, so 1 stands in when noise is off; nothing is
  // drawn from it in that case.
  std::normal_distribution<double> noise(0, o.noise > 0 ? o.noise : 1);
  BundleProblem& t = s.truth;
  t.focal = F(o.focal);
  t.ppx = o.width / 2.0;
  t.ppy = o.height / 2.0;
  t.k1 = F(o.k1);
  t.k2 = F(o.k2);
  for (int j = 0; j < o.frames; ++j) {
    BundleProblem::Camera c;
    c.image = j;
    double C[3], zoom;
    PathPose(o.path, j, o.frames, c.R, C, &zoom);
    // Computes t = -R C from the full-precision rotation, so this must come before R is rounded.
    for (int i = 0; i < 3; ++i)
      c.t[i] = F(-(c.R[i * 3] * C[0] + c.R[i * 3 + 1] * C[1] + c.R[i * 3 + 2] * C[2]));
    for (double& v : c.R) v = F(v);
    t.cameras.push_back(c);
    // The problem carries one focal length, that of the first frame, so zoom is kept only in this
    // per-frame list.
    s.focal.push_back(j == 0 ? t.focal : o.focal * zoom);
  }
  // Points in a slab 8 to 20 units ahead, wide enough to fill the view.
  for (int i = 0; i < o.points; ++i) {
    BundleProblem::Point q;
    q.track = i;
    q.X[2] = 8 + 12 * unit(rng);
    // Replaces the depth with 8, 16 or 32 in turn; the random draw above is still used up.
    if (o.path == SynthPath::kLattice) q.X[2] = 8 << (i % 3);
    // Width over focal is the view's width at depth 1, so points cover 1.2 times the view. With
    // width equal to focal and depth 10, x runs from -6 to 6 while the view at the origin spans -5
    // to 5.
    q.X[0] = (unit(rng) - 0.5) * 1.2 * q.X[2] * o.width / o.focal;
    if (o.path == SynthPath::kTraverse) q.X[0] += kTraverseStep * (o.frames - 1) * unit(rng);
    q.X[1] = (unit(rng) - 0.5) * 1.2 * q.X[2] * o.height / o.focal;
    // Snaps x and y to sixteenths: 0.3 becomes 5/16, or 0.3125.
    if (o.path == SynthPath::kLattice)
      for (int k = 0; k < 2; ++k) q.X[k] = std::round(16 * q.X[k]) / 16;
    for (int k = 0; k < 3; ++k) q.X[k] = F(q.X[k]);
    t.points.push_back(q);
  }
  s.problem = t;
  for (const BundleProblem::Point& q : t.points) {
    int gapLeft = 0;
    // The window is drawn only when asked for, so other shots stay as they were.
    size_t first = 0, end = t.cameras.size();
    if (o.seenOn > 0 && static_cast<size_t>(o.seenOn) < end) {
      // With 10 cameras and seenOn 4 the start is 0 to 6; a draw of 0.5 gives 3, so frames 3 to 6
      // are used. The min guards against rounding up to one past the last start.
      first = static_cast<size_t>(unit(rng) * static_cast<double>(end - o.seenOn + 1));
      first = std::min(first, end - o.seenOn);
      end = first + o.seenOn;
    }
    for (size_t j = first; j < end; ++j) {
      // A gap hides 1 to 5 frames counting this one, and no new gap is drawn while one is running.
      if (gapLeft == 0 && unit(rng) < o.gap) gapLeft = 1 + static_cast<int>(unit(rng) * 5);
      // Noise is drawn before the frame can be skipped, so hidden or out-of-view frames use up
      // their share as well.
      const double dx = o.noise > 0 ? noise(rng) : 0, dy = o.noise > 0 ? noise(rng) : 0;
      if (gapLeft > 0) {
        --gapLeft;
        continue;
      }
      double px[2];
      if (!SynthProject(t, t.cameras[j], s.focal[j], q.X, px)) continue;
      // Tests the clean projection, so noise can carry a kept marker slightly past the image edge.
      if (px[0] < 0 || px[1] < 0 || px[0] > o.width || px[1] > o.height) continue;
      BundleProblem::Marker m{t.cameras[j].image, q.track, px[0] + dx, px[1] + dy};
      // The file stores floats: the residual is the one the file carries.
      m.x = F(m.x);
      m.y = F(m.y);
      s.problem.markers.push_back(m);
      // Two residuals follow each marker, so marker i owns entries 2 * i and 2 * i + 1.
      s.residual.push_back(m.x - px[0]);
      s.residual.push_back(m.y - px[1]);
    }
  }
  return s;
}

// Averages squared distance per marker, not per coordinate: a single residual of (3, 4) gives 5.
// Without markers the result is 0.
double SynthRMS(const SynthProblem& s) {
  double e = 0;
  for (double r : s.residual) e += r * r;
  const size_t n = s.residual.size() / 2;
  return n ? std::sqrt(e / n) : 0;
}

// Writes the bundle, the truth and the tracks in that order and stops at the first failure,
// leaving files already written in place.
bool WriteSynthProblem(const SynthProblem& s, const std::string& stem, std::string* error) {
  if (!WriteBundleFile(stem + ".bundle", s.problem, error)) return false;
  FILE* f = std::fopen((stem + ".truth.txt").c_str(), "w");
  if (!f) {
    *error = "cannot write " + stem + ".truth.txt";
    return false;
  }
  const BundleProblem& t = s.truth;
  std::fprintf(f, "# principal point %.6f %.6f, k1 %.9g, k2 %.9g\n", t.ppx, t.ppy, t.k1, t.k2);
  std::fprintf(f, "# camera: image focal R (row by row) t\n");
  for (size_t j = 0; j < t.cameras.size(); ++j) {
    const BundleProblem::Camera& c = t.cameras[j];
    std::fprintf(f, "camera %d %.9g", c.image, s.focal[j]);
    for (double v : c.R) std::fprintf(f, " %.12g", v);
    for (double v : c.t) std::fprintf(f, " %.12g", v);
    std::fprintf(f, "\n");
  }
  for (const BundleProblem::Point& q : t.points)
    std::fprintf(f, "point %d %.12g %.12g %.12g\n", q.track, q.X[0], q.X[1], q.X[2]);
  // Buffered output may only fail when it is flushed, so the result of the close counts as part of
  // the write.
  const bool truthOk = std::fclose(f) == 0;
  f = std::fopen((stem + ".tracks.txt").c_str(), "w");
  if (!f || !truthOk) {
    if (f) std::fclose(f);
    *error = "cannot write the text files of " + stem;
    return false;
  }
  std::fprintf(f, "# image track x y (pixels) dx dy (minus the true projection)\n");
  for (size_t i = 0; i < s.problem.markers.size(); ++i) {
    const BundleProblem::Marker& m = s.problem.markers[i];
    std::fprintf(f, "%d %d %.6f %.6f %.6f %.6f\n", m.image, m.track, m.x, m.y, s.residual[2 * i],
                 s.residual[2 * i + 1]);
  }
  if (std::fclose(f) != 0) {
    *error = "cannot write " + stem + ".tracks.txt";
    return false;
  }
  return true;
}
