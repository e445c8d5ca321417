// Auto-place: see the header.
#include "solver/autoplace.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/random.h"
#include "phase/interface/applytransform.h"
#include "phase/interface/phase.h"
#include "platform/dialog.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/analytics.h"

namespace {

constexpr const char* kCaption = "Quillmere: Automatic coordinate-system assignment";
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
// Doubles of each thread's x: room past its four values (see PlaneTrialTask).
constexpr int kScratchRoom = 16;
// Trials drawn under one hold of the generator's lock when nothing waits for
// them: long enough that the lock costs nothing, short enough that other
// threads' draws wait little.
constexpr int kTrialsPerHold = 4096;
// Scoring blocks: about this many per thread, of at least so many trials.
constexpr int kBlocksPerThread = 64;
constexpr int kMinTrialsPerBlock = 64;

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Cross(double* out, const double* a, const double* b) {
  const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
  out[0] = x, out[1] = y, out[2] = z;
}
double Length(const double* a) { return std::sqrt(Dot(a, a)); }
// A zero vector stays zero.
void Normalise(double* a) {
  const double l = Length(a);
  if (l > 0) a[0] /= l, a[1] /= l, a[2] /= l;
}
void Negate(double* a) { a[0] = -a[0], a[1] = -a[1], a[2] = -a[2]; }
void Copy(double* out, const double* a) { out[0] = a[0], out[1] = a[1], out[2] = a[2]; }
void Pos(const AutoPlacePoint& p, double* out) { out[0] = p.x, out[1] = p.y, out[2] = p.z; }
double TrialNormalLength(const PlaneTrial& t) { return std::sqrt(t.nx * t.nx + t.ny * t.ny + t.nz * t.nz); }

int Refuse(HWND parent, const char* text) {
  if (parent) MessageBox(parent, text, kCaption, MB_OK | MB_ICONERROR);
  return 0;
}

std::vector<int> TrackerList(QilScene* scene, int obj) {
  std::vector<int> out;
  const int rows = scene->GetSafeCount(A_TRACKER);
  for (int i = 0, n = scene->GetSafeCount(A_OBJ, obj, ObjF::Trackers); i < n; ++i) {
    const int t = scene->GetInt(A_OBJ, obj, ObjF::Trackers, i);
    if (t >= 0 && t < rows) out.push_back(t);
  }
  return out;
}

int OwnerOf(QilScene* scene, int t) {
  return scene->GetSafeType(A_TRACKER, t, TrkF::Owner) == DT_INT ? scene->GetInt(A_TRACKER, t, TrkF::Owner) : -1;
}

bool Usable(Phase* ph, int t) { return ph->IsSolved(&t) == 1 && ph->GetGotFar(&t) == 0; }

// Step 2: axis locks and zero-distance links are the constraints auto-place
// makes itself, so it clears them all before placing afresh.
void ReplaceConstraints(Phase* ph, const std::vector<int>& list) {
  auto replaceable = [&](int t) {
    return ph->GetAxisLocks(&t) != 0 || (ph->GetOpposite(&t) >= 0 && ph->GetTrackerDist(&t) == 0);
  };
  if (std::none_of(list.begin(), list.end(), replaceable)) return;
  ErrorLog::ShowStatus(TheErrorLog, "Existing constraints replaced by automatic ones");
  const int none = -1;
  for (int t : list) {
    if (ph->GetAxisLocks(&t) != 0) {
      ph->SetAxisLocks(&t, 0);
      if (ph->GetOpposite(&t) >= 0) ph->SetOpposite(&t, &none);
    } else if (ph->GetOpposite(&t) >= 0 && ph->GetTrackerDist(&t) == 0) {
      ph->SetOpposite(&t, &none);
    }
  }
}

// Step 3.
void Gather(AutoCoordSys& acs, const std::vector<int>& list) {
  Phase* ph = acs.phase;
  Tab<AutoPlacePoint> others;
  for (int t : list) {
    const int link = ph->GetOpposite(&t);
    const double want = ph->GetTrackerDist(&t);
    if (ph->GetAxisLocks(&t) == 0 && link >= 0 && want != 0) {
      if (!Usable(ph, t) || !Usable(ph, link)) continue;
      const Vector a = ph->GetSolvedPos3D(&t), b = ph->GetSolvedPos3D(&link);
      const double diff[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
      const double at = Length(diff);
      DebugLog("Found distance constraint, at %lg want %lg\n", at, want);
      // Coinciding trackers (or a negative wanted distance) say nothing
      // about the size; taking them would make it infinite.
      if (!(at > 0) || !(want / at > 0) || !std::isfinite(want / at)) continue;
      acs.logRatioSum += std::log(want / at);
      acs.distanceCount++;
      continue;
    }
    if (!Usable(ph, t)) continue;
    const Vector p = ph->GetSolvedPos3D(&t);
    const AutoPlacePoint point{p.x, p.y, p.z, t};
    const int opposite = link;
    const bool selected = ph->IsSelected(&t) || (opposite >= 0 && ph->IsSelected(&opposite));
    if (selected) {
      acs.points.Add(point);
      acs.selectedCount++;
    } else {
      others.Add(point);
    }
  }
  for (const AutoPlacePoint& p : others) acs.points.Add(p);
  acs.usable = acs.points.Count();
  acs.population = acs.selectedOnly ? acs.selectedCount : acs.usable;
}

// Step 4: τ is 1 % of the spread of the view directions, measured on the
// sphere of the median distance round the camera.
void ViewThreshold(AutoCoordSys& acs) {
  const int g = acs.usable;
  std::vector<double> dist(g);
  std::vector<double> dirs(3 * g);
  double m[3] = {0, 0, 0};
  for (int i = 0; i < g; ++i) {
    double r[3];
    Pos(acs.points[i], r);
    for (int k = 0; k < 3; ++k) r[k] -= acs.cameraPos[k];
    dist[i] = Length(r);
    for (int k = 0; k < 3; ++k) {
      dirs[3 * i + k] = r[k];
      m[k] += dist[i] > 0 ? r[k] / dist[i] : r[k];
    }
  }
  Normalise(m);
  std::vector<double> sorted = dist;
  std::sort(sorted.begin(), sorted.end());
  const double dm = sorted[g / 2];
  const double vp[3] = {m[0] * dm, m[1] * dm, m[2] * dm};
  DebugLog("View distance %lg direction %lg,%lg,%lg\n", dm, vp[0], vp[1], vp[2]);
  double maxdist = 0;
  for (int i = 0; i < g; ++i) {
    if (dist[i] == 0) continue;
    double q[3];
    for (int k = 0; k < 3; ++k) q[k] = dm / dist[i] * dirs[3 * i + k] - vp[k];
    maxdist = std::max(maxdist, Length(q));
  }
  acs.threshold = 0.01 * maxdist;
  DebugLog("Max dist %lg plane thres %lg\n", maxdist, acs.threshold);
  acs.maxPenalty = ProgramRandomDouble();
  DebugLog("apl_max_penalty %lg\n", acs.maxPenalty);
}

// Step 5: the triples of trials [first, end), drawn under one hold of the
// generator's lock.
void DrawTrials(AutoCoordSys& acs, int first, int end) {
  const int n = acs.population;
  ProgramRandomHold random;
  for (int k = first; k < end; ++k) {
    PlaneTrial t;
    do {
      const double r0 = random.Next(), r1 = random.Next(), r2 = random.Next();
      // The draws are positive: truncation is the floor, without a call.
      t.i0 = static_cast<int>(r0 * n);
      t.i1 = static_cast<int>(r1 * n);
      t.i2 = static_cast<int>(r2 * n);
    } while (!(t.i0 < t.i1 && t.i1 < t.i2));
    acs.trials[k] = t;
  }
}

// Steps 5 and 6: drawing and scoring overlap on the pool. Blocks are small
// enough that the last ones end together. The caller draws when it runs its
// first block, and every other thread holds at most one block while it
// waits, so with at least as many blocks as threads one is left for the
// caller; with fewer, everything is drawn first.
void EvaluateTrials(AutoCoordSys& acs) {
  const int count = PlaneTrialCount(acs.population);
  acs.trials.SetCount(count);
  const int threads = ThePool ? ThePool->threads : 0;
  const int block = std::max(kMinTrialsPerBlock, count / (kBlocksPerThread * std::max(1, threads)));
  const bool drawFirst = threads > 1 && (count + block - 1) / block < threads;
  if (drawFirst)
    for (int k = 0; k < count; k += kTrialsPerHold) DrawTrials(acs, k, std::min(count, k + kTrialsPerHold));
  DebugLog("%d trials, %d threads, %d per block\n", count, threads, block);
  PlaneTrialTask task(&acs, threads, block, drawFirst);
  ParallelPool::Run(ThePool, &task, 0, task.Blocks(), 1);
  // Only the best trial is used: it is moved to the front (the first of
  // equals, as a stable order would give) instead of sorting them all on
  // the calling thread.
  int best = 0;
  for (int k = 1; k < count; ++k)
    if (CompareTrials(acs.trials[k], acs.trials[best])) best = k;
  if (best > 0) std::rotate(acs.trials.begin(), acs.trials.begin() + best, acs.trials.begin() + best + 1);
}

struct PlaneCoords {
  std::vector<double> u, v, h;
  std::vector<int> byHeight;
  double hrng = 0;
};

// Step 7: members, origin, the normal turned to the camera, the seed axis
// and each point's in-plane and height coordinates.
PlaneCoords PlaneFrame(AutoCoordSys& acs) {
  const int g = acs.usable, n = acs.population;
  double* nrm = acs.normal;
  for (int i = 0; i < n; ++i) {
    double p[3];
    Pos(acs.points[i], p);
    if (std::fabs(Dot(nrm, p) - acs.offset) <= acs.threshold) acs.members.Add(i);
  }
  acs.memberCount = acs.members.Count();
  double o[3] = {0, 0, 0};
  for (int i : acs.members) {
    o[0] += acs.points[i].x, o[1] += acs.points[i].y, o[2] += acs.points[i].z;
  }
  if (acs.memberCount) {
    for (double& c : o) c /= acs.memberCount;
    const double toCam[3] = {acs.cameraPos[0] - o[0], acs.cameraPos[1] - o[1], acs.cameraPos[2] - o[2]};
    if (Dot(toCam, nrm) < 0) {
      Negate(nrm);
      acs.offset = -acs.offset;
    }
  }
  Copy(acs.origin, o);
  double seed[3] = {1, 0, 0};
  if (std::fabs(nrm[0]) > std::fabs(nrm[1]) && std::fabs(nrm[0]) > std::fabs(nrm[2])) seed[0] = 0, seed[1] = 1;
  const double ns = Dot(nrm, seed);
  double* u = acs.axisU;
  for (int k = 0; k < 3; ++k) u[k] = seed[k] - nrm[k] * ns;
  Normalise(u);
  double v[3];
  Cross(v, nrm, u);
  DebugLog("xdir %lg,%lg,%lg\n", u[0], u[1], u[2]);
  DebugLog("ydir %lg,%lg,%lg\n", v[0], v[1], v[2]);
  DebugLog("norm %lg,%lg,%lg\n", nrm[0], nrm[1], nrm[2]);
  DebugLog("dot %lg\n", acs.offset);
  DebugLog("centroid %lg,%lg,%lg\n", o[0], o[1], o[2]);
  PlaneCoords pc;
  pc.u.resize(g), pc.v.resize(g), pc.h.resize(g);
  std::vector<double> radii(g);
  for (int i = 0; i < g; ++i) {
    double q[3];
    Pos(acs.points[i], q);
    for (int k = 0; k < 3; ++k) q[k] -= o[k];
    pc.u[i] = Dot(q, u), pc.v[i] = Dot(q, v), pc.h[i] = Dot(q, nrm);
    radii[i] = std::sqrt(pc.u[i] * pc.u[i] + pc.v[i] * pc.v[i]);
  }
  std::vector<std::pair<double, int>> heights(g);
  for (int i = 0; i < g; ++i) heights[i] = {pc.h[i], i};
  std::sort(heights.begin(), heights.end(),
            [](const std::pair<double, int>& a, const std::pair<double, int>& b) { return a.first < b.first; });
  pc.byHeight.resize(g);
  for (int i = 0; i < g; ++i) pc.byHeight[i] = heights[i].second;
  const double h10 = heights[std::lround(0.1 * g)].first, h90 = heights[static_cast<int>(0.9 * g)].first;
  pc.hrng = (h90 - h10) * 0.0625;
  DebugLog("Hei range %lg .. %lg, 80%% %lg .. %lg hrng %lg\n", heights[0].first, heights[g - 1].first, h10, h90,
           pc.hrng);
  std::sort(radii.begin(), radii.end());
  const double r80 = radii[std::lround(0.8 * g)];
  acs.yrng = 0.05 * r80;
  DebugLog("Radius %lg .. %lg .. %lg : yrng %lg\n", radii[0], r80, radii[g - 1], acs.yrng);
  return pc;
}

// The first of the largest overlaps, over(at(k)) for k in [0, count): the
// overlaps are computed each on its own, spread over the pool in any order
// to the same values, then scanned in order (each logged with `format`);
// the first strictly larger one wins. k is -1 when none is above zero.
struct Peak {
  int k = -1;
  double overlap = 0;
};
template <typename At, typename Over>
Peak FirstLargest(int count, At at, Over over, const char* format) {
  std::vector<double> overlap(count);
  ParallelChunks(ThePool, 0, count, 1, [&](int first, int n, int) {
    for (int k = first; k < first + n; ++k) overlap[k] = over(at(k));
  });
  Peak peak;
  for (int k = 0; k < count; ++k) {
    DebugLog(format, at(k), overlap[k]);
    if (overlap[k] > peak.overlap) peak = {k, overlap[k]};
  }
  return peak;
}

// Step 8: one pass of the in-plane angle search over count angles from
// start (degrees) in steps of step; 0 when no angle overlaps at all.
double AngleSearch(const PlaneCoords& pc, double yrng, double start, double step, int count) {
  const int g = static_cast<int>(pc.u.size());
  auto at = [&](int k) { return start + k * step; };
  const Peak peak = FirstLargest(
      count, at,
      [&](double ang) {
        return AngleOverlap(pc.u.data(), pc.v.data(), pc.h.data(), pc.byHeight.data(), g, ang * kDeg, yrng, pc.hrng);
      },
      "ang %lg ovl %lg\n");
  const double best = peak.k >= 0 ? at(peak.k) : 0;
  DebugLog("bestang %lg deg, overlap %lg\n", best, peak.overlap);
  return best;
}

void TurnInPlane(AutoCoordSys& acs, const PlaneCoords& pc) {
  const double coarse = AngleSearch(pc, acs.yrng, 0, 1, 180);
  const double fine = AngleSearch(pc, acs.yrng, coarse - 1, 1.0 / 128, 257);
  const double q = NormaliseInPlaneAngle(fine) * kDeg;
  double v[3];
  Cross(v, acs.normal, acs.axisU);
  for (int k = 0; k < 3; ++k) acs.axisU[k] = std::cos(q) * acs.axisU[k] + std::sin(q) * v[k];
}

// Step 10: the 85th-percentile distance of the members from the normal line
// through the origin becomes 40 units, unless distance constraints say
// otherwise. A plane whose members all sit on that line keeps its size.
double SizeFactor(const AutoCoordSys& acs) {
  if (acs.distanceCount) return std::exp(acs.logRatioSum / acs.distanceCount);
  std::vector<double> dist;
  for (int i : acs.members) {
    double q[3];
    Pos(acs.points[i], q);
    for (int k = 0; k < 3; ++k) q[k] -= acs.origin[k];
    const double along = Dot(q, acs.normal);
    for (int k = 0; k < 3; ++k) q[k] -= acs.normal[k] * along;
    dist.push_back(Length(q));
  }
  std::sort(dist.begin(), dist.end());
  const double r85 = dist[static_cast<int>(0.85 * acs.memberCount)];
  return r85 > 0 && std::isfinite(40 / r85) ? 40 / r85 : 1.0;
}

// Step 11: a right-handed frame with the plane's normal as Z (ground), Y or
// X (walls), each axis signed towards the old positive direction.
void Axes(const AutoCoordSys& acs, double* x, double* y, double* z) {
  const double* n = acs.normal;
  const double* u = acs.axisU;
  double nu[3];
  Cross(nu, n, u);
  const double ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
  if (az >= ax && az >= ay) {
    Copy(z, n);
    if (z[2] < 0) Negate(z);
    Copy(y, nu);
    if (y[1] < 0) Negate(y);
    Cross(x, y, z);
  } else if (ay >= ax && ay >= az) {
    Copy(y, n);
    if (y[1] < 0) Negate(y);
    Copy(z, std::fabs(u[2]) > std::fabs(u[0]) ? u : nu);
    if (z[2] < 0) Negate(z);
    Cross(x, y, z);
  } else {
    Copy(x, n);
    if (x[0] < 0) Negate(x);
    Copy(z, nu);
    if (z[2] < 0) Negate(z);
    Cross(y, z, x);
  }
}

// Steps 10 to 12.
void MoveSolution(AutoCoordSys& acs) {
  const double s = SizeFactor(acs);
  acs.sizeFactor = s;
  DebugLog("Applying pureS %lf\n", s);
  double x[3], y[3], z[3];
  Axes(acs, x, y, z);
  Transform m;
  const double* o = acs.origin;
  const double rows[9] = {x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]};
  for (int k = 0; k < 9; ++k) m.m[k] = rows[k];
  m.m[9] = -s * Dot(o, x), m.m[10] = -s * Dot(o, y), m.m[11] = -s * Dot(o, z);
  const ObjRef cam{acs.camera};
  acs.phase->ApplyObjectTransform(&cam, -1, &m, kXfWorld, s);
}

// Step 13.
void LockPlane(AutoCoordSys& acs) {
  Phase* ph = acs.phase;
  ph->ClearSelection();
  const bool own = acs.camera == acs.requested;
  for (int i : acs.members) {
    const int t = acs.points[i].tracker;
    const Vector p = ph->GetSolvedPos3D(&t);
    ph->SetLockPos(&t, &p);
    ph->SetAxisLocks(&t, 7);
    if (own) ph->SetSelected(&t, true);
  }
  if (own) return;
  for (int k : TrackerList(ph->scene, acs.requested)) {
    const int o = ph->GetOpposite(&k);
    if (o >= 0 && OwnerOf(ph->scene, o) == acs.camera && ph->GetAxisLocks(&o) == 7) ph->SetSelected(&k, true);
  }
}

// Counts of the overlap window: the entries of sorted s inside (x - w, x + w).
double OriginOverlap(const std::vector<double>& s, double x, double w) {
  double sum = 0;
  for (auto it = std::upper_bound(s.begin(), s.end(), x - w); it != s.end() && *it - x < w; ++it)
    sum += std::cos(kPi / 2 * (*it - x) / w);
  return sum;
}

// One stage of FindOneOrigin over the offsets at(k), k in [0, count); 0
// when no offset has points in its window.
template <typename At>
double OriginStage(const std::vector<double>& s, double w, int count, At at, const char* name) {
  const Peak peak =
      FirstLargest(count, at, [&](double x) { return OriginOverlap(s, x, w); }, "Offset %lg overlap %lg\n");
  const double best = peak.k >= 0 ? at(peak.k) : 0;
  DebugLog("%s bestoffs %lg bestovl %lg\n", name, best, peak.overlap);
  return best;
}

}  // namespace

int PlaneTrialCount(int n) {
  const long long all = static_cast<long long>(n) * (n - 1) * (n - 2);
  if (n < 3) return 0;
  if (all <= 60) return static_cast<int>(all);
  return static_cast<int>(std::max<long long>(60, static_cast<long long>(n) * (n - 2)));
}

bool CompareTrials(const PlaneTrial& a, const PlaneTrial& b) {
  if (a.score != b.score) return a.score > b.score;
  return a.rms < b.rms;
}

double NormaliseInPlaneAngle(double q) {
  if (q > 90) q -= 180;
  if (q > 45)
    q -= 90;
  else if (q < -45)
    q += 90;
  return q;
}

void EvaluatePlaneTrial(const AutoCoordSys& acs, PlaneTrial& trial, Matrix& A, Matrix& b, Matrix& x) {
  const int n = acs.population;
  if (n < 3) return;
  double p0[3], p1[3], p2[3];
  Pos(acs.points[trial.i0], p0), Pos(acs.points[trial.i1], p1), Pos(acs.points[trial.i2], p2);
  const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  double n0[3];
  Cross(n0, e1, e2);
  if (Length(n0) == 0) return;
  Normalise(n0);
  const double d0 = Dot(n0, p0), tau = acs.threshold;
  int j = 0;
  for (int i = 0; i < n; ++i) {
    double p[3];
    Pos(acs.points[i], p);
    if (std::fabs(Dot(n0, p) - d0) <= tau) ++j;
  }
  if (j <= 2) {
    trial.inliers = j;
    trial.nx = n0[0], trial.ny = n0[1], trial.nz = n0[2], trial.d = d0;
    trial.rms = 1e10, trial.score = 0;
    return;
  }
  A.ResizeGrowOnly(j + 1, 4);
  b.ResizeGrowOnly(j + 1, 1);
  x.ResizeGrowOnly(4, 1);
  int row = 0;
  for (int i = 0; i < n; ++i) {
    double p[3];
    Pos(acs.points[i], p);
    if (std::fabs(Dot(n0, p) - d0) > tau) continue;
    A.At(row, 0) = p[0], A.At(row, 1) = p[1], A.At(row, 2) = p[2], A.At(row, 3) = -1;
    b.At(row, 0) = 0;
    ++row;
  }
  const double ax = std::fabs(n0[0]), ay = std::fabs(n0[1]), az = std::fabs(n0[2]);
  const int big = ax >= ay && ax >= az ? 0 : ay >= az ? 1 : 2;
  for (int c = 0; c < 4; ++c) A.At(row, c) = c == big ? 1 : 0;
  b.At(row, 0) = 1;
  if (Matrix::SolveSVD(A, x, b, nullptr, -1e-6) < 0) return;
  double nn[3] = {x.At(0, 0), x.At(1, 0), x.At(2, 0)};
  const double len = Length(nn);
  if (!(len > 0)) return;
  for (double& c : nn) c /= len;
  const double d = x.At(3, 0) / len;
  int k = 0, below = 0;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    double p[3];
    Pos(acs.points[i], p);
    const double r = Dot(nn, p) - d;
    if (std::fabs(r) <= tau) {
      ++k;
      sum += r * r;
    } else if (r < 0) {
      ++below;
    }
  }
  trial.inliers = k;
  trial.nx = nn[0], trial.ny = nn[1], trial.nz = nn[2], trial.d = d;
  trial.rms = k >= 4 ? std::sqrt(sum / (k - 3)) : 0;
  const int m = below <= n / 2 ? below : n - below;
  trial.score = k - std::min(static_cast<double>(m), k * acs.maxPenalty);
}

double AngleOverlap(const double* u, const double* v, const double* h, const int* order, int count,
                    double theta, double yrng, double hrng) {
  const double c = std::cos(theta), s = std::sin(theta);
  auto w = [&](int i) { return v[i] * c - u[i] * s; };
  double sum = 0;
  for (int a = 0; a < count; ++a) {
    const int i = order[a];
    const double wi = w(i), hi = h[i];
    auto pair = [&](int j) {
      const double dw = w(j) - wi;
      if (std::fabs(dw) < yrng) sum += std::cos(kPi / 2 * dw / yrng) * std::cos(kPi / 2 * (h[j] - hi) / hrng);
    };
    for (int b = a + 1; b < count && std::fabs(h[order[b]] - hi) < hrng; ++b) pair(order[b]);
    for (int b = a - 1; b >= 0 && std::fabs(h[order[b]] - hi) < hrng; --b) pair(order[b]);
  }
  return sum;
}

void FindOneOrigin(AutoCoordSys& acs, const double* d, double w) {
  DebugLog("FindOneOrigin %lg,%lg,%lg yrng %lg\n", d[0], d[1], d[2], w);
  std::vector<double> s(acs.usable);
  for (int i = 0; i < acs.usable; ++i) {
    double q[3];
    Pos(acs.points[i], q);
    for (int k = 0; k < 3; ++k) q[k] -= acs.origin[k];
    s[i] = Dot(q, d);
  }
  std::sort(s.begin(), s.end());
  // Integer steps, so a zero width cannot stall the fine stages.
  const double c = OriginStage(s, w, static_cast<int>(s.size()), [&](int k) { return s[k]; }, "coarse");
  const double step = 0.05 * w;
  const double e = OriginStage(s, w, 41, [&](int k) { return c - w + k * step; }, "fine");
  const double f = OriginStage(s, w, 61, [&](int k) { return e - 1.5 * step + k * 0.05 * step; }, "finer");
  DebugLog("displacing %lg along %lg,%lg,%lg\n", f, d[0], d[1], d[2]);
  for (int k = 0; k < 3; ++k) acs.origin[k] += f * d[k];
}

PlaneTrialTask::PlaneTrialTask(AutoCoordSys* acs, int threads, int block, bool drawn)
    : acs_(acs),
      threads_(std::max(1, threads)),
      block_(std::max(1, block)),
      total_(acs->trials.Count()),
      scratch_(new PlaneTrialScratch[threads_]),
      drawn_(drawn ? total_ : 0) {
  const int rows = acs->population + 1;
  for (int t = 0; t < threads_; ++t) {
    // Made in thread order, each thread's x (written by every trial) room
    // to spare past its four values, so the next thread's first block does
    // not begin on the line it ends on.
    scratch_[t].a.Resize(rows, 4);
    scratch_[t].b.Resize(rows, 1);
    scratch_[t].x.Resize(kScratchRoom, 1);
    scratch_[t].x.ResizeGrowOnly(4, 1);
  }
}

PlaneTrialTask::~PlaneTrialTask() { delete[] scratch_; }

void PlaneTrialTask::DrawAll() {
  try {
    for (int k = 0; k < total_; k += block_) {
      const int end = std::min(total_, k + block_);
      DrawTrials(*acs_, k, end);
      drawn_.store(end, std::memory_order_release);
      drawn_.notify_all();
    }
  } catch (...) {
    // Nobody may wait for trials that will never come; the pool hands the
    // failure on to the caller.
    failed_.store(true, std::memory_order_relaxed);
    drawn_.store(total_, std::memory_order_release);
    drawn_.notify_all();
    throw;
  }
}

void PlaneTrialTask::Run(int first, int count, int threadIndex) {
  if (threadIndex == 0 && drawn_.load(std::memory_order_relaxed) < total_) DrawAll();
  const int begin = first * block_, end = std::min(total_, (first + count) * block_);
  for (int seen = drawn_.load(std::memory_order_acquire); seen < end; seen = drawn_.load(std::memory_order_acquire))
    drawn_.wait(seen, std::memory_order_acquire);
  if (failed_.load(std::memory_order_relaxed)) return;
  PlaneTrialScratch& w = scratch_[threadIndex];
  for (int i = begin; i < end; ++i) EvaluatePlaneTrial(*acs_, acs_->trials[i], w.a, w.b, w.x);
}

int AssignAutomaticCoords(AutoCoordSys& acs, ObjRef& object, HWND parent, int selectedOnly) {
  // Some 1,600 trace lines, written in one piece at the end instead of a
  // write each on the calling thread.
  DebugLogBatch log;
  Phase* ph = acs.phase;
  QilScene* scene = ph->scene;
  acs.selectedOnly = selectedOnly;
  acs.requested = object.row;
  if (ph->IsStereo(&object)) object = ph->GetDominantOfPair(&object);
  if (PhaseHostCamera(ph, &object).row != object.row) return Refuse(parent, "Only permitted for cameras");
  const int mode = ph->GetSolveMode(&object);
  if (mode == 7) return Refuse(parent, "Not allowed, camera is disabled");
  if (mode == 2 || mode == 3) return Refuse(parent, "Does not make sense for tripod shots");
  acs.camera = object.row;
  const std::vector<int> list = TrackerList(scene, acs.camera);
  ReplaceConstraints(ph, list);
  Gather(acs, list);
  DebugLog("Camera #%d has %d trackers, used %d of them, %d selected\n", acs.camera, static_cast<int>(list.size()),
           acs.usable, acs.selectedCount);
  DebugLog("Found %d distance constraints\n", acs.distanceCount);
  if (acs.usable <= 5) return Refuse(parent, "No solved non-far trackers");
  const int shot = scene->GetInt(A_OBJ, acs.camera, ObjF::Shot);
  Transform pose;
  ph->GetPoseSolvedElseSeed(&object, ph->GetShotStart(shot), &pose, nullptr);
  acs.cameraPos[0] = pose.m[9], acs.cameraPos[1] = pose.m[10], acs.cameraPos[2] = pose.m[11];
  ViewThreshold(acs);
  EvaluateTrials(acs);
  // With every triple degenerate (collinear, or no solvable plane) there is
  // no plane to stand the scene on.
  if (acs.trials.Count() == 0 || TrialNormalLength(acs.trials[0]) == 0)
    return Refuse(parent, "No possible ground/wall planes");
  acs.bestTrial = 0;
  const PlaneTrial& best = acs.trials[0];
  acs.normal[0] = best.nx, acs.normal[1] = best.ny, acs.normal[2] = best.nz;
  acs.offset = best.d;
  const PlaneCoords pc = PlaneFrame(acs);
  TurnInPlane(acs, pc);
  FindOneOrigin(acs, acs.axisU, acs.yrng);
  double other[3];
  Cross(other, acs.normal, acs.axisU);
  Normalise(other);
  FindOneOrigin(acs, other, acs.yrng);
  if (acs.memberCount) MoveSolution(acs);
  LockPlane(acs);
  AnalyticsFields fields;
  fields.AddInt("NTracker", static_cast<int>(list.size()));
  fields.AddInt("NUsable", acs.usable);
  fields.AddInt("NLocks", acs.memberCount);
  Analytics::Write(&TheAnalytics, "AutoPlace", fields, nullptr);
  return 1;
}
