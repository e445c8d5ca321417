// Camera direction search.
#include "solver/camsearch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/matrix.h"
#include "core/parallel.h"
#include "solver/crank_pvt.h"
#include "solver/estim_pvt.h"

namespace {

constexpr double kDeg = 57.29577951308232;

// Inverts scl = 1 / tan(fov / 2): scl = 1 gives 90 degrees.
double FovDeg(double scl) { return 2 * std::atan(1 / scl) * kDeg; }

// The unit ray of image point (x, y) at focal factor s.
void Ray(const double* p, double s, double* r) {
  // Inverts the projection used in RMSErr for a point at c[2] = -1, where p[0] = s * c[0] and p[1]
  // = -s * c[1]. The signs here and there have to change together.
  r[0] = p[0] / s;
  r[1] = -p[1] / s;
  r[2] = -1;
  Normalize3(r);
}

// The position limit is on the squared distance, so two solutions match within 1e-7 of the cloud
// radius. Rotation is not compared, as SolveThreePoint derives it from the position and the scale.
// dirID is not compared either, so the same camera reached from two starts counts once.
bool SameSolution(const HuntResult& a, const HuntResult& b) {
  double d = 0;
  for (int k = 0; k < 3; ++k) d += (a.pos[k] - b.pos[k]) * (a.pos[k] - b.pos[k]);
  return std::fabs(a.scl - b.scl) < 0.001 && d < 1e-14;
}

// The first of several equal solutions stays, with its dirID, so the order of the calls decides
// which direction a solution belongs to.
void AddUnlessKnown(Tab<HuntResult>* list, const HuntResult& r) {
  for (int i = 0; i < list->Count(); ++i)
    if (SameSolution((*list)[i], r)) return;
  list->Add(r);
}

// Every candidate scale from one start, the working record carried along.
void EvalStart(const Ch* ch, int i, Tab<HuntResult>* out) {
  // A solution found at one scale becomes the starting position for the next, since
  // SolveThreePoint overwrites w.pos when it converges. When it does not, w.pos stays as it was
  // and the next scale starts from there. The scales of one start therefore have to run in order
  // on one thread.
  HuntResult w = ch->starts[i];
  w.dirID = i;
  for (int s = 0; s < ch->scales.Count(); ++s) {
    w.scl = ch->scales[s];
    w.lim = ch->limits[s];
    w.scaleIdx = s;
    ch->SolveThreePoint(w);
    // A failed solve sets iter to -1, so its leftover pose is not listed.
    if (w.iter > 0) AddUnlessKnown(out, w);
  }
}

// Each thread appends to its own list, so no lock is needed. Equal solutions found by different
// threads are still present afterwards and are dropped in the merge in SearchCamera.
class EvalSanctuaryTask : public ParallelTask {
 public:
  EvalSanctuaryTask(const Ch* c, int threads) : ch(c), lists(threads) {}
  void Run(int first, int count, int thread) override {
    for (int i = first; i < first + count; ++i) EvalStart(ch, i, &lists[thread]);
  }
  const Ch* ch;
  std::vector<Tab<HuntResult>> lists;
};

class PolishSacredTask : public ParallelTask {
 public:
  explicit PolishSacredTask(Ch* c) : ch(c) {}
  void Run(int first, int count, int) override {
    // Each item changes its own entry of results only; the table must not grow while this runs.
    for (int i = first; i < first + count; ++i) ch->Polish(ch->results[i], 0);
  }
  Ch* ch;
};

// Chunk size for about four chunks per thread, rounded up: 130 items on 8 threads give (130 + 31)
// / 32 = 5. threads must be above 0.
int Quantum(int items, int threads) { return (items + 4 * threads - 1) / (4 * threads); }

// The design rows of one observation for the polish: 2 x np into J, the
// weighted residuals into r; false when its depth is 0.
bool PolishRows(const HuntResult& h, const double* X, const double* obs, double w, int np,
                double* J, double* r) {
  // Columns 0 to 2 of J are the small rotation, 3 to 5 the position and 6, when np is 7, the
  // scale. Polish reads its step in the same order.
  double d[3], c[3];
  for (int k = 0; k < 3; ++k) d[k] = X[k] - h.pos[k];
  MulVec3(c, h.rot, d);
  if (c[2] == 0) return false;
  const double s = h.scl;
  const double p[2] = {-s * c[0] / c[2], s * c[1] / c[2]};
  // ∂p/∂c.
  const double dp[2][3] = {{-s / c[2], 0, s * c[0] / (c[2] * c[2])},
                           {0, s / c[2], -s * c[1] / (c[2] * c[2])}};
  // rot ← (I + [δ]×)·rot: ∂c/∂δ = −[c]×.
  const double dc[9] = {0, c[2], -c[1], -c[2], 0, c[0], c[1], -c[0], 0};
  for (int row = 0; row < 2; ++row) {
    double* jr = J + row * np;
    for (int k = 0; k < 3; ++k) {
      jr[k] = w * (dp[row][0] * dc[k] + dp[row][1] * dc[3 + k] + dp[row][2] * dc[6 + k]);
      // ∂c/∂pos = −rot.
      jr[3 + k] = -w * (dp[row][0] * h.rot[k] + dp[row][1] * h.rot[3 + k] +
                        dp[row][2] * h.rot[6 + k]);
    }
    // p is proportional to s, so its derivative by the scale is p / s.
    if (np == 7) jr[6] = w * p[row] / s;
    r[row] = w * (obs[row] - p[row]);
  }
  return true;
}

}  // namespace

// Scales are compared exactly. Sorting by dirID first puts the results of one start next to each
// other, which the scan for the best per direction in SearchCamera depends on.
int CompareHuntResults(const HuntResult* a, const HuntResult* b) {
  if (a->dirID != b->dirID) return a->dirID < b->dirID ? -1 : 1;
  if (a->scl != b->scl) return a->scl > b->scl ? -1 : 1;
  return 0;
}

// Entries to .. from - 1 move up by one and keep their order: moving 3 to 1 turns 0 1 2 3 into 0 3
// 1 2. The three tables are parallel, so they must be moved together or an observation would get
// another's position or weight.
void Ch::MovePoint(int from, int to) {
  if (to >= from) return;
  auto move = [&](Tab<double>& t, int w) {
    // Room for the widest entry, the three coordinates of world.
    double v[3];
    std::memcpy(v, &t[w * from], sizeof(double) * w);
    std::memmove(&t[w * (to + 1)], &t[w * to], sizeof(double) * w * (from - to));
    std::memcpy(&t[w * to], v, sizeof(double) * w);
  };
  move(img, 2);
  move(world, 3);
  move(weights, 1);
}

double Ch::RMSErr(const HuntResult& r, int log) const {
  double sum = 0, wsum = 0;
  for (int i = 0; i < Count(); ++i) {
    double d[3], c[3];
    for (int k = 0; k < 3; ++k) d[k] = world[3 * i + k] - r.pos[k];
    MulVec3(c, r.rot, d);
    const double p[2] = {-r.scl * c[0] / c[2], r.scl * c[1] / c[2]};
    const double w = weights[i];
    // The weight scales the residual before squaring, so the sum is divided by the sum of squared
    // weights. PolishRows weights its rows the same way, so both measure the same error.
    const double dx = w * (img[2 * i] - p[0]), dy = w * (img[2 * i + 1] - p[1]);
    sum += dx * dx + dy * dy;
    wsum += w * w;
    if (log)
      DebugLog("Ch::RMSErr %d act %.4lf,%.4lf prd %.4lf,%.4lf del %.4lf,%.4lf\n", i, img[2 * i],
               img[2 * i + 1], p[0], p[1], dx, dy);
  }
  const double rms = std::sqrt(sum / wsum);
  if (log) DebugLog("fov %.2lf net rms %lf\n", FovDeg(r.scl), rms);
  return rms;
}

// Only the camera centre C is unknown at first: the angles between the directions from C to the
// three points must equal the angles between the three image rays. That makes three equations in
// three unknowns, solved by Newton's method on the cosines. The rotation follows from the two sets
// of directions once C is found.
void Ch::SolveThreePoint(HuntResult& r) const {
  double ray[3][3];
  for (int i = 0; i < 3; ++i) Ray(&img[2 * i], r.scl, ray[i]);
  const double cs[3] = {Dot3(ray[0], ray[1]), Dot3(ray[0], ray[2]), Dot3(ray[1], ray[2])};
  const int pa[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  double C[3] = {r.pos[0], r.pos[1], r.pos[2]};
  for (int it = 0; it < 16; ++it) {
    double u[3][3], len[3];
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) u[i][k] = world[3 * i + k] - C[k];
      len[i] = Norm3(u[i]);
      for (int k = 0; k < 3; ++k) u[i][k] /= len[i];
    }
    double J[9], f[3];
    for (int e = 0; e < 3; ++e) {
      const int a = pa[e][0], b = pa[e][1];
      const double ab = Dot3(u[a], u[b]);
      f[e] = ab - cs[e];
      // ∂(u_a·u_b)/∂C = −(u_b − ab·u_a)/|a| − (u_a − ab·u_b)/|b|.
      for (int k = 0; k < 3; ++k)
        J[e * 3 + k] = -(u[b][k] - ab * u[a][k]) / len[a] - (u[a][k] - ab * u[b][k]) / len[b];
    }
    const double det = J[0] * (J[4] * J[8] - J[5] * J[7]) - J[1] * (J[3] * J[8] - J[5] * J[6]) +
                       J[2] * (J[3] * J[7] - J[4] * J[6]);
    // A singular Jacobian has no Newton step; the solve ends as a failure and r.pos keeps its
    // starting value.
    if (det == 0) break;
    double Ji[9], step[3];
    Mat3Inverse(Ji, J);
    MulVec3(step, Ji, f);
    // From far out the dot products barely change with C and a full Newton
    // step flies off (from 6 radii away most starts never came back): no
    // step is longer than half the distance to the cloud.
    const double sl = Norm3(step), room = 0.5 * std::fmax(Norm3(C), 1.0);
    // At distance 6 the limit is 3; within the unit radius it stays at 0.5, so it does not shrink
    // to nothing near the centre.
    if (sl > room)
      for (double& v : step) v *= room / sl;
    for (int k = 0; k < 3; ++k) C[k] -= step[k];
    // Written as a negated comparison so that a NaN step also enters here, where Finite3 then
    // turns it into a failure instead of more iterations.
    if (!(Norm3(step) >= 1e-9)) {
      if (!Finite3(C)) break;
      std::memcpy(r.pos, C, sizeof C);
      // rot = (W·V⁻¹)ᵀ: V the rays, W the unit vectors from C, as columns.
      double V[9], W[9], Vi[9], WV[9];
      for (int i = 0; i < 3; ++i) {
        double w[3];
        for (int k = 0; k < 3; ++k) w[k] = world[3 * i + k] - C[k];
        Normalize3(w);
        for (int k = 0; k < 3; ++k) {
          V[k * 3 + i] = ray[i][k];
          W[k * 3 + i] = w[k];
        }
      }
      // Each world direction is W's column for the matching ray in V, so W·V⁻¹ takes camera
      // directions to world ones. For a rotation the transpose is the inverse, which gives the
      // world to camera matrix stored in rot.
      Mat3Inverse(Vi, V);
      Mul3(WV, W, Vi);
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) r.rot[a * 3 + b] = WV[b * 3 + a];
      const double* m = r.rot;
      const double d = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
      // The cosines are the same for a mirrored set of directions, which gives a matrix of
      // determinant -1. Such a solution is marked as not found, although pos and rot have been
      // written.
      r.iter = d > 0 ? it : -1;
      return;
    }
  }
  r.iter = -1;
}

// Each pass solves the linearised least squares problem, applies the step times alpha and compares
// the new error with the last accepted one. A worse trial is undone and alpha shrinks; a better or
// equal one is kept and alpha recovers. With withFov 0 the scale is left alone.
void Ch::Polish(HuntResult& r, int withFov) const {
  const int np = withFov ? 7 : 6;
  const int n = Count();
  r.fom = RMSErr(r, 1);
  DebugLog("   initial posn %lf %lf %lf scl %lg\n", r.pos[0], r.pos[1], r.pos[2], r.scl);
  double alpha = 1;
  HuntResult accepted = r;
  Matrix J(2 * n, np), b(2 * n, 1), x(np, 1);
  for (int i = 0; i < 1000; ++i) {
    // The previous pass may have shrunk J and b to the rows it could make, so the full size is set
    // again before filling.
    J.ResizeGrowOnly(2 * n, np);
    b.ResizeGrowOnly(2 * n, 1);
    int rows = 0;
    for (int k = 0; k < n; ++k)
      if (PolishRows(r, &world[3 * k], &img[2 * k], weights[k], np, J.data + rows * np,
                     b.data + rows))
        rows += 2;
    bool stepped = false;
    double step[7] = {};
    // With fewer rows than unknowns, or when the solver fails, step stays zero, the pose does not
    // move and the pass cannot count as converged.
    if (rows >= np) {
      // Rows at depth 0 are left out: the system shrinks to the rows made
      // (the rows kept are the block's prefix; nothing is reallocated).
      J.ResizeGrowOnly(rows, np);
      b.ResizeGrowOnly(rows, 1);
      if (Matrix::SolveSVD(J, x, b, nullptr, -1e-6) >= 0) {
        stepped = true;
        for (int k = 0; k < np; ++k) step[k] = alpha * x.data[k];
      }
    }
    double big = 0;
    for (int k = 0; k < np; ++k) big = std::fmax(big, std::fabs(step[k]));
    // Tests the damped step, alpha included. The small step is still applied below, and the loop
    // ends without comparing errors.
    const bool converged = stepped && big < 1e-6;
    for (int k = 0; k < 3; ++k) r.pos[k] += step[3 + k];
    double D[9];
    RotXYZ(D, step[0], step[1], step[2]);
    // The rotation multiplies from the left, as the derivative in PolishRows assumes. Using a full
    // rotation matrix instead of I + [δ]× keeps rot orthonormal up to rounding.
    Mul3(r.rot, D, r.rot);
    if (withFov) r.scl += step[6];
    if (converged) {
      DebugLog("Polish Converged, %d iter, fov %.2lg\n", i, FovDeg(r.scl));
      break;
    }
    const double h = RMSErr(r, 0), o = r.fom;
    if (h > o) {
      // Starting from 1, ten rejections in a row bring alpha to about 5.9e-6, below the limit of
      // 1e-5.
      alpha *= 0.3;
      DebugLog("I%d: Fom increased to %lg from %lg, alpha now %lg\n", i, h, o, alpha);
      const double keep = r.fom;
      r = accepted;
      r.fom = keep;
      // Giving up keeps the last accepted trial, not the rejected one.
      if (alpha < 1e-5) {
        DebugLog("Alpha too small, fail\n");
        break;
      }
    } else {
      // Damping wears off quickly: after one rejection alpha goes from 0.3 to 0.6 and then back to
      // 1.
      alpha = std::fmin(1, 2 * alpha);
      const double rel = (o - h) / o;
      DebugLog("I%d: Fom decreased to %lg from %lg, alpha now %lg (%lg)\n", i, h, o, alpha, rel);
      r.fom = h;
      accepted = r;
      // A tiny gain ends the loop only from the 21st pass on, so a slow beginning does not stop it
      // early.
      if (i >= 20 && rel < 1e-8) {
        DebugLog("Got bored, sufficiently converged\n");
        break;
      }
    }
  }
  // The loop may have left after a step that was not measured, so the error is computed anew for
  // the final pose.
  r.fom = RMSErr(r, 1);
  DebugLog("   final posn %lf %lf %lf fov %lg fom %lg\n", r.pos[0], r.pos[1], r.pos[2],
           FovDeg(r.scl), r.fom);
}

// Collects the usable observations, normalises the points, picks three of them for the exact
// solve, tries the starts at each scale, polishes the solutions and chooses one.
bool Ch::SearchCamera(Crank* crank, int obj, int j, int solveFov) {
  CrankObject* ot = crank->objTracks[obj];
  CrankCamera* lt = ot->lensTrack;
  Ch ch;
  ch.crank = crank;
  ch.solveFov = solveFov;
  ch.aspect = lt->aspect;
  ch.invAspect = 1 / lt->aspect;
  // With the focal length still to be found, the lens distortion is removed at a nominal scale of
  // 1, once for all candidate scales.
  const double undistScale = solveFov ? 1.0 : FocalAt(lt, j);
  EstimLens lens;
  lens.Prepare(lt, j);
  for (const CrankTracker* pt : ot->trk) {
    const float* ob = pt->obs + 3 * j;
    // Far points have no usable position here, and a zero third value means no weight in this
    // frame, so neither takes part.
    if (!pt->solved || pt->isFar || ob[2] == 0) continue;
    for (int k = 0; k < 3; ++k) ch.world.Add(pt->pos[k]);
    double uv[2];
    lens.UndistortAt(undistScale, ob[0], ob[1], uv);
    ch.img.Add(uv[0]);
    // Dividing y by the aspect puts both image axes in the same unit, as the distances and angles
    // below need.
    ch.img.Add(uv[1] * ch.invAspect);
    ch.weights.Add(ob[2]);
  }
  if (!solveFov) {
    ch.scales.Add(FocalAt(lt, j));
    ch.limits.Add(0);
  } else {
    for (int s = 0; s < 32; ++s) {
      // From 10 degrees in 31 steps of about 2.58 to 90 degrees, that is scl from about 11.4 down
      // to 1.
      const double hfov = 0.17453292519943295 + s * 0.04504075489017625;
      ch.scales.Add(1 / std::tan(hfov / 2));
      // Marks the two ends of the range; a direction whose best result lies there is not chosen,
      // since the error might go on falling outside.
      ch.limits.Add(s == 0 || s == 31);
    }
  }
  const int n = ch.Count();
  if (n < 3) return false;
  for (int i = 0; i < n; ++i) {
    ch.imgCentre[0] += ch.img[2 * i] / n;
    ch.imgCentre[1] += ch.img[2 * i + 1] / n;
    for (int k = 0; k < 3; ++k) ch.worldCentre[k] += ch.world[3 * i + k] / n;
  }
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) ch.world[3 * i + k] -= ch.worldCentre[k];
    ch.radius = std::fmax(ch.radius, Norm3(&ch.world[3 * i]));
  }
  // Every point on one spot gives no scale to search in.
  if (!(ch.radius > 0)) return false;
  // With the cloud centred and scaled to radius 1, the fixed numbers used later, such as the start
  // distance 6 and the plane tolerance 0.002, work for a scene of any size.
  for (int i = 0; i < 3 * n; ++i) ch.world[i] /= ch.radius;

  // Three well-spread observations, counter-clockwise, at the front.
  const double* c = ch.imgCentre;
  // The first point is the one farthest from the image centroid. If all image points coincide, no
  // distance exceeds 0 and the search fails.
  int best = -1;
  double bd = 0;
  for (int i = 0; i < n; ++i) {
    const double dx = ch.img[2 * i] - c[0], dy = ch.img[2 * i + 1] - c[1];
    if (dx * dx + dy * dy > bd) {
      bd = dx * dx + dy * dy;
      best = i;
    }
  }
  if (best < 0) return false;
  ch.MovePoint(best, 0);
  const double p0[2] = {ch.img[0], ch.img[1]};
  // In an equilateral triangle the second corner lies, seen from the centre, 60 degrees off the
  // direction from the first corner to the centre. The point reaching farthest that way is taken.
  const double ang = std::atan2(c[1] - p0[1], c[0] - p0[0]) + 1.0471975511965976;
  best = -1;
  bd = -1e30;
  for (int i = 1; i < n; ++i) {
    const double e = (ch.img[2 * i] - c[0]) * std::cos(ang) + (ch.img[2 * i + 1] - c[1]) * std::sin(ang);
    if (e > bd) {
      bd = e;
      best = i;
    }
  }
  ch.MovePoint(best, 1);
  best = -1;
  bd = 0;
  for (int i = 2; i < n; ++i) {
    // The third point is the one farthest from the line through the first point and the centroid,
    // on either side; the constant length of that line is left in, as it does not change which is
    // largest.
    const double e = std::fabs((ch.img[2 * i] - p0[0]) * (p0[1] - c[1]) +
                               (ch.img[2 * i + 1] - p0[1]) * (c[0] - p0[0]));
    if (e > bd) {
      bd = e;
      best = i;
    }
  }
  if (best >= 0) ch.MovePoint(best, 2);
  {
    const double* q = &ch.img[0];
    // Twice the signed area of the triangle: (0,0), (1,0), (0,1) gives 1, counter-clockwise. Zero
    // means the points are on one line and cannot fix a pose; a negative value is turned round by
    // swapping the second and third.
    const double d = (q[2] - q[0]) * (q[5] - q[3]) - (q[3] - q[1]) * (q[4] - q[2]);
    if (d == 0) return false;
    if (!(d > 0)) ch.MovePoint(2, 1);
  }
  // Three points always share a plane, so offPlane stays 0 for them and the opposite starts are
  // not added.
  if (n > 3) {
    double e1[3], e2[3], nrm[3];
    for (int k = 0; k < 3; ++k) {
      e1[k] = ch.world[3 + k] - ch.world[k];
      e2[k] = ch.world[6 + k] - ch.world[k];
    }
    Cross3(nrm, e1, e2);
    Normalize3(nrm);
    for (int i = 3; i < n; ++i) {
      double d[3];
      for (int k = 0; k < 3; ++k) d[k] = ch.world[3 * i + k] - ch.world[k];
      if (std::fabs(Dot3(d, nrm)) > 0.002) ++ch.offPlane;
    }
  }
  // Starts on a spiral over the upper hemisphere, about 15° apart, with
  // the opposite ones when the points are not all in one plane.
  for (double th = 0, ph = 0; th < M_PI / 2;) {
    HuntResult s;
    s.pos[0] = 6 * std::cos(th) * std::cos(ph);
    s.pos[1] = 6 * std::cos(th) * std::sin(ph);
    s.pos[2] = 6 * std::sin(th);
    ch.starts.Add(s);
    if (ch.offPlane) {
      for (double& v : s.pos) v = -v;
      ch.starts.Add(s);
    }
    // m is the number of steps per turn at this height: 24 at the equator, each 15 degrees of
    // longitude, and 12 at 60 degrees up, each 30. One turn climbs about 15 degrees, so the starts
    // stay evenly spread instead of crowding at the pole.
    const double m = 24 * std::cos(th);
    th += (M_PI / 12) / m;
    ph += 2 * M_PI / m;
  }

  const int threads = ThePool ? ThePool->threads : 0;
  const int nstart = ch.starts.Count();
  if (threads > 0) {
    EvalSanctuaryTask task(&ch, threads);
    ParallelPool::Run(ThePool, &task, 0, nstart, Quantum(nstart, threads));
    // The lists merged in start and scale order, as the calling thread
    // alone finds them, so the duplicates kept do not depend on the
    // threads or their timing.
    std::vector<HuntResult> all;
    for (const Tab<HuntResult>& l : task.lists)
      for (int i = 0; i < l.Count(); ++i) all.push_back(l[i]);
    // One start is handled by one thread, so the pair of dirID and scaleIdx is unique and fixes
    // the order completely.
    std::stable_sort(all.begin(), all.end(), [](const HuntResult& a, const HuntResult& b) {
      return a.dirID != b.dirID ? a.dirID < b.dirID : a.scaleIdx < b.scaleIdx;
    });
    for (const HuntResult& r : all) AddUnlessKnown(&ch.results, r);
  } else {
    for (int i = 0; i < nstart; ++i) EvalStart(&ch, i, &ch.results);
  }
  const int nres = ch.results.Count();
  if (threads > 0 && nres > 0) {
    PolishSacredTask task(&ch);
    ParallelPool::Run(ThePool, &task, 0, nres, Quantum(nres, threads));
  } else {
    for (int i = 0; i < nres; ++i) ch.Polish(ch.results[i], 0);
  }
  // Polishing without the field of view changes neither dirID nor scl, so this order does not
  // depend on how the polish went.
  std::stable_sort(ch.results.Items(), ch.results.Items() + nres,
                   [](const HuntResult& a, const HuntResult& b) {
                     return CompareHuntResults(&a, &b) < 0;
                   });

  double dirMin = 1e30, globMin = 1e30;
  int dirIdx = -1, globIdx = -1, prevDir = -1;
  // Ends one direction: its best result competes for the global minimum only if its scale is not
  // an end of the range. If a direction has 0.010 at an end and 0.012 inside, it offers nothing,
  // not the 0.012.
  auto closeDirection = [&]() {
    if (dirIdx >= 0 && ch.results[dirIdx].fom < globMin && ch.results[dirIdx].lim == 0) {
      globMin = ch.results[dirIdx].fom;
      globIdx = dirIdx;
      DebugLog("New global minimum %d %lg\n", globIdx, globMin);
    }
    dirMin = 1e30;
    dirIdx = -1;
  };
  for (int i = 0; i < nres; ++i) {
    const HuntResult& r = ch.results[i];
    DebugLog("Eval %d dirID %d lim %d scl %lg fom %lg\n", i, r.dirID, r.lim, r.scl, r.fom);
    // The results are grouped by dirID, so a change of dirID means the previous direction is
    // complete. The last one has no successor and is closed after the loop.
    if (i > 0 && r.dirID != prevDir) closeDirection();
    prevDir = r.dirID;
    if (r.fom < dirMin) {
      dirMin = r.fom;
      dirIdx = i;
      DebugLog("New per-direction minimum %d %lg\n", i, r.fom);
    }
  }
  closeDirection();
  if (globIdx < 0) return false;
  HuntResult chosen = ch.results[globIdx];
  // The candidates were compared at fixed scales; only the winner is refined with the scale as a
  // seventh unknown.
  if (solveFov) ch.Polish(chosen, 1);

  // The failing returns are all above this point, so a failed search leaves the stored pose
  // untouched.
  double* R = ot->rot + 9 * j;
  double* P = ot->pos + 3 * j;
  std::memcpy(R, chosen.rot, sizeof chosen.rot);
  double C[3];
  // Undoes the centring and scaling of the world points. The rotation needs no change, because a
  // uniform scale and a shift leave directions as they are.
  for (int k = 0; k < 3; ++k) C[k] = ch.radius * chosen.pos[k] + ch.worldCentre[k];
  if (ot->kind == OBJ_IS_CAM) {
    std::memcpy(P, C, sizeof C);
  } else {
    // A moving object's pose relative to its camera: q = R·X − R·C.
    MulVec3(P, R, C);
    for (int k = 0; k < 3; ++k) P[k] = -P[k];
    RelativeToStored(ot, j);
  }
  if (ot->ang) AnglesFromRotation(ot->ang + 3 * j, R, ot->IsMoving());
  // The focal length is stored as a factor of lt->focal: scl 3 with focal 2 gives 1.5.
  if (solveFov) lt->zoom[j] = chosen.scl / lt->focal;
  return true;
}
