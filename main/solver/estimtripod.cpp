// Tripod and 360-VR frame estimation.
#include "solver/estimtripod.h"

#include <cstring>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "solver/crank_pvt.h"
#include "solver/estim_pvt.h"
#include "solver/vrchurch.h"

namespace {

// The cosine of the angle between the rays of image points p and q at
// focal length F; it grows with F.
double PairCos(const double* p, const double* q, double F) {
  // Using +1 for z here and −1 in TripodRays gives the same cosine, since the sign cancels in the
  // product.
  double a[3] = {p[0] / F, -p[1] / F, 1}, b[3] = {q[0] / F, -q[1] / F, 1};
  Normalize3(a);
  Normalize3(b);
  return Dot3(a, b);
}

double Dist2(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1];
  return dx * dx + dy * dy;
}

// The index of the point farthest from c (the earlier of equals), -1 when
// every distance is 0.
int Farthest(const Tab<double>& pts, const double* c) {
  // The strict comparison against a start of 0 yields −1 when all points coincide and keeps the
  // earlier of two equals.
  int best = -1;
  double d = 0;
  for (int i = 0; i < pts.Count() / 2; ++i) {
    const double e = Dist2(&pts[2 * i], c);
    if (e > d) {
      d = e;
      best = i;
    }
  }
  return best;
}

// Columns: unit a, unit a × b, and their cross product.
void Triad(double* m, const double* a, const double* b) {
  // The first column follows a exactly, while b only fixes the plane. Any mismatch between the
  // angles of two pairs therefore falls on the second direction. Parallel inputs would give no
  // usable normal.
  double e0[3] = {a[0], a[1], a[2]}, e1[3], e2[3];
  Normalize3(e0);
  Cross3(e1, a, b);
  Normalize3(e1);
  Cross3(e2, e0, e1);
  for (int r = 0; r < 3; ++r) {
    m[r * 3] = e0[r];
    m[r * 3 + 1] = e1[r];
    m[r * 3 + 2] = e2[r];
  }
}

}  // namespace

// Appends to three tables that share one index: tracker i has its direction at 3i, its image point
// at 2i and its weight at i. The record must start empty.
void TripodGather(TripodWork* w) {
  CrankObject* ot = w->crank->objTracks[w->obj];
  const CrankCamera* lt = ot->lensTrack;
  const int j = w->frame;
  w->aspect = lt->aspect;
  w->invAspect = 1 / lt->aspect;
  if (!w->solveFov) w->focal = FocalAt(lt, j);
  EstimLens lens;
  lens.Prepare(lt, j);
  for (const CrankTracker* pt : ot->trk) {
    const float* ob = pt->obs + 3 * j;
    // Only far trackers qualify, because their pos stands for a direction and so does not depend
    // on a camera position.
    if (!pt->solved || ob[2] == 0 || !pt->isFar) continue;
    double d[3] = {pt->pos[0], pt->pos[1], pt->pos[2]};
    Normalize3(d);
    for (double v : d) w->worldDirs.Add(v);
    double uv[2];
    lens.Undistort(j, ob[0], ob[1], uv);
    w->imgPts.Add(uv[0]);
    // Dividing v by the aspect brings both image axes to one scale, so a single focal length
    // serves both.
    w->imgPts.Add(uv[1] * w->invAspect);
    w->weights.Add(ob[2]);
  }
}

bool TripodRays(TripodWork* w) {
  const int n = w->weights.Count();
  // The caller has to rule out an empty gather first, since ws would then be 0.
  double c[2] = {0, 0}, ws = 0;
  for (int i = 0; i < n; ++i) {
    c[0] += w->weights[i] * w->imgPts[2 * i];
    c[1] += w->weights[i] * w->imgPts[2 * i + 1];
    ws += w->weights[i];
  }
  c[0] /= ws;
  c[1] /= ws;
  // A widely spaced pair makes the angle less sensitive to image error. With equal weights and
  // points at 0, 1 and 5 on a line, the centroid is 2, so p0 is the point at 5 and p1 the one at
  // 0.
  const int p0 = Farthest(w->imgPts, c);
  if (p0 < 0) return false;
  const int p1 = Farthest(w->imgPts, &w->imgPts[2 * p0]);
  if (p1 < 0) return false;
  const double* d0 = &w->worldDirs[3 * p0];
  const double* d1 = &w->worldDirs[3 * p1];
  // Parallel directions leave the turn about them open: no rotation.
  double nrm[3];
  Cross3(nrm, d0, d1);
  if (Norm3(nrm) == 0) return false;
  // The cosine between the world directions is the target that PairCos has to reach.
  const double h = Dot3(d0, d1);
  const double* a = &w->imgPts[2 * p0];
  const double* b = &w->imgPts[2 * p1];
  // Narrow angles need long focal lengths, so the upper end triples until its cosine reaches h, at
  // most ten times, to 295245.
  double hi = 5;
  while (h > PairCos(a, b, hi) && hi < 295245) hi *= 3;
  // A view wider than about 127° puts the focal length below 0.5: the lower
  // end moves down by thirds (to about 0.5 / 3^12, views up to 179.99°)
  // until it lies below the solution, so the bracket always holds it.
  double lo = 0.5;
  for (int k = 0; k < 12 && h < PairCos(a, b, lo); ++k) lo /= 3;
  bool found = false;
  double F = 0;
  // Bisection works because PairCos grows with F. From 0.5 and 5 the first trial is 2.75; if h is
  // larger than its cosine, the bracket becomes 2.75 to 5. The tolerance applies to the cosine,
  // not to F.
  for (int k = 0; k < 31; ++k) {
    F = (lo + hi) / 2;
    const double cf = PairCos(a, b, F);
    if (std::fabs(cf - h) < 1e-6) {
      found = true;
      break;
    }
    if (h > cf)
      lo = F;
    else
      hi = F;
  }
  if (!found) return false;
  // With a known focal length F is dropped, yet the search must still have succeeded to get here.
  if (w->solveFov) w->focal = F;
  w->pair[0] = p0;
  w->pair[1] = p1;
  w->rays.SetCount(3 * n);
  for (int i = 0; i < n; ++i) {
    double r[3] = {w->imgPts[2 * i] / w->focal, -w->imgPts[2 * i + 1] / w->focal, -1};
    Normalize3(r);
    std::memcpy(&w->rays[3 * i], r, sizeof r);
  }
  return true;
}

// Reads the pair, the rays and the focal length, so it may run only after TripodRays has returned
// true.
int TripodRotation(TripodWork* w) {
  double C[9], W[9];
  Triad(C, &w->rays[3 * w->pair[0]], &w->rays[3 * w->pair[1]]);
  Triad(W, &w->worldDirs[3 * w->pair[0]], &w->worldDirs[3 * w->pair[1]]);
  // R·W = C, both orthonormal: R = C·Wᵀ.
  CrankObject* ot = w->crank->objTracks[w->obj];
  double* R = ot->rot + 9 * w->frame;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      R[r * 3 + c] = C[r * 3] * W[c * 3] + C[r * 3 + 1] * W[c * 3 + 1] + C[r * 3 + 2] * W[c * 3 + 2];
  for (int k = 0; k < 3; ++k) ot->pos[3 * w->frame + k] = 0;
  if (ot->ang) AnglesFromRotation(ot->ang + 3 * w->frame, R, ot->IsMoving());
  // Zoom is stored as a factor on the lens's base focal length: a result of 3 on a base of 2 gives
  // 1.5.
  if (w->solveFov) ot->lensTrack->zoom[w->frame] = w->focal / ot->lensTrack->focal;
  return 1;
}

int EstimTripodCam(Crank* crank, int obj, int j, int solveFov) {
  TripodWork w;
  w.crank = crank;
  w.obj = obj;
  w.frame = j;
  w.solveFov = solveFov;
  TripodGather(&w);
  if (w.weights.Count() < 2 || !TripodRays(&w)) return 0;
  return TripodRotation(&w);
}

int EstimVRCam(Crank* crank, int obj, int j) {
  CrankObject* ot = crank->objTracks[obj];
  std::vector<double> starts;
  // Seven values per axis, from −1 to 1 in steps of a third. Their order in the list is the start
  // index that later settles ties.
  for (int i = -3; i <= 3; ++i)
    for (int k = -3; k <= 3; ++k)
      for (int l = -3; l <= 3; ++l) starts.insert(starts.end(), {i / 3.0, k / 3.0, l / 3.0});
  std::vector<double> pts, dirs;
  std::vector<unsigned char> far;
  for (const CrankTracker* pt : ot->trk) {
    const float* ob = pt->obs + 3 * j;
    if (!pt->solved || ob[2] == 0) continue;
    // The image coordinates scale to longitude by π and to latitude by π/2. The centre (0, 0)
    // looks along (0, 0, −1), and (0.5, 0) along (1, 0, 0).
    const double L = ob[0] * M_PI, B = ob[1] * M_PI / 2;
    pts.insert(pts.end(), pt->pos, pt->pos + 3);
    dirs.insert(dirs.end(), {std::cos(B) * std::sin(L), -std::sin(B), -std::cos(B) * std::cos(L)});
    far.push_back(pt->isFar);
  }
  const int workers = ThePool && ThePool->threads > 0 ? ThePool->threads : 1;
  // Each worker gets its own optimiser and slot. Both vectors have their full size before the
  // addresses are taken, and must not grow afterwards.
  std::vector<VRChurchOpt> opts(workers);
  std::vector<VRChurchSlot> slots(workers);
  for (int t = 0; t < workers; ++t) {
    opts[t].Setup(3);
    opts[t].Load(static_cast<int>(far.size()), pts.data(), dirs.data(), far.data());
    slots[t].opt = &opts[t];
  }
  VRChurchTask task;
  task.starts = starts.data();
  task.slots = slots.data();
  const int nstart = static_cast<int>(starts.size() / 3);
  if (ThePool && ThePool->threads > 0)
    ParallelPool::Run(ThePool, &task, 0, nstart, 1);
  else
    task.Run(0, nstart, 0);
  // Scheduling decides which slot runs which start, so equal costs are settled by the start index:
  // 12 beats 40. A cost of 2 or more, or a NaN, is not accepted.
  const VRChurchSlot* best = nullptr;
  for (const VRChurchSlot& s : slots)
    if (s.cost < 2 && (!best || s.cost < best->cost || (s.cost == best->cost && s.start < best->start)))
      best = &s;
  if (!best) return 0;
  double* R = ot->rot + 9 * j;
  double* P = ot->pos + 3 * j;
  std::memcpy(R, best->rot, sizeof best->rot);
  if (ot->kind == OBJ_IS_CAM) {
    std::memcpy(P, best->pos, sizeof best->pos);
  } else {
    // The object's origin in camera space: q = R·(X − c) = R·X − R·c.
    MulVec3(P, R, best->pos);
    for (int k = 0; k < 3; ++k) P[k] = -P[k];
    // Takes only the object and frame, so the rotation and position must already be written. The
    // angles come last, from the final R.
    RelativeToStored(ot, j);
  }
  if (ot->ang) AnglesFromRotation(ot->ang + 3 * j, R, ot->IsMoving());
  return 1;
}
