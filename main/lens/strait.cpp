/*
 * Measures how far collected image lines are from straight under the current lens model. LineError
 * turns a line's points into rays, takes the plane that fits them best, and has StraitClose search
 * that plane for the direction whose image falls nearest each observed point. RMSErr runs this for
 * each line, on the pool where it can, and joins the per-line sums into one RMS, while LineRMS
 * does it for a single line. The scratch lives in per-thread work areas, so two calls must not use
 * the same area at once.
 */
#include "lens/strait.h"

#include <algorithm>
#include <cmath>

#include "core/base/globals.h"
#include "core/kernels.h"
#include "core/parallel.h"
#include "core/svd.h"
#include "lens/lensmodel.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

void Unit(double* v) {
  const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector stays zero.
  if (len > 0.0)
    for (int i = 0; i < 3; ++i) v[i] /= len;
}

class StraitRMSTask : public ParallelTask {
public:
  explicit StraitRMSTask(Strait* s) : s(s) {}
  void Run(int first, int count, int thread) override {
    StraitWork& w = *s->works[thread];
    // Each index writes only its own error and freedom slots, and the scratch is picked by thread,
    // so the lines need no lock.
    for (int i = first; i < first + count; ++i) s->lineErrors[i] = s->LineError(*s->lines[i], w, &s->lineDofs[i]);
  }

private:
  Strait* s;
};

}  // namespace

double StraitClose::Evaluate() {
  const Strait& s = *owner;
  const double t = params[0], c = std::cos(t), sn = std::sin(t);
  const double q[3] = {c * a[0] + sn * b[0], c * a[1] + sn * b[1], c * a[2] + sn * b[2]};
  double u = 0, v = 0;
  int inDomain = 0;
  s.lensModel->MapBack(q, &u, &v, &inDomain);
  if (s.tiltOn) {
    // Exact inverse of the tilt division in LineError: with tilt (0.5, 0), an offset of 0.2
    // becomes 0.2 / 0.9 = 0.222 there, and here k = 1.111 brings it back to 0.2.
    const double k = 1.0 + u * s.tilt[0] + v * s.tilt[1];
    u /= k, v /= k;
  }
  u += s.uvCenter[0];
  v += s.uvCenter[1];
  // u already counts in half widths; the inverse aspect brings the v difference to the same unit
  // before the squares are added.
  const double du = u - p[0], dv = (v - p[1]) * s.invImageAspect;
  return du * du + dv * dv;
}

Strait::Strait(QilI* s, int obj) : QmLensSolver(s, obj) {
  // At least one area is made even without a pool, because LineRMS and the unpooled path of RMSErr
  // use area 0.
  const int n = std::max(1, ThePool ? ThePool->threads : 1);
  for (int i = 0; i < n; ++i) {
    auto* w = new StraitWork(this);
    w->close.Setup(1);
    works.push_back(w);
  }
}

Strait::~Strait() {
  for (StraitWork* w : works) delete w;
  for (StraitLine* l : lines) delete l;
}

void Strait::GetTrackers(std::vector<int>* rows) {
  rows->clear();
  QilI* s = scene;
  if (!s || object < 0 || object >= s->GetSafeCount(A_OBJ)) return;
  if (s->GetSafeType(A_OBJ, object, ObjF::Trackers) != DT_LIS) return;
  const int n = s->GetSafeCount(A_OBJ, object, ObjF::Trackers);
  for (int k = 0; k < n; ++k) rows->push_back(s->GetInt(A_OBJ, object, ObjF::Trackers, k));
}

double Strait::LineError(const StraitLine& line, StraitWork& w, double* dof) {
  const int n = line.Count();
  if (n < 3) return 0.0;
  const size_t cells = static_cast<size_t>(n) * 3;
  w.rays.Resize(cells);
  w.decomp.Resize(cells);
  for (int k = 0; k < n; ++k) {
    double du = line.points[2 * k] - uvCenter[0], dv = line.points[2 * k + 1] - uvCenter[1];
    if (tiltOn) {
      const double t = 1.0 - du * tilt[0] - dv * tilt[1];
      du /= t, dv /= t;
    }
    lensModel->MapForward(du, dv, &w.rays[3 * k]);
  }
  // The rays themselves are needed again below, to be projected onto the plane.
  std::copy(w.rays.Data(), w.rays.Data() + cells, w.decomp.Data());
  // A return of -1 is the success value here.
  if (SingularValueDecompose(w.decomp.Data(), w.rightVectors, n, 3, w.singular, w.svdScratch) != -1) return 0.0;
  // The smallest singular value; a tie keeps the earlier one.
  int best = 0;
  double bound = 1e30;
  for (int j = 0; j < 3; ++j)
    if (w.singular[j] < bound) bound = w.singular[j], best = j;
  double* N = w.normal;
  // The right singular vector of the smallest singular value is the unit direction with the least
  // sum of squared dot products with the rays, hence the plane's normal.
  for (int r = 0; r < 3; ++r) N[r] = w.rightVectors[3 * r + best];
  Unit(N);
  StraitClose& c = w.close;
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    const double* r = &w.rays[3 * k];
    const double d = r[0] * N[0] + r[1] * N[1] + r[2] * N[2];
    // Removing the normal component leaves the ray's projection in the plane, so angle 0 is
    // already close to the answer and the narrow search range suffices.
    for (int i = 0; i < 3; ++i) c.a[i] = r[i] - d * N[i];
    Unit(c.a);
    c.b[0] = c.a[1] * N[2] - c.a[2] * N[1];
    c.b[1] = c.a[2] * N[0] - c.a[0] * N[2];
    c.b[2] = c.a[0] * N[1] - c.a[1] * N[0];
    Unit(c.b);
    c.p[0] = line.points[2 * k];
    c.p[1] = line.points[2 * k + 1];
    // The search object is shared by the line's points, so the angle left by the previous one must
    // be cleared.
    c.params[0] = 0.0;
    double u = 0.0;
    c.Minimize(&u);
    sum += c.fval;
  }
  *dof += n - 2;
  return sum;
}

double Strait::LineRMS(int i) {
  QM_ASSERT(i >= 0 && i < LineCount());
  if (!lensModel) return 0.0;
  double dof = 0.0;
  // Borrows the area that RMSErr's thread 0 uses, so the two must not overlap.
  const double e = LineError(*lines[i], *works[0], &dof);
  return dof > 0.0 ? std::sqrt(e / dof) : 0.0;
}

void Strait::RMSErr(double* pixels, double* normalised) {
  *pixels = 0.0;
  *normalised = 0.0;
  const int n = LineCount();
  if (n == 0 || !lensModel) return;
  lineErrors.Resize(n);
  lineDofs.Resize(n);
  lineErrors.Fill(0.0);
  // LineError adds to its freedom slot, so counts from an earlier call would otherwise pile up.
  lineDofs.Fill(0.0);
  StraitRMSTask task(this);
  // A pool grown since construction would hand out thread indices without a
  // work area: such a pool is not used.
  ParallelPool* pool = ThePool && ThePool->threads > 0 && ThePool->threads <= WorkCount() ? ThePool : nullptr;
  if (pool) ParallelPool::Run(pool, &task, 0, n, 1);
  else task.Run(0, n, 0);
  // Adding up the slots after the run keeps the summation in line order, whichever thread filled
  // them.
  const double sum = PairwiseSum(lineErrors.Data(), n);
  const double dof = PairwiseSum(lineDofs.Data(), n);
  if (dof == 0.0) return;
  // An RMS of 0.002 half widths at a width of 1920 gives 1.92 pixels.
  const double rms = std::sqrt(sum / dof);
  *normalised = rms;
  *pixels = rms * imageWidth / 2;
}

void Strait::AddLine() {
  auto* l = new StraitLine;
  l->owner = this;
  lines.push_back(l);
}

void Strait::AddPoint(double u, double v) {
  if (lines.empty()) return;
  lines.back()->points.push_back(u);
  lines.back()->points.push_back(v);
}

void Strait::CullLine() {
  // Two rays always share a plane, so such a line could add neither error nor freedom.
  if (lines.empty() || lines.back()->Count() > 2) return;
  delete lines.back();
  lines.pop_back();
}
