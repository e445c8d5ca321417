/*
 * Triangulates unclaimed blip trails against an already solved path and turns the best into solved
 * trackers. AddManyMoreTrackers drives it: Init caches a projection and lens index per shot frame,
 * MeasureSolvedCloud derives the acceptance radius, Harvest fills results, Select ranks them into
 * chosen, and CreateTrackers writes those to the scene. The order matters, since the steps read
 * what earlier ones left in the Harvester. Triangulation may run on several pool threads, so the
 * cached tables must not change during it. The last settings and the random state outlive a
 * command in file-level variables.
 */
#include "tracker/fruitful.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/globals.h"
#include "core/matrix.h"
#include "core/parallel.h"
#include "core/transform.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/blipaxs.h"
#include "ui/viewrefresh.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSvdThreshold = -1e-6;
constexpr int kNewTrackerColour = 114;
constexpr int kRefineIterations = 6;
constexpr unsigned kAlternateColourFlag = 0x100;

HarvestSettings gRemembered;
bool gHasRemembered = false;
ShuffledRandomState gRandom = [] {
  ShuffledRandomState s{};
  ShuffledRandomSeed(&s, 98493238);
  return s;
}();

// The type is tested before the read, so a field that is missing or holds something else yields
// the fallback instead of being read as an integer.
int IntOr(QilI* s, int otherwise, int a0, int a1, int a2) {
  return s->GetSafeType(a0, a1, a2) == DT_INT ? s->GetInt(a0, a1, a2) : otherwise;
}

double Dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// out must not alias a or b, because its elements are written while the inputs are still being
// read.
void Cross3(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// A zero vector stays zero instead of becoming NaN.
void Normalise3(double* v) {
  const double len = std::sqrt(Dot3(v, v));
  for (int k = 0; k < 3; ++k) v[k] = len > 0 ? v[k] / len : 0;
}

// On failure out is left untouched, so callers must skip the frame.
bool Pose(QilI* s, int o, int f, Transform* out) {
  OldTransformKey k;
  if (!s->GetObjPose(ObjRef{o}, f, &k, kPathSolvedElseSeed)) return false;
  *out = k.xform;
  return true;
}

// Rows of K o toCamera for K = diag(f, -aspect f, -1): the poses map row
// vectors, so row j of the projection is column j of the 3x3 part.
void PerspectiveRows(const Transform& toCamera, double f, double aspect, double* P) {
  // The -1 on the third row makes w positive in front of a camera that looks down -z: with an
  // identity pose the point (0, 0, -5) gives w = 5. The minus on the second row makes image y grow
  // downwards.
  const double scale[3] = {f, -aspect * f, -1};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) P[3 * j + i] = scale[j] * toCamera.m[3 * i + j];
    P[9 + j] = scale[j] * toCamera.m[9 + j];
  }
}

// The camera-to-object rotation by rows (column vectors) and the camera's
// position in the object.
void SphericalRows(const Transform& cameraInObject, double* P) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) P[3 * i + j] = cameraInObject.m[3 * j + i];
  for (int k = 0; k < 3; ++k) P[9 + k] = cameraInObject.m[9 + k];
}

// u, v, w of X under a perspective projection.
void Project(const double* P, const double* X, double* u, double* v, double* w) {
  *u = Dot3(P, X) + P[9];
  *v = Dot3(P + 3, X) + P[10];
  *w = Dot3(P + 6, X) + P[11];
}

// Camera coordinates of an object point on a 360-degree shot.
void ToCamera(const double* P, const double* X, double* q) {
  const double d[3] = {X[0] - P[9], X[1] - P[10], X[2] - P[11]};
  // The stored rotation is camera to object, so multiplying by its columns applies the transpose,
  // which for a rotation is the inverse.
  for (int j = 0; j < 3; ++j) q[j] = P[j] * d[0] + P[3 + j] * d[1] + P[6 + j] * d[2];
}

void Grow(std::vector<TrailPoint>* v) {
  if (v->size() < v->capacity()) return;
  const size_t n = v->size();
  v->reserve(n <= 32 ? n + 32 : n + n * 3 / 8);
}

// Grows the capacity by a fixed step while small and by 3/8 afterwards; with step 100 it runs 0,
// 100, 200, 275. It changes capacity only, never the size, and any reallocation invalidates
// pointers into the vector.
template <typename T>
void GrowBy(std::vector<T>* v, size_t step) {
  if (v->size() < v->capacity()) return;
  const size_t n = v->size();
  v->reserve(n <= step ? n + step : n + n * 3 / 8);
}

// Each quantum collects into its own vector and takes the lock once to append, so threads do not
// contend for every trail. The order of results therefore depends on which quantum finishes first,
// which is why the ranking in Select needs a full tie-break.
class HarvesterTask : public ParallelTask {
public:
  explicit HarvesterTask(Harvester* h) : h(h) {}
  void Run(int first, int count, int) override {
    std::vector<HarvestResult> local;
    h->TriangulateRange(first, count, &local);
    std::lock_guard<std::recursive_mutex> hold(mutex);
    h->results.insert(h->results.end(), local.begin(), local.end());
  }
  Harvester* h;
  std::recursive_mutex mutex;
};

// Larger overlap first, then smaller error; the remaining keys only make
// the order independent of the pool's timing.
bool CompareHarvestResults(const HarvestResult& a, const HarvestResult& b) {
  if (a.overlap != b.overlap) return a.overlap > b.overlap;
  if (a.rms != b.rms) return a.rms < b.rms;
  if (a.firstFrame != b.firstFrame) return a.firstFrame < b.firstFrame;
  // First frame and head index together identify one trail, so two different results never compare
  // as equal here.
  return a.head < b.head;
}

bool KindMatches(int bliptype, int kind) {
  switch (bliptype) {
    case kHarvestEitherKind: return true;
    case kHarvestSpots: return (kind & kBlipCorner) == 0;
    case kHarvestCorners: return (kind & kBlipCorner) != 0;
    // An unknown kind id matches nothing, so Select would accept no result.
    default: return false;
  }
}

}  // namespace

int (*RunAddManyDialog)(HWND parent, Harvester* harvester) = nullptr;

// The pointer refers to the static copy itself, so its contents change when a later command
// completes.
const HarvestSettings* RememberedHarvestSettings() { return gHasRemembered ? &gRemembered : nullptr; }
void ForgetHarvestSettings() { gHasRemembered = false; }
ShuffledRandomState& HarvestRandom() { return gRandom; }

HarvestSettings DefaultHarvestSettings(QilI* scene) {
  HarvestSettings s;
  s.interestStart = scene->playStart;
  s.interestStop = scene->playStop;
  s.color = PrefColor(kNewTrackerColour);
  return s;
}

// Counts signed crossings: an edge going up in y with the point on its positive side adds one, an
// edge going down with the point on its negative side subtracts one. For the square (0,0) (1,0)
// (1,1) (0,1) (0,0) and the point (0.5, 0.5), the edge at x = 1 gives side 0.5 and adds one, the
// edge at x = 0 also gives 0.5 and adds nothing, so the result is 1. The polygon must be closed,
// or its last edge is missed.
int LassoWinding(const std::vector<double>& p, double x, double y) {
  int winding = 0;
  for (size_t k = 0; k + 3 < p.size(); k += 2) {
    const double x0 = p[k], y0 = p[k + 1], x1 = p[k + 2], y1 = p[k + 3];
    const double side = (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
    // The half-open y range counts a vertex shared by two edges once and ignores horizontal edges.
    if (y0 <= y && y < y1 && side > 0) ++winding;
    if (y1 <= y && y < y0 && side < 0) --winding;
  }
  return winding;
}

void Harvester::Init(QilI* s, int o, int frame, const std::vector<double>& lassoXY) {
  scene = s;
  object = o;
  // An object without a host field counts as its own camera, which makes moving false below.
  camera = IntOr(s, o, A_OBJ, o, ObjF::Host);
  shot = IntOr(s, 0, A_OBJ, camera, ObjF::Shot);
  first = IntOr(s, 0, A_SHOT, shot, ShotF::Start);
  // A missing stop frame gives an empty range, so the per-frame tables stay empty and the loops
  // over frames do nothing.
  last = IntOr(s, first - 1, A_SHOT, shot, ShotF::Stop);
  aspect = s->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL ? s->GetDouble(A_SHOT, shot, ShotF::ImageAspect) : 1;
  // Written as a negation so that NaN is replaced as well as zero and negative values; invAspect
  // divides by it.
  if (!(aspect > 0)) aspect = 1;
  invAspect = 1 / aspect;
  // Without shot images the member defaults for width and height remain, and Select uses the width
  // to convert pixel limits.
  if (ShotImages* images = s->GetShotImages(shot)) images->GetSize(&width, &height);
  spherical = (IntOr(s, 0, A_SHOT, shot, ShotF::VrMode) & 1) != 0;
  worldSize = s->GetSafeType(A_OBJ, o, ObjF::WorldSize) == DT_DBL ? s->GetDouble(A_OBJ, o, ObjF::WorldSize) : 1;
  tolerance = 1e-8 * worldSize;

  // A lasso drawn at a frame outside the shot cannot be projected into:
  // it is taken as no lasso at all.
  lassoFrame = frame;
  lasso.clear();
  if (lassoXY.size() >= 2 && frame >= first && frame <= last) {
    // An odd trailing value is dropped before the first point is repeated: seven values become
    // three points plus the closing one, eight values in all.
    lasso.assign(lassoXY.begin(), lassoXY.end() - (lassoXY.size() & 1));
    lasso.push_back(lasso[0]);
    lasso.push_back(lasso[1]);
  }
  // The bounds start inverted, so with no lasso they stay inverted and BinOf returns -1.
  lassoBounds[0] = lassoBounds[1] = 1e30;
  lassoBounds[2] = lassoBounds[3] = -1e30;
  for (size_t k = 0; k + 1 < lasso.size(); k += 2) {
    lassoBounds[0] = std::min(lassoBounds[0], lasso[k]);
    lassoBounds[1] = std::min(lassoBounds[1], lasso[k + 1]);
    lassoBounds[2] = std::max(lassoBounds[2], lasso[k]);
    lassoBounds[3] = std::max(lassoBounds[3], lasso[k + 1]);
  }

  const int frames = std::max(0, last - first + 1);
  // Frames skipped in the loop below keep these zeros. A zero projection gives w = 0, which the
  // perspective code rejects, while Triangulate360 checks posed instead.
  projections.assign(12 * static_cast<size_t>(frames), 0.0);
  focal.assign(frames, 0.0);
  anamorphic.assign(frames, 0.0);
  posed.assign(frames, 0);
  // For the camera itself the scene is static and the pose is camera to world; for a moving
  // object, everything is expressed in the object's own coordinates, so the solved points are too.
  const bool moving = o != camera;
  for (int f = first; f <= last; ++f) {
    const int i = f - first;
    Transform objPose, camPose;
    if (!Pose(s, o, f, &objPose)) continue;
    if (moving && !Pose(s, camera, f, &camPose)) continue;
    double fov = 0;
    s->GetObjFOV(ObjRef{camera}, f, &fov);
    // This scale puts image x = 1 at half the field of view from the axis: a field of view of 90
    // degrees gives a focal value of 1.
    focal[i] = 1 / std::tan(fov / 2);
    anamorphic[i] = s->GetObjAnamorphicDistance(ObjRef{camera}, f);
    double* P = &projections[12 * static_cast<size_t>(i)];
    Transform m;
    if (spherical) {
      if (moving) {
        Transform objInv;
        XformInvert(&objInv, &objPose);
        XformMul(&m, &camPose, &objInv);  // the camera's placement in the object
      } else {
        m = objPose;
      }
      SphericalRows(m, P);
    } else {
      if (moving) {
        Transform camInv;
        XformInvert(&camInv, &camPose);
        XformMul(&m, &objPose, &camInv);  // object to world, then world to camera
      } else {
        XformInvert(&m, &objPose);
      }
      PerspectiveRows(m, focal[i], aspect, P);
    }
    posed[i] = 1;
  }
  PrepareLenses();
}

void Harvester::PrepareLenses() {
  lenses.clear();
  lensOfFrame.assign(std::max(0, last - first + 1), -1);
  if (spherical) return;  // the 360-degree mapping has no lens
  LensParams previous;
  int previousIndex = -2;  // no frame read yet
  for (int f = first; f <= last; ++f) {
    LensParams lens;
    scene->GetObjLens(ObjRef{camera}, f, &lens);
    // The comparison is bytewise, so a difference in padding alone would cost one more engine but
    // not change a result. Frames repeating an identity lens copy -1 the same way.
    if (previousIndex != -2 && std::memcmp(&lens, &previous, sizeof lens) == 0) {
      lensOfFrame[f - first] = previousIndex;
      continue;
    }
    previous = lens;
    SolverLensEng engine;
    SolverLensEng::Init(&engine, lens, aspect);
    previousIndex = -1;
    if (!engine.identity) {
      lenses.push_back(engine);
      previousIndex = static_cast<int>(lenses.size()) - 1;
    }
    lensOfFrame[f - first] = previousIndex;
  }
}

void Harvester::Distort(int frame, double* x, double* y) const {
  // Null also covers the 360-degree shot, where PrepareLenses leaves every frame at -1; the point
  // then passes unchanged.
  const SolverLensEng* lens = LensAt(frame);
  if (!lens) return;
  double image[2];
  lens->Distort(nullptr, *x, *y, focal[frame - first], image);
  *x = image[0], *y = image[1];
}

// Needs scene and worldSize from Init and wmult from the settings, so it must run again when wmult
// changes. The centre is the mean of the positions, and the reach is wmult times the diagonal of
// their bounding box: extents 2, 3 and 6 give a diagonal of 7 and, with wmult 3, a reach of 21.
void Harvester::MeasureSolvedCloud() {
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300}, sum[3] = {0, 0, 0};
  int n = 0;
  for (int k = 0, count = scene->GetSafeCount(A_OBJ, object, ObjF::Trackers); k < count; ++k) {
    const int t = scene->GetInt(A_OBJ, object, ObjF::Trackers, k);
    if (t < 0 || t >= scene->TrackerCount()) continue;
    if (IntOr(scene, 0, A_TRACKER, t, TrkF::SolveState) == 0) continue;
    if (scene->GetSafeType(A_TRACKER, t, TrkF::SolvedPos) != DT_VECTOR) continue;
    Vector p;
    scene->Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
    const double x[3] = {p.x, p.y, p.z};
    // Drops positions farther than 1e10 from the origin and, through the negated test, NaN, since
    // a single one would ruin the bounds and the mean.
    if (!(Dot3(x, x) <= 1e20)) continue;
    for (int j = 0; j < 3; ++j) {
      lo[j] = std::min(lo[j], x[j]);
      hi[j] = std::max(hi[j], x[j]);
      sum[j] += x[j];
    }
    ++n;
  }
  if (n == 0) {
    cloudCentre[0] = cloudCentre[1] = cloudCentre[2] = 0;
    cloudReach = settings.wmult * worldSize;
    return;
  }
  const double d[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  for (int j = 0; j < 3; ++j) cloudCentre[j] = sum[j] / n;
  cloudReach = settings.wmult * std::sqrt(Dot3(d, d));
}

void Harvester::Harvest() {
  results.clear();
  trails.clear();
  // Stops before the last frame because a trail needs at least two points.
  for (int a = first; a < last; ++a) {
    const int count = BlipCount(scene, shot, a);
    for (int b = 0; b < count; ++b) {
      const Blip head = ReadBlip(scene, shot, a, b);
      // Trails start only at blips with no predecessor, so a chain is collected once, from its
      // head, and not again from each blip along it.
      if (head.obj != object || head.trk >= 0 || head.previous >= 0) continue;
      BlipTrail trail;
      // Summed in 64 bits so that long trails of strong blips cannot overflow before the division.
      int64_t amplitude = 0;
      int index = b;
      for (int f = a; f <= last && index >= 0; ++f) {
        if (scene->IsShotFrameSkipped(shot, f)) continue;  // the link steps over it
        const Blip blip = ReadBlip(scene, shot, f, index);
        Grow(&trail.points);
        trail.points.push_back({blip.u, blip.v, f});
        amplitude += blip.amplitude;
        trail.kind = static_cast<int16_t>(blip.type);
        index = blip.following;
      }
      if (trail.points.size() < 2) continue;
      trail.head = b;
      trail.amplitude = static_cast<int32_t>(amplitude / static_cast<int64_t>(trail.points.size()));
      GrowBy(&trails, 100000);
      trails.push_back(std::move(trail));
    }
  }
  TriangulateTrails();
  // The results keep only summaries and the head index, so the point lists can be released here.
  trails.clear();
  trails.shrink_to_fit();
}

void Harvester::TriangulateTrails() {
  const int n = static_cast<int>(trails.size());
  // Each trail yields at most one result, so the appends under the task's lock never have to
  // reallocate.
  results.reserve(trails.size());
  HarvesterTask task(this);
  const int threads = ThePool ? ThePool->threads : 0;
  if (threads > 1 && n > 0) {
    // Rounds up to a quarter of each thread's share: 1000 trails on 8 threads give (1000 + 31) /
    // 32 = 32 trails per quantum. Small quanta even out trails of different length.
    const int quantum = std::max(1, (n + 4 * threads - 1) / (4 * threads));
    // The task lives on this stack frame, so this relies on Run returning only after all quanta
    // are done.
    ParallelPool::Run(ThePool, &task, 0, n, quantum);
  } else if (n > 0) {
    task.Run(0, n, 0);
  }
}

void Harvester::TriangulateRange(int from, int count, std::vector<HarvestResult>* out) const {
  for (int k = from; k < from + count; ++k) {
    GrowBy(out, 100);
    if (spherical)
      Triangulate360(trails[k], out);
    else
      TriangulatePerspective(trails[k], out);
  }
}

int Harvester::BinOf(const double pos[2]) const {
  const double dx = lassoBounds[2] - lassoBounds[0], dy = lassoBounds[3] - lassoBounds[1];
  // Inverted bounds (no lasso) and a lasso of no width or height: no cell.
  if (!(dx > 0) || !(dy > 0)) return -1;
  // The clamp puts a point exactly on the right or lower edge into the last cell instead of a
  // thirteenth. With bounds 0 to 1, the position (0.5, 0.25) gives i = 6, j = 3 and cell 42.
  const int i = std::clamp(static_cast<int>(std::floor((pos[0] - lassoBounds[0]) * 12 / dx)), 0, 11);
  const int j = std::clamp(static_cast<int>(std::floor((pos[1] - lassoBounds[1]) * 12 / dy)), 0, 11);
  return i + 12 * j;
}

void Harvester::Lasso(const double X[3], HarvestResult* r) const {
  // Without a lasso every result counts as inside, so use_lasso then filters nothing out.
  r->inside = 1;
  r->lassoPos[0] = r->lassoPos[1] = 0;
  r->bin = -1;
  if (lasso.empty()) return;
  const double* P = Projection(lassoFrame);
  double x, y;
  if (spherical) {
    double q[3];
    ToCamera(P, X, q);
    // Inverse of the longitude and latitude mapping in Triangulate360: straight ahead is (0, 0),
    // and x = 0.5 is a quarter turn to the right.
    x = std::atan2(q[0], -q[2]) / kPi;
    y = -(2 / kPi) * std::atan2(q[1], std::sqrt(q[0] * q[0] + q[2] * q[2]));
  } else {
    double u, v, w;
    Project(P, X, &u, &v, &w);
    const double a = anamorphic[lassoFrame - first];
    // A point behind the camera, or a lasso frame without a pose, has no image position; it is
    // marked outside and keeps bin -1.
    if (!(w > 0 && w + a > 0)) {
      r->inside = 0;
      return;
    }
    x = u / w;
    y = v / (w + a);
    Distort(lassoFrame, &x, &y);
  }
  r->lassoPos[0] = x;
  r->lassoPos[1] = y;
  // Holds the winding number itself, which is negative for a lasso drawn the other way round, so
  // it must be tested against zero and not for being positive.
  r->inside = LassoWinding(lasso, x, y);
  r->bin = BinOf(r->lassoPos);
}

// Solves a linear system for a starting point, refines it by Gauss-Newton on the image error, then
// measures the error through the lens. The trail is dropped without a result if the linear solve
// fails, if the point is not in front of the camera in every frame, or if it lies beyond
// cloudReach.
void Harvester::TriangulatePerspective(const BlipTrail& trail, std::vector<HarvestResult>* out) const {
  const int n = static_cast<int>(trail.points.size());
  // Each pool thread keeps its systems from trail to trail.
  thread_local std::vector<double> ux, uy;
  thread_local Matrix A, b, X(3, 1), w;
  ux.resize(n);
  uy.resize(n);
  A.ResizeGrowOnly(2 * n, 3);
  b.ResizeGrowOnly(2 * n, 1);
  for (int k = 0; k < n; ++k) {
    const TrailPoint& p = trail.points[k];
    ux[k] = p.x;
    uy[k] = p.y;
    // Both solves work in ideal coordinates, so the lens is removed once here; trail.points keeps
    // the measured positions for the final error.
    if (const SolverLensEng* lens = LensAt(p.frame)) {
      double ideal[2];
      lens->Undistort(nullptr, ux[k], uy[k], focal[p.frame - first], ideal);
      ux[k] = ideal[0], uy[k] = ideal[1];
    }
  }
  for (int k = 0; k < n; ++k) {
    const double* P = Projection(trail.points[k].frame);
    const double a = anamorphic[trail.points[k].frame - first];
    for (int j = 0; j < 3; ++j) {
      // Comes from multiplying x = u / w by w, which makes the equation linear in the point. The y
      // row does the same with w + a, and since a does not depend on the point it appears only on
      // the right-hand side.
      A.At(2 * k, j) = P[j] - ux[k] * P[6 + j];
      A.At(2 * k + 1, j) = P[3 + j] - uy[k] * P[6 + j];
    }
    b.At(2 * k, 0) = ux[k] * P[11] - P[9];
    b.At(2 * k + 1, 0) = uy[k] * (P[11] + a) - P[10];
  }
  // Anything but zero is refused: a trail whose rays are nearly parallel does not fix a depth, and
  // a start from such a solution would be meaningless.
  if (Matrix::SolveSVD(A, X, b, &w, kSvdThreshold) != 0) return;
  double x[3] = {X.data[0], X.data[1], X.data[2]};

  for (int it = 0; it < kRefineIterations; ++it) {
    for (int k = 0; k < n; ++k) {
      const double* P = Projection(trail.points[k].frame);
      const double a = anamorphic[trail.points[k].frame - first];
      double u, v, wz;
      Project(P, x, &u, &v, &wz);
      const double wa = wz + a;
      for (int j = 0; j < 3; ++j) {
        // Derivative of u / w with respect to the point. The linear solve weights frames by their
        // depth; this step minimises the actual image distance instead.
        A.At(2 * k, j) = (P[j] - (u / wz) * P[6 + j]) / wz;
        A.At(2 * k + 1, j) = (P[3 + j] - (v / wa) * P[6 + j]) / wa;
      }
      b.At(2 * k, 0) = ux[k] - u / wz;
      b.At(2 * k + 1, 0) = uy[k] - v / wa;
    }
    const int zeroed = Matrix::SolveSVD(A, X, b, &w, kSvdThreshold);
    // A step with one or two directions suppressed is still used, because the starting point is
    // already determined; a failure or a step with none left ends the refinement with the last
    // good point.
    if (zeroed < 0 || zeroed >= 3) break;
    for (int j = 0; j < 3; ++j) x[j] += X.data[j];
    if (std::sqrt(Dot3(X.data, X.data)) < tolerance) break;
  }

  double sum = 0, peak = 0;
  for (int k = 0; k < n; ++k) {
    const TrailPoint& p = trail.points[k];
    const double* P = Projection(p.frame);
    const double a = anamorphic[p.frame - first];
    double u, v, wz;
    Project(P, x, &u, &v, &wz);
    if (!(wz > 0 && wz + a > 0)) return;  // behind the camera (or an unposed frame)
    double px = u / wz, py = v / (wz + a);
    Distort(p.frame, &px, &py);
    // Normalised y spans the image height and x the width, so dividing dy by the aspect puts both
    // in horizontal units. At 1920 x 1080 a dy of 0.001 is 0.54 pixels, and 0.001 / 1.778 times
    // 960 gives the same.
    const double dx = px - p.x, dy = (py - p.y) * invAspect;
    const double e = dx * dx + dy * dy;
    sum += e;
    peak = std::max(peak, e);
  }
  const double d[3] = {x[0] - cloudCentre[0], x[1] - cloudCentre[1], x[2] - cloudCentre[2]};
  // A trail with little parallax can reproject well and still land far away, which the error
  // limits would not catch.
  if (std::sqrt(Dot3(d, d)) > cloudReach) return;

  HarvestResult r{};
  r.head = trail.head;
  r.firstFrame = trail.points.front().frame;
  r.lastFrame = trail.points.back().frame;
  r.length = n;
  r.amplitude = trail.amplitude;
  r.kind = trail.kind;
  std::memcpy(r.point, x, sizeof x);
  r.rms = static_cast<float>(std::sqrt(sum / n));
  r.peak = static_cast<float>(std::sqrt(peak));
  Lasso(x, &r);
  out->push_back(r);
}

// Intersects the viewing rays in one linear solve: each ray contributes two planes that contain
// it. There is no iteration here, and errors are angles between rays instead of image distances.
void Harvester::Triangulate360(const BlipTrail& trail, std::vector<HarvestResult>* out) const {
  // Frames without a valid pose give no ray: they take part neither in the
  // solve nor in the errors.
  std::vector<const TrailPoint*> used;
  for (const TrailPoint& p : trail.points)
    if (posed[p.frame - first]) used.push_back(&p);
  const int n = static_cast<int>(used.size());
  // A single ray leaves the distance along it open.
  if (n < 2) return;
  std::vector<double> rays(3 * static_cast<size_t>(n));
  Matrix A(2 * n, 3), b(2 * n, 1), X(3, 1), w;
  for (int k = 0; k < n; ++k) {
    const double* P = Projection(used[k]->frame);
    // Image x from -1 to 1 covers a full turn and y from -1 to 1 half a turn. The centre gives the
    // ray (0, 0, -1), and x = 0.5 gives (1, 0, 0).
    const double lon = kPi * used[k]->x, lat = kPi / 2 * used[k]->y;
    double* r = &rays[3 * static_cast<size_t>(k)];
    r[0] = std::cos(lat) * std::sin(lon);
    r[1] = -std::sin(lat);
    r[2] = -std::cos(lat) * std::cos(lon);
    double dir[3];
    for (int i = 0; i < 3; ++i) dir[i] = Dot3(P + 3 * i, r);
    // The helper axis must not be parallel to the ray, or the cross product vanishes. For a unit
    // ray with |z| above 0.7, |x| is at most about 0.71, so the x axis is usable; otherwise z is.
    const double h[3] = {std::fabs(dir[2]) > 0.7 ? 1.0 : 0.0, 0.0, std::fabs(dir[2]) > 0.7 ? 0.0 : 1.0};
    double na[3], nb[3];
    Cross3(dir, h, na);
    Normalise3(na);
    Cross3(dir, na, nb);
    Normalise3(nb);
    for (int j = 0; j < 3; ++j) {
      A.At(2 * k, j) = na[j];
      A.At(2 * k + 1, j) = nb[j];
    }
    // The plane passes through the camera's position, so that position supplies the right-hand
    // side.
    b.At(2 * k, 0) = Dot3(na, P + 9);
    b.At(2 * k + 1, 0) = Dot3(nb, P + 9);
  }
  if (Matrix::SolveSVD(A, X, b, &w, kSvdThreshold) != 0) return;
  const double x[3] = {X.data[0], X.data[1], X.data[2]};
  double sum = 0, peak = 0;
  for (int k = 0; k < n; ++k) {
    double q[3], c[3];
    ToCamera(Projection(used[k]->frame), x, q);
    const double* r = &rays[3 * static_cast<size_t>(k)];
    Cross3(q, r, c);
    const double qq = Dot3(q, q) * Dot3(r, r);
    // This is the squared sine of the angle between the point's direction and the measured ray,
    // which for small errors matches the squared angle.
    const double e = qq > 0 ? Dot3(c, c) / qq : 0;
    sum += e;
    peak = std::max(peak, e);
  }
  HarvestResult res{};
  res.head = trail.head;
  res.firstFrame = trail.points.front().frame;
  res.lastFrame = trail.points.back().frame;
  // Length and frame range describe the whole trail, including frames without a pose that took no
  // part in the solve.
  res.length = static_cast<int32_t>(trail.points.size());
  res.amplitude = trail.amplitude;
  res.kind = trail.kind;
  std::memcpy(res.point, x, sizeof x);
  // Dividing by pi turns radians into normalised horizontal units, so Select can apply the same
  // limits to both kinds of shot.
  res.rms = static_cast<float>(std::sqrt(sum / n) / kPi);
  res.peak = static_cast<float>(std::sqrt(peak) / kPi);
  Lasso(x, &res);
  out->push_back(res);
}

// Can be called again after a settings change without harvesting, except that wmult is already
// applied during triangulation. It returns how many results pass, which may exceed the number
// chosen.
int Harvester::Select() {
  // The normalised width is 2, so one unit is half the width in pixels: 2 pixels at width 1920
  // become 2 / 960, about 0.0021.
  const double avg = settings.maxavgerr / (0.5 * width), peak = settings.maxpeakerr / (0.5 * width);
  std::vector<HarvestResult*> accepted;
  for (size_t i = 0; i < results.size(); ++i) {
    HarvestResult& r = results[i];
    r.index = static_cast<int32_t>(i);
    // Both ends are inclusive: a trail over frames 10 to 30 and an interest range of 20 to 50
    // share 30 - 20 + 1 = 11 frames. Disjoint ranges give zero or less and are clamped.
    const int overlap = std::min(r.lastFrame, settings.interestStop) - std::max(r.firstFrame, settings.interestStart) + 1;
    r.overlap = std::max(0, overlap);
    if (r.rms >= avg || r.peak >= peak || r.amplitude < settings.minampl || r.overlap < settings.minoverlap ||
        r.length < settings.minlen || (settings.use_lasso && r.inside == 0) ||
        !KindMatches(settings.bliptype_id, r.kind))
      continue;
    // Pointers into results are held until the end of this method, so results must not grow or be
    // reordered meanwhile; chosen keeps indices for the same reason.
    accepted.push_back(&r);
  }
  std::sort(accepted.begin(), accepted.end(),
            [](const HarvestResult* a, const HarvestResult* b) { return CompareHarvestResults(*a, *b); });
  chosen.clear();
  const size_t want = static_cast<size_t>(std::max(0, settings.npnt));
  // The first two bounds are the lasso's minimum corner, so this asks whether the lasso has a
  // usable grid at all; a flat one falls back to plain ranking.
  const bool spread = settings.use_lasso && !lasso.empty() && BinOf(lassoBounds) >= 0;
  if (!spread) {
    for (size_t k = 0; k < accepted.size() && k < want; ++k) chosen.push_back(accepted[k]->index);
    return static_cast<int>(accepted.size());
  }
  struct SpreadBin {
    int number;
    double key;
    std::vector<int> items;
    size_t next = 0;
  };
  std::vector<SpreadBin> bins(kSpreadBins);
  for (int k = 0; k < kSpreadBins; ++k) {
    bins[k].number = k;
    // A random cell order keeps a small request from always favouring the same corner. The shared
    // generator is used, so a repeated call can pick differently.
    bins[k].key = ShuffledRandom(&gRandom) * (1.0 / 2147483648.0);
  }
  // Accepted is already ranked, so each cell's list runs from best to worst.
  for (const HarvestResult* r : accepted)
    if (r->bin >= 0 && r->bin < kSpreadBins) bins[r->bin].items.push_back(r->index);
  std::stable_sort(bins.begin(), bins.end(), [](const SpreadBin& a, const SpreadBin& b) { return a.key < b.key; });
  // Takes one trail from each cell per pass until enough are chosen or a pass finds nothing. With
  // a request of 3 and two cells holding 5 and 1 trails, the first gives two and the second one.
  for (bool took = true; took && chosen.size() < want;) {
    took = false;
    for (SpreadBin& bin : bins) {
      if (chosen.size() >= want) break;
      if (bin.next >= bin.items.size()) continue;
      chosen.push_back(bin.items[bin.next++]);
      took = true;
    }
  }
  return static_cast<int>(accepted.size());
}

void Harvester::CreateTrackers() {
  scene->DeselectAll();
  const bool alternate = (scene->viewFlags & kAlternateColourFlag) != 0;
  for (int index : chosen) {
    const HarvestResult& r = results[index];
    const int t = scene->TrackerFromBlips(object, r.firstFrame, r.head);
    // No tracker was made from this trail, so it is passed over and fewer trackers than chosen may
    // appear.
    if (t < 0) continue;
    // The tracker is locked, so its fields are written directly.
    if (!settings.make_regular) scene->SetInt(1, A_TRACKER, t, TrkF::ZeroWeighted);
    if (settings.set_color) scene->SetInt(settings.color, A_TRACKER, t, alternate ? TrkF::AltColor : TrkF::Color);
    const Vector p{r.point[0], r.point[1], r.point[2]};
    scene->Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
    // Together with SolvedPos this is what MeasureSolvedCloud looks for, so the new trackers can
    // take part in the cloud of a later run.
    scene->SetInt(1, A_TRACKER, t, TrkF::SolveState);
    scene->SetDouble(r.rms, A_TRACKER, t, TrkF::Error);
    if (settings.select_new) scene->SetSelected(t, 1);
  }
}

void AddManyMoreTrackers(QilI* scene, int object, int lassoFrame, const std::vector<double>& lassoXY, HWND parent) {
  constexpr const char* kCaption = "Quillmere: Add more trackers";
  const int mode = IntOr(scene, 0, A_OBJ, object, ObjF::SolverMode);
  if (mode == 2 || mode == 3) {
    if (parent) MessageBox(parent, "Tripod mode inappropriate for this operation, stopping.", kCaption, MB_OK | MB_ICONHAND);
    return;
  }
  if (scene->GetSafeCount(A_OBJ, object, ObjF::SolvedPath) == 0) {
    if (parent) MessageBox(parent, "Current camera/object must already be solved, stopping.", kCaption, MB_OK | MB_ICONHAND);
    return;
  }
  Harvester h;
  h.Init(scene, object, lassoFrame, lassoXY);
  h.settings = gHasRemembered ? gRemembered : DefaultHarvestSettings(scene);
  // Remembered settings keep the rest, but the interest range always follows the current play
  // range.
  h.settings.interestStart = scene->playStart;
  h.settings.interestStop = scene->playStop;
  h.MeasureSolvedCloud();
  if (parent && RunAddManyDialog) {
    // Leaving the dialog any other way returns before an undo step is opened and before the
    // settings are remembered. The dialog must leave h.chosen filled, since nothing selects
    // afterwards.
    if (RunAddManyDialog(parent, &h) != 1) return;
  } else {
    h.Harvest();
    h.Select();
  }
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  if (static_cast<int>(h.chosen.size()) < kManyTrackersSnapshot) {
    // CreateTrackers must run between the opening and accepting calls; both branches accept under
    // the same name, so the user sees one undo step either way.
    scene->Begin(QM_BEGIN_TAG);
    h.CreateTrackers();
    scene->Accept("Add many more trackers");
  } else {
    scene->MondoBegin();
    h.CreateTrackers();
    scene->MondoAccept("Add many more trackers");
  }
  SetCursor(old);
  gRemembered = h.settings;
  gHasRemembered = true;
  UpdateAllViews(scene, 0);
}
