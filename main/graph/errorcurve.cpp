// The error caches: see the header.
#include "graph/errorcurve.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "camview/map3d.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "graph/channel.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

// Measures how far projected tracker positions lie from their tracks, in pixels, and copies the
// results into channel data. Both caches share one calculation: Init gathers what a tracker's
// error needs, then ErrorSq evaluates it frame by frame under a camera mapping. SetData on either
// cache compares the request with the stored key, recomputes when it does not match, and copies
// the wanted frames out. Computation is split by frame over the thread pool, or runs in a plain
// loop when there is none.
constexpr double kPi = 3.14159265358979323846;

int64_t LongField(QilI* q, int table, int row, int field) {
  int64_t v = 0;
  if (q->GetSafeType(table, row, field) == DT_LONG) q->Get(DT_LONG, &v, sizeof v, table, row, field);
  return v;
}

int IntField(QilI* q, int table, int row, int field) {
  return q->GetSafeType(table, row, field) == DT_INT ? q->GetInt(table, row, field) : 0;
}

// The image width of a shot's image cache; 1920 without an image source.
int ShotWidth(QilI* q, int shot) {
  ShotImages* images = q->GetShotImages(shot);
  return images ? images->GetWidth() : 1920;
}

// 0 without a pool, which selects the serial loops and keeps the chunk-size divisions away from a
// zero divisor.
int PoolThreads() { return ThePool ? ThePool->threads : 0; }

// The mapping of the object's camera at the frame.
void Prepare(Map3DUV* uv, int object, int frame) {
  ObjRef cam{object};
  uv->Setup(nullptr, frame, &cam);
}

}  // namespace

void TrackerErrorSource::Init(QilI* q, int t) {
  tracker = t;
  // A field that is not a list counts as 0 frames, so ErrorSq rejects every frame before it
  // touches the null track.
  frames = q->GetSafeType(A_TRACKER, t, TrkF::Track) == DT_LIS ? q->GetCount(A_TRACKER, t, TrkF::Track) : 0;
  track = frames > 0 ? static_cast<const TrackerHist*>(
                           q->GetElemPtr(DT_TRACKERHIST, sizeof(TrackerHist), A_TRACKER, t, TrkF::Track, 0))
                     : nullptr;
  offset = q->HasOffsetTrack(t);
  const ObjRef owner{q->GetInt(A_TRACKER, t, TrkF::Owner)};
  fixed = IntField(q, A_TRACKER, t, TrkF::SolveState) == 1 && !IntField(q, A_TRACKER, t, TrkF::IsFar) &&
          q->IsCamera(owner);
  if (fixed) {
    Vector w;
    q->GetWorldPos3D(t, 0, &w);
    world[0] = w.x, world[1] = w.y, world[2] = w.z;
  }
}

// 360-degree footage measures the angle itself, for the statistics as for
// the rows: its squared sine would fold errors past 90 degrees back onto
// small ones. Squared, so that the statistics take one root per frame.
bool TrackerErrorSource::ErrorSq(QilI* q, Map3DUV* uv, int f, double aspect, int width, double* errSq) const {
  // The range test must come first: the frame may lie outside the track, and track is null when
  // frames is 0.
  if (f < 0 || f >= frames || !(track[f].flags & kTrkValid)) return false;
  double x = track[f].u, y = track[f].v;
  // The offset corrects the measured position, so it is added before either error formula uses x
  // and y.
  if (offset && q->IsOffsetActive(tracker, f)) {
    double du, dv;
    q->GetOffset(tracker, f, &du, &dv);
    x += du;
    y += dv;
  }
  double p[3] = {world[0], world[1], world[2]};
  if (!fixed) {
    Vector w;
    if (!q->GetWorldPos3D(tracker, f, &w)) return false;
    p[0] = w.x, p[1] = w.y, p[2] = w.z;
  }
  double n[2];
  if (!uv->WorldToNormalized(p, n)) return false;
  if (uv->Is360VR()) {
    // A full turn spans the image width: at width 3600, an angle of pi / 2 gives 900 pixels.
    const double e = SphereAngle(x, y, n[0], n[1]) * width / (2 * kPi);
    *errSq = e * e;
  } else {
    // Normalised coordinates span 2 units, hence the half. At width 1920 and aspect 2, a
    // difference of 0.01 is 9.6 pixels in x and 4.8 in y.
    const double du = (x - n[0]) * 0.5 * width, dv = (y - n[1]) / aspect * 0.5 * width;
    *errSq = du * du + dv * dv;
  }
  return true;
}

int TrackHistoryAt(QilI* scene, int tracker, int frame, double* u, double* v, double* fom) {
  // The zero record is what the caller gets for a negative frame, one past the end, or a field
  // that is not a list.
  TrackerHist h{0, 0, 0, 0};
  if (frame >= 0 && scene->GetSafeType(A_TRACKER, tracker, TrkF::Track) == DT_LIS &&
      frame < scene->GetCount(A_TRACKER, tracker, TrkF::Track))
    h = *static_cast<const TrackerHist*>(
        scene->GetElemPtr(DT_TRACKERHIST, sizeof h, A_TRACKER, tracker, TrkF::Track, frame));
  *u = h.u;
  *v = h.v;
  if (fom) *fom = h.fom;
  return h.flags;
}

// Builds a unit vector for each position and takes atan2 of the cross product's length and the dot
// product, which stays accurate for nearly equal directions, where acos would lose digits.
// Positions (0, 0) and (0.5, 0) give (0, 0, 1) and (1, 0, 0), so cross 1, dot 0 and pi / 2. The
// edges u = -1 and u = 1 meet at angle 0.
double SphereAngle(double u0, double v0, double u1, double v1) {
  const double lon0 = u0 * kPi, lat0 = v0 * kPi / 2, lon1 = u1 * kPi, lat1 = v1 * kPi / 2;
  const double a[3] = {std::cos(lat0) * std::sin(lon0), std::sin(lat0), std::cos(lat0) * std::cos(lon0)};
  const double b[3] = {std::cos(lat1) * std::sin(lon1), std::sin(lat1), std::cos(lat1) * std::cos(lon1)};
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double cross = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  return std::atan2(cross, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
}

// Repeats the flat formula of ErrorSq with the root taken; change both together to keep their
// pixels comparable.
double FlatErrorPx(double x, double y, double u, double v, double aspect, int width) {
  const double du = (x - u) * 0.5 * width;
  const double dv = (y - v) / aspect * 0.5 * width;
  return std::sqrt(du * du + dv * dv);
}

// ------------------------------------------------------------ ErrorCurve

namespace {

// Turns the pool's zero-based indices into frames. The result arrays must have their final size
// before it runs, because ColumnCalc writes by index.
class ErrorCurveTask : public ParallelTask {
 public:
  explicit ErrorCurveTask(ErrorCurve* curve) : curve(curve) {}
  void Run(int first, int count, int) override {
    for (int i = first; i < first + count; ++i) curve->ColumnCalc(curve->first + i);
  }
  ErrorCurve* curve;
};

}  // namespace

// The unique id is compared as well as the row, so a row that now holds another object does not
// pass. A narrower range does: with 0 to 100 stored, 20 to 50 is answered as it stands, 20 to 101
// is not.
bool ErrorCurve::IsCurrent(int obj, int from, int to, int selOnly) {
  return sceneId == scene->GetSceneUniqueID() && changeCount == scene->revision && !scene->holding &&
         objectId == LongField(scene, A_OBJ, obj, ObjF::UniqueId) && object == obj && from >= first &&
         to <= last && selectedOnly == selOnly;
}

// wantMax is not part of the key, because Build fills both statistics; switching between them
// costs no rebuild.
void ErrorCurve::SetData(int obj, int from, int to, int selOnly, int wantMax, ChannelData* out) {
  if (!IsCurrent(obj, from, to, selOnly)) Build(obj, from, to, selOnly);
  if (to < from || trackers.Count() == 0) return;
  const std::vector<float>& src = wantMax ? maxError : rmsError;
  for (int f = from; f <= to; ++f) {
    // k indexes the caller's array and i the cache. Only k needs a test, since the requested range
    // already lies within first to last.
    const int k = f - out->firstFrame, i = f - first;
    if (k < 0 || k >= out->values.Count()) continue;
    const bool some = counted[i] > 0;
    out->status[k] = some ? 1 : 0;
    out->values[k] = some ? src[i] : 0;
  }
}

void ErrorCurve::Build(int obj, int from, int to, int selOnly) {
  ++builds;
  sceneId = scene->GetSceneUniqueID();
  objectId = LongField(scene, A_OBJ, obj, ObjF::UniqueId);
  changeCount = scene->revision;
  object = obj;
  first = from;
  last = to;
  // A reversed range becomes 0 frames instead of a negative size: 10 to 5 gives 0, 10 to 10 gives
  // 1.
  frames = to < from - 1 ? 0 : to - from + 1;
  selectedOnly = selOnly;
  maxError.assign(frames, 0);
  rmsError.assign(frames, 0);
  counted.assign(frames, 0);
  // Must precede the columns, which read the width, aspect and sources it sets.
  GetTrackers();
  const int n = PoolThreads();
  if (n > 0) {
    ErrorCurveTask task(this);
    // About four chunks per thread, rounded up: 1000 frames on 8 threads give 1031 / 32 = 32
    // frames each.
    const int quantum = (frames + 4 * n - 1) / (4 * n);
    ParallelPool::Run(ThePool, &task, 0, frames, quantum > 1 ? quantum : 1);
  } else {
    for (int i = 0; i < frames; ++i) ColumnCalc(first + i);
  }
}

void ErrorCurve::GetTrackers() {
  const int shot = scene->GetInt(A_OBJ, object, ObjF::Shot);
  width = ShotWidth(scene, shot);
  aspect = scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  trackers.Clear();
  if (scene->GetSafeCount(A_OBJ, object, ObjF::Trackers) == 0) return;
  std::vector<int> set;
  if (selectedOnly) {
    // The selection is brought up to date before it is copied.
    if (scene->dirty) scene->RefreshSelection();
    set.assign(scene->selected.begin(), scene->selected.end());
  } else {
    const int n = scene->GetCount(A_OBJ, object, ObjF::Trackers);
    for (int i = 0; i < n; ++i) set.push_back(scene->GetInt(A_OBJ, object, ObjF::Trackers, i));
  }
  for (int t : set)
    if (IntField(scene, A_TRACKER, t, TrkF::SolveState) != 0) trackers.Add(t);
  sources.resize(trackers.Count());
  // Init runs here on the calling thread, so the tasks only read the sources. In reused elements
  // world is rewritten only when fixed is set, the one case that reads it.
  for (int i = 0; i < trackers.Count(); ++i) sources[i].Init(scene, trackers[i]);
}

// One camera mapping serves all trackers at the frame, so its setup is paid once per column.
void ErrorCurve::ColumnCalc(int frame) {
  Map3DUV uv(scene);
  Prepare(&uv, object, frame);
  double big = 0, sum = 0;
  int n = 0;
  for (const TrackerErrorSource& src : sources) {
    double e2;
    if (!src.ErrorSq(scene, &uv, frame, aspect, width, &e2)) continue;
    if (e2 > big) big = e2;
    sum += e2;
    ++n;
  }
  const int i = frame - first;
  // Roots are taken last: errors of 3 and 4 pixels give maximum 4 and RMS sqrt(25 / 2), about
  // 3.54. A count of 0 lets SetData tell an absent error from a zero one.
  maxError[i] = static_cast<float>(std::sqrt(big));
  rmsError[i] = n ? static_cast<float>(std::sqrt(sum / n)) : 0.0f;
  counted[i] = n;
}

// ------------------------------------------------------------ TkErrorCache

namespace {

// Bound to one entry for the whole run, because all its chunks read the cache's single source.
class TkErrorCacheTask : public ParallelTask {
 public:
  TkErrorCacheTask(TkErrorCache* cache, int entry) : cache(cache), entry(entry) {}
  void Run(int first, int count, int) override {
    for (int i = first; i < first + count; ++i) cache->TrackerError(entry, cache->first + i);
  }
  TkErrorCache* cache;
  int entry;
};

}  // namespace

void TkErrorCache::Dump() {
  // Rows come from malloc, so they go back through free. The three lists share one index and are
  // cleared together.
  for (float* row : errors) std::free(row);
  errors.Clear();
  trackerRows.Clear();
  trackerIds.Clear();
}

bool TkErrorCache::IsCurrent(int obj, int from, int to) {
  return sceneId == scene->GetSceneUniqueID() && changeCount == scene->revision && !scene->holding &&
         objectId == LongField(scene, A_OBJ, obj, ObjF::UniqueId) && object == obj && from >= first &&
         to <= last;
}

// Computes no errors: it drops all rows and records the new key, and SetData then adds rows as
// trackers are asked for.
void TkErrorCache::Rebuild(int obj, int from, int to) {
  Dump();
  sceneId = scene->GetSceneUniqueID();
  objectId = LongField(scene, A_OBJ, obj, ObjF::UniqueId);
  changeCount = scene->revision;
  object = obj;
  first = from;
  last = to;
  frames = to < from - 1 ? 0 : to - from + 1;
  const int shot = scene->GetInt(A_OBJ, obj, ObjF::Shot);
  width = ShotWidth(scene, shot);
  aspect = scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  is360 = IntField(scene, A_SHOT, shot, ShotF::VrMode) & 1;
  pixelsPerRadian = width / (2 * kPi);
}

void TkErrorCache::SetData(int tracker, int from, int to, ChannelData* out) {
  // The object comes from the tracker, so asking for a tracker of another object discards the rows
  // kept so far.
  const int obj = scene->GetInt(A_TRACKER, tracker, TrkF::Owner);
  if (!IsCurrent(obj, from, to)) Rebuild(obj, from, to);
  const int64_t id = LongField(scene, A_TRACKER, tracker, TrkF::UniqueId);
  int entry = -1;
  for (int i = 0; i < trackerIds.Count() && entry < 0; ++i)
    if (trackerIds[i] == id) entry = i;
  if (entry < 0) {
    entry = trackerRows.Count();
    trackerRows.Add(tracker);
    trackerIds.Add(id);
    // At least one float, since malloc of 0 bytes may return null.
    float* row = static_cast<float*>(std::malloc(sizeof(float) * (frames > 0 ? frames : 1)));
    // The row must be listed before the tasks start, as TrackerError finds it through
    // errors[entry].
    errors.Add(row);
    source.Init(scene, tracker);
    const int n = PoolThreads();
    if (n > 0) {
      TkErrorCacheTask task(this, entry);
      // About two chunks per thread, but at least 64 frames: on 4 threads, 1000 frames give 125
      // and 300 give 38, raised to 64.
      const int quantum = (frames + 2 * n - 1) / (2 * n);
      ParallelPool::Run(ThePool, &task, 0, frames, quantum > 64 ? quantum : 64);
    } else {
      for (int i = 0; i < frames; ++i) TrackerError(entry, first + i);
    }
    ++computed;
  }
  const float* row = errors[entry];
  for (int f = from; f <= to; ++f) {
    const int k = f - out->firstFrame, i = f - first;
    if (k < 0 || k >= out->values.Count() || i < 0 || i >= frames) continue;
    // A computed error is a root and so not negative, which leaves the sign free to mark frames
    // without one.
    out->status[k] = row[i] >= 0 ? 1 : 0;
    out->values[k] = row[i] >= 0 ? row[i] : 0;
  }
}

void TkErrorCache::TrackerError(int entry, int frame) {
  float* row = errors[entry];
  Map3DUV uv(scene);
  Prepare(&uv, object, frame);
  double e2;
  row[frame - first] = source.ErrorSq(scene, &uv, frame, aspect, width, &e2) ? static_cast<float>(std::sqrt(e2)) : -1.0f;
}
