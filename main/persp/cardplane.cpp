/*
 * Finds a plane through a cloud of 3-D points while tolerating outliers. The tolerance is worked
 * out first from how the points spread as seen from the camera; then index triples are listed up
 * front and each is scored independently, either on the worker pool or on the caller. Every thread
 * keeps only the best candidate it has met in its own record, so scoring shares no writable state.
 * The records are compared once the run is over, by the same ordering the threads used, and the
 * winner's plane and inlier flags are copied out.
 */
#include "persp/cardplane.h"

#include <algorithm>
#include <cmath>

#include "core/matrix.h"
#include "core/parallel.h"
#include "core/random.h"

namespace {

double Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Cross(const Vector& a, const Vector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const Vector& a) { return std::sqrt(Dot(a, a)); }

// A thread's best candidate so far. Zero inliers means nothing found yet, so the first triple with
// a plane replaces it whatever its quality.
struct CardResult {
  int inliers = 0;
  Vector n{0, 0, 0};
  double d = 0;
  double quality = 1e10;
  std::vector<uint8_t> flags;
};

// More inliers win; equal counts the strictly better quality.
bool Better(int inliers, double quality, const CardResult& than) {
  return inliers > 0 && (inliers > than.inliers || (inliers == than.inliers && quality < than.quality));
}

// Holds one record per thread index, which lets Run work without locks. The triples and points are
// references and must outlive the task.
class RANSACCardTask : public ParallelTask {
public:
  RANSACCardTask(const std::vector<int>& triples, const std::vector<Vector>& points, double tolerance, int threads)
      : triples_(triples), points_(points), tolerance_(tolerance), records_(threads) {}
  void Run(int first, int count, int thread) override {
    // Only this thread's record is written, so thread must be below the count given to the
    // constructor.
    CardResult& r = records_[thread];
    std::vector<uint8_t> flags;
    for (int i = first; i < first + count; ++i) {
      Vector n;
      double d = 0, quality = 0;
      const int inliers = EvaluateCardTriple(&triples_[3 * static_cast<size_t>(i)], points_, &n, &d, &quality, &flags, tolerance_);
      if (!Better(inliers, quality, r)) continue;
      r.inliers = inliers, r.n = n, r.d = d, r.quality = quality;
      // Swapping hands the record the new flags and leaves its old buffer for the next triple,
      // which overwrites it in full.
      r.flags.swap(flags);
    }
  }
  const std::vector<CardResult>& Records() const { return records_; }

private:
  const std::vector<int>& triples_;
  const std::vector<Vector>& points_;
  double tolerance_;
  std::vector<CardResult> records_;
};

}  // namespace

double CardPlaneTolerance(const std::vector<Vector>& points, const Vector& camera, bool wider) {
  const size_t n = points.size();
  if (n == 0) return 0;
  std::vector<double> r(n);
  Vector mean{0, 0, 0};
  for (size_t i = 0; i < n; ++i) {
    const Vector v = Sub(points[i], camera);
    r[i] = Length(v);
    // Each point adds a unit direction, so distant points weigh no more than near ones; a point at
    // the camera has no direction and is left out.
    if (r[i] != 0) mean = {mean.x + v.x / r[i], mean.y + v.y / r[i], mean.z + v.z / r[i]};
  }
  const double ml = Length(mean);
  const Vector m = ml > 0 ? Vector{mean.x / ml, mean.y / ml, mean.z / ml} : Vector{0, 0, 0};
  std::vector<double> sorted = r;
  // Only the middle element needs its sorted place. An even count takes the upper middle: four
  // points use the third smallest distance.
  std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
  const double median = sorted[n / 2];
  double maxdist = 0;
  for (size_t i = 0; i < n; ++i) {
    if (r[i] == 0) continue;
    const Vector v = Sub(points[i], camera);
    // Sliding every point along its ray to the median distance removes depth from the measure.
    // With a median of 100, a point 0.1 radian off the central direction lies about 10 away,
    // giving a tolerance of about 0.2.
    const double k = median / r[i];
    const Vector off{v.x * k - m.x * median, v.y * k - m.y * median, v.z * k - m.z * median};
    maxdist = std::max(maxdist, Length(off));
  }
  return maxdist * (wider ? 0.04 : 0.02);
}

int EvaluateCardTriple(const int t[3], const std::vector<Vector>& points, Vector* nOut, double* dOut, double* quality,
                       std::vector<uint8_t>* flags, double tolerance) {
  const Vector& a = points[t[0]];
  const Vector& b = points[t[1]];
  const Vector& c = points[t[2]];
  Vector n = Cross(Sub(b, a), Sub(c, a));
  const double len = Length(n);
  // Coincident or collinear points give a zero cross product and no plane; the negated test also
  // rejects NaN. The flags are still untouched here.
  if (!(len > 0)) return 0;
  n = {n.x / len, n.y / len, n.z / len};
  const double d = Dot(n, a);
  flags->assign(points.size(), 0);
  std::vector<int> in;
  for (size_t i = 0; i < points.size(); ++i)
    if (std::fabs(Dot(n, points[i]) - d) <= tolerance) (*flags)[i] = 1, in.push_back(static_cast<int>(i));
  // The triple's own points always count, whatever rounding says.
  for (int k = 0; k < 3; ++k)
    if (!(*flags)[t[k]]) (*flags)[t[k]] = 1, in.push_back(t[k]);
  // a·x + b·y + c·z − e = 0 for every inlier, the largest component of the
  // normal held at 1 to fix the scale.
  const int r = static_cast<int>(in.size());
  // The first choice is x, then z if strictly larger than y, else y: a normal of (0, 0.6, -0.8)
  // picks 2. As that component is then asked to be 1, the refitted normal can point opposite to
  // the triple's.
  const int fixed = std::fabs(n.x) >= std::fabs(n.y) && std::fabs(n.x) >= std::fabs(n.z) ? 0 : std::fabs(n.z) > std::fabs(n.y) ? 2 : 1;
  Matrix A(r + 1, 4), x(4, 1), rhs(r + 1, 1);
  for (int i = 0; i < r; ++i) {
    const Vector& p = points[in[i]];
    A.At(i, 0) = p.x, A.At(i, 1) = p.y, A.At(i, 2) = p.z, A.At(i, 3) = -1;
  }
  // Without this extra row, the all-zero solution would satisfy every inlier equation exactly.
  A.At(r, fixed) = 1;
  rhs.At(r, 0) = 1;
  if (Matrix::SolveSVD(A, x, rhs, nullptr, 1e-6) < 0) return 0;
  const Vector fit{x.At(0, 0), x.At(1, 0), x.At(2, 0)};
  const double fl = Length(fit);
  if (!(fl > 0) || !std::isfinite(fl)) return 0;
  *nOut = {fit.x / fl, fit.y / fl, fit.z / fl};
  *dOut = x.At(3, 0) / fl;
  if (r >= 4) {
    double sum = 0;
    for (int i : in) sum += (Dot(*nOut, points[i]) - *dOut) * (Dot(*nOut, points[i]) - *dOut);
    *quality = std::sqrt(sum / (r - 3));
  } else {
    // Heron's formula: sides 3, 4 and 5 give h = 6 and area 6, so quality -6, and larger triangles
    // win. The clamp keeps rounding on a sliver from putting a negative number under the root.
    const double p = Length(Sub(b, a)), q = Length(Sub(c, b)), s = Length(Sub(a, c)), h = (p + q + s) / 2;
    *quality = -std::sqrt(std::max(0.0, h * (h - p) * (h - q) * (h - s)));
  }
  return r;
}

bool FitCardPlane(const std::vector<Vector>& points, Vector* n, double* d, std::vector<uint8_t>* flags,
                  const Vector& camera, bool widerTolerance, ParallelPool* pool) {
  const int count = static_cast<int>(points.size());
  flags->assign(count, 0);
  if (count < 3) return false;
  if (count == 3) {
    const int t[3] = {0, 1, 2};
    double quality = 0;
    // With a single triple there is nothing to reject, so the tolerance is made huge.
    return EvaluateCardTriple(t, points, n, d, &quality, flags, 1e10) > 0;
  }
  const double tolerance = CardPlaneTolerance(points, camera, widerTolerance);
  std::vector<int> triples;
  if (count > 6) {
    // Drawn here, on the calling thread, from the program's generator.
    for (int k = 0; k < 100; ++k) {
      // Relies on the generator staying below 1, or the index would equal count. The redraws below
      // make the three indices distinct, though the same triple may come up again in another
      // round.
      auto draw = [&] { return static_cast<int>(std::floor(ProgramRandomDouble() * count)); };
      const int i = draw();
      int j = draw();
      while (j == i) j = draw();
      int l = draw();
      while (l == i || l == j) l = draw();
      triples.insert(triples.end(), {i, j, l});
    }
  } else {
    // Rising indices list each triple once: 4 for four points, 20 for six.
    for (int i = 0; i < count; ++i)
      for (int j = i + 1; j < count; ++j)
        for (int l = j + 1; l < count; ++l) triples.insert(triples.end(), {i, j, l});
  }
  const int tries = static_cast<int>(triples.size() / 3);
  // Sizes the records as well; without a pool of at least two threads the caller runs everything
  // as thread 0.
  const int threads = pool && pool->threads > 1 ? pool->threads : 1;
  RANSACCardTask task(triples, points, tolerance, threads);
  if (threads > 1)
    ParallelPool::Run(pool, &task, 0, tries, 1);
  else
    task.Run(0, tries, 0);
  // Threads that found no plane are skipped. If all are, n and d keep the caller's values.
  const CardResult* best = nullptr;
  for (const CardResult& r : task.Records())
    if (r.inliers > 0 && (!best || Better(r.inliers, r.quality, *best))) best = &r;
  if (!best) return false;
  *n = best->n, *d = best->d;
  *flags = best->flags;
  return true;
}
