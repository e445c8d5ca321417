/*
 * Computes, keeps, draws and scrubs the error strip. Each paint asks for the kept viewer, which is
 * rebuilt once its stored scene, revision, object or range no longer matches. The build picks what
 * to show and fills arrays with one slot per frame of the playback range, on the thread pool where
 * trackers are measured or counted. The drawing functions turn those arrays into a bitmap, a
 * colour and a text without reading the scene. The window procedure maps the mouse's x to a frame;
 * each scrub it starts must end through EndScrub, which gives back the prefetch disable.
 */
#include "panels/errorview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "camview/map3d.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/parallel.h"
#include "image/fdemon.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/cursor.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/drawdib.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/text.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/appcursor.h"
#include "ui/panels/redit.h"
#include "ui/mousefilter.h"
#include "ui/viewrefresh.h"

// Shared by every window of the class, so a press is refused while a scrub runs in another strip.
ErrorScrub TheErrorScrub;

namespace {

constexpr int kBackColour = 88;
constexpr int kColGood = 308, kColPoor = 309, kColBad = 310, kColMarkLow = 311, kColMarkHigh = 312,
              kColBack = 313, kColText = 314, kColFom = 315, kColGeo = 317;
constexpr int kObjGeoError = 103;  // per frame, float: a hierarchy object's own error
// The bit tested both in the result of GetPos2D and in the flags of a TrackerHist.
constexpr int kValid = 4;
constexpr int kModeGeoH = 10;
constexpr double kPi = 3.14159265358979323846;
const PrefFont kSmallFont{99, 100, 0, 0.85};

// Owns the kept viewer. It is null until the first request, which the stale test reports as stale.
std::unique_ptr<ErrorViewer> TheViewer;

// A field that is not DT_LONG reads as 0, so the build and the stale test agree on a missing id.
int64_t GetI64(QilI* s, int a0, int a1, int a2) {
  if (s->GetSafeType(a0, a1, a2) != DT_LONG) return 0;
  int64_t v = 0;
  s->Get(DT_LONG, &v, sizeof v, a0, a1, a2);
  return v;
}

// Follows the host links to a row that hosts itself or has no host: with 5 hosted by 2 and 2 by
// itself, 5 gives 2. The guard ends a circle of links after 64 steps.
ObjRef HostCamera(QilI* s, ObjRef o) {
  for (int guard = 0; guard < 64 && o.row >= 0; ++guard) {
    const int host = s->GetInt(A_OBJ, o.row, ObjF::Host);
    if (host == o.row || host < 0) break;
    o.row = host;
  }
  return o;
}

// Good and minimum counts of the count view by the host camera's mode.
bool CountLimits(QilI* s, ObjRef cam, int* good, int* minimum) {
  const int mode = s->GetInt(A_OBJ, cam.row, ObjF::SolverMode);
  if (mode < 0 || mode > kModeGeoH) return false;  // a mode from a newer or damaged file
  // A minimum of 0 means no count can be bad: in mode 9 a frame with 0 trackers is poor and one
  // with 1 is good, while mode 10 calls every count good.
  if (mode == 2 || mode == 3) {
    *good = 3, *minimum = 2;
  } else if (mode == 9) {
    *good = 1, *minimum = 0;
  } else if (mode == kModeGeoH) {
    *good = 0, *minimum = 0;
  } else {
    *good = s->GetInt(A_OBJ, cam.row, ObjF::LensMode) == 2 ? 7 : 6;
    *minimum = 4;
  }
  return true;
}

bool HasSolvedPath(QilI* s, int obj) {
  return s->GetSafeType(A_OBJ, obj, ObjF::SolvedPath) != 0 && s->GetSafeCount(A_OBJ, obj, ObjF::SolvedPath) > 0;
}

// An absent field reads as 0, so a tracker without a solve state counts as unsolved and one
// without the weight and distance flags as usable.
int TrackerInt(QilI* s, int t, int field) { return s->GetSafeType(A_TRACKER, t, field) ? s->GetInt(A_TRACKER, t, field) : 0; }

// Appends to what the table already holds.
void ObjectTrackers(QilI* s, int obj, Tab<int>* out) {
  const int n = s->GetSafeCount(A_OBJ, obj, ObjF::Trackers);
  for (int k = 0; k < n; ++k) out->Add(s->GetInt(A_OBJ, obj, ObjF::Trackers, k));
}

// Trackers that are neither zero-weighted nor far (count mode) or solved.
void Filter(QilI* s, const Tab<int>& in, bool solved, Tab<int>* out) {
  // Cleared before the input is read, so the two tables must be different ones.
  out->Clear();
  for (int t : in) {
    if (solved ? TrackerInt(s, t, TrkF::SolveState) != 0
               : !TrackerInt(s, t, TrkF::ZeroWeighted) && !TrackerInt(s, t, TrkF::IsFar))
      out->Add(t);
  }
}

// One work item is one frame. Frame i writes only slot i of the arrays and otherwise reads the
// viewer, so threads need no lock.
class ErrorViewerTask : public ParallelTask {
public:
  explicit ErrorViewerTask(ErrorViewer* v) : v(v) {}
  void Run(int first, int count, int) override {
    for (int i = first; i < first + count; ++i) Frame(i);
  }
  // Measures, in horizontal pixels, how far each tracker's 2D position lies from the projection of
  // its 3D point.
  void Frame(int i) {
    QilI* s = v->qi;
    const int f = v->first + i;
    // Local to the call, as its setup belongs to one frame and threads work on different frames.
    Map3DUV map(s);
    ObjRef cam = HostCamera(s, s->activeObject);
    map.Setup(nullptr, f, &cam);
    const bool vr = map.Is360VR();
    const double W = v->width;
    double worst = v->maxima[i], sum = 0;
    int n = 0;
    for (int t : v->trackers) {
      double u, vv;
      // A tracker without a valid 2D position, a 3D point or a projection is skipped before n is
      // raised, so it does not dilute the RMS.
      if (!(s->GetPos2D(t, f, &u, &vv) & kValid)) continue;
      Vector P;
      if (!s->GetWorldPos3D(t, f, &P)) continue;
      const double p[3] = {P.x, P.y, P.z};
      double uv[2];
      if (!map.WorldToNormalized(p, uv)) continue;
      // In a 360 degree image, u of -0.99 and 0.99 are neighbours across the seam though 1.98
      // apart, so directions on the sphere are compared instead of coordinates.
      if (vr) {
        auto dir = [](double a, double b, double* d) {
          const double lon = (a + 1) * kPi - kPi, lat = (b + 1) * kPi / 2 - kPi / 2;
          d[0] = std::cos(lat) * std::sin(lon);
          d[1] = -std::sin(lat);
          d[2] = -std::cos(lat) * std::cos(lon);
        };
        double a[3], b[3];
        dir(u, vv, a);
        dir(uv[0], uv[1], b);
        const double cx = a[1] * b[2] - a[2] * b[1], cy = a[2] * b[0] - a[0] * b[2], cz = a[0] * b[1] - a[1] * b[0];
        // The squared sine of the angle between the directions, close to the squared angle for
        // small errors. It is scaled by pixels per radian: a width of 4096 gives about 652, so
        // 0.001 radian is about 0.65 pixel.
        const double sq = (cx * cx + cy * cy + cz * cz) / ((a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) * (b[0] * b[0] + b[1] * b[1] + b[2] * b[2]));
        const double k = W / (2 * kPi);
        worst = std::max(worst, std::sqrt(sq) * k);
        sum += sq * k * k;
      } else {
        // Coordinates run from -1 to 1 over the image, hence half the width per unit. The aspect
        // brings v to the same pixels: at width 1920 and aspect 16/9, an offset of 0.001 is 0.96
        // pixel in u and 0.54 in v.
        const double dx = (u - uv[0]) * W / 2, dy = (vv - uv[1]) / v->aspect * W / 2;
        const double e2 = dx * dx + dy * dy;
        worst = std::max(worst, std::sqrt(e2));
        sum += e2;
      }
      ++n;
    }
    v->maxima[i] = worst;
    // Added to the slot, so the arrays must start at zero and a frame must run only once.
    v->sums[i] += sum;
    v->samples[i] += n;
  }
  ErrorViewer* v;
};

// One work item is one tracker, so several threads may count the same frame. Each counts in its
// own row of blocks, and Sum merges the rows once all items are done.
class CountViewTask : public ParallelTask {
public:
  CountViewTask(ErrorViewer* v, int threads) : v(v), threads(std::max(1, threads)) {
    // Rounded up to 16 ints, 64 bytes, so that rows of different threads share no cache line: 100
    // frames take 112 slots.
    stride = (v->count + 15) / 16 * 16;
    // aligned_alloc wants a size that is a multiple of the alignment; the floor of 64 keeps a
    // block to clear when there are no frames.
    const size_t bytes = (static_cast<size_t>(stride) * this->threads * sizeof(int) + 63) / 64 * 64;
    blocks = static_cast<int*>(std::aligned_alloc(64, std::max<size_t>(bytes, 64)));
    std::memset(blocks, 0, std::max<size_t>(bytes, 64));
    scratch.resize(this->threads);
    for (Tab<int>& t : scratch) t.Reserve(20);
  }
  ~CountViewTask() override { std::free(blocks); }
  void Run(int first, int count, int thread) override {
    for (int i = first; i < first + count; ++i) Tracker(v->trackers[i], thread);
  }
  void Tracker(int t, int thread) {
    QilI* s = v->qi;
    const int entries = s->GetSafeCount(A_TRACKER, t, TrkF::Track);
    if (entries <= 0) return;
    int* counts = blocks + static_cast<size_t>(thread) * stride;
    Tab<int>& ranges = scratch[thread];
    ranges.Clear();
    // One frame past the range is included because a frame counts only if the next one is valid
    // too; the last entry caps it.
    const int end = std::min(entries - 1, v->last + 1);
    s->GetEnabledRanges(t, v->first, end, &ranges);
    auto validAt = [&](int k) {
      if (k < 0 || k >= entries) return false;
      TrackerHist h{};
      s->Get(DT_TRACKERHIST, &h, sizeof h, A_TRACKER, t, TrkF::Track, k);
      return (h.flags & kValid) != 0;
    };
    for (int r = 0; r + 1 < ranges.Count(); r += 2) {
      // The upper end is exclusive, which keeps the index inside the row. For frames 10 to 20 and
      // an enabled range 5 to 30, k runs from 10 to 20 and the slots from 0 to 10.
      const int from = std::max(ranges[r], v->first), to = std::min(ranges[r + 1], v->last + 1);
      for (int k = from; k < to; ++k)
        if (validAt(k) && validAt(k + 1)) ++counts[k - v->first];
    }
  }
  // Adds the other rows into the first, so a second call would count them twice.
  void Sum() {
    for (int th = 1; th < threads; ++th) {
      const int* b = blocks + static_cast<size_t>(th) * stride;
      for (int i = 0; i < stride; ++i) blocks[i] += b[i];
    }
    for (int i = 0; i < v->count; ++i) v->sums[i] = blocks[i];
  }
  ErrorViewer* v;
  int threads;
  int stride = 0;
  int* blocks = nullptr;
  std::vector<Tab<int>> scratch;
};

// Without a pool of several threads the work runs here as thread 0. The thread count given to
// CountViewTask uses the same test, so its single row is enough.
void RunTask(ParallelTask* task, int n) {
  if (ThePool && ThePool->threads > 1) ParallelPool::Run(ThePool, task, 0, n, 1);
  else task->Run(0, n, 0);
}

// Mixes each 8-bit channel apart: 200 and 100 with t of 0.25 give 125.
COLORREF Blend(COLORREF a, COLORREF b, double t) {  // t of a, 1 - t of b
  auto ch = [&](int shift) {
    const double x = ((a >> shift) & 255) * t + ((b >> shift) & 255) * (1 - t);
    return static_cast<COLORREF>(std::clamp(static_cast<int>(std::lround(x)), 0, 255)) << shift;
  };
  return ch(0) | ch(8) | ch(16);
}

}  // namespace

double ErrorViewer::Value(int i) const {
  if (i < 0 || i >= count) return std::numeric_limits<double>::quiet_NaN();
  // A frame where no tracker was measured gives NaN, which keeps it distinct from an error of 0.
  if (rmsMode) return samples[i] > 0 ? std::sqrt(sums[i] / samples[i]) : std::numeric_limits<double>::quiet_NaN();
  if (fomMode || geoMode) return maxima[i];
  return std::numeric_limits<double>::quiet_NaN();
}

// A width of 800 gives 724; the remaining 76 are a gap of 2 and a number area of 74. Small widths
// keep about two thirds, 60 giving 40.
int ErrorChartWidth(int w) { return w > 75 ? w - 76 : w - w / 3; }

// Compares the keys the build stores. An input added to the build must change the revision or be
// compared here, or the strip keeps old bars. While the scene is holding, each request rebuilds.
bool ErrorViewerIsStale(const ErrorViewer* v, QilI* s) {
  if (!v || s->holding) return true;
  const int obj = s->activeObject.row;
  return v->qi != s || v->changeCount != s->revision || v->first != s->playStart || v->last != s->playStop ||
         v->objectId != (obj >= 0 ? GetI64(s, A_OBJ, obj, ObjF::UniqueId) : 0) ||
         v->sceneId != GetI64(s, A_SCENE, ScnF::UniqueId, -1);
}

// Never returns null. The early returns leave valid at 0, which paints as plain background, but
// the keys are already stored, so the viewer is not stale for that reason.
ErrorViewer* BuildErrorViewer(QilI* s) {
  auto* v = new ErrorViewer;
  v->qi = s;
  const int obj = s->activeObject.row;
  v->sceneId = GetI64(s, A_SCENE, ScnF::UniqueId, -1);
  v->objectId = obj >= 0 ? GetI64(s, A_OBJ, obj, ObjF::UniqueId) : 0;
  v->changeCount = s->revision;
  v->first = s->playStart;
  v->last = s->playStop;
  // Both ends count, so 10 to 20 is 11 frames; a reversed range gives none.
  v->count = std::max(0, v->last - v->first + 1);
  v->maxima.assign(v->count, 0);
  v->sums.assign(v->count, 0);
  v->samples.assign(v->count, 0);
  if (obj < 0) return v;
  const int shot = s->GetInt(A_OBJ, obj, ObjF::Shot);
  s->GetShotImageSize(shot, &v->width, &v->height);
  v->aspect = s->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  // Written as a negation so that NaN is replaced too; the frame task divides by this value.
  if (!(v->aspect > 0)) v->aspect = 1;
  v->objectRms = s->GetSafeType(A_OBJ, obj, ObjF::RmsErr) ? s->GetDouble(A_OBJ, obj, ObjF::RmsErr) : 0;
  v->limitsKnown = CountLimits(s, HostCamera(s, s->activeObject), &v->goodCount, &v->minCount);

  // What to show.
  s->RefreshSelection();
  Tab<int> selected, all;
  for (int i = 0; i < s->SelectedCount(); ++i) selected.Add(s->GetSelected(i));
  ObjectTrackers(s, obj, &all);
  const bool solvedPath = HasSolvedPath(s, obj);
  // With this preference, one selected tracker shows its own errors and a selection as large as
  // the object's tracker list stands for the whole object. Any other selection leaves the tracker
  // list empty, so no bars are drawn.
  if (PrefInt(kPrefErrorViewSole)) {
    if (selected.Count() == 1) {
      v->trackers.Add(selected[0]);
    } else if (selected.Count() == all.Count() && all.Count() > 0) {
      if (!solvedPath) v->countMode = 1, Filter(s, all, false, &v->trackers);
      else v->rmsMode = 1, Filter(s, all, true, &v->trackers);
    } else {
      v->rmsMode = 1;
    }
  } else if (selected.Count()) {
    // No mode flag is set here: the bars then show the largest error among these trackers at each
    // frame.
    for (int t : selected) v->trackers.Add(t);
  } else {
    // With no tracker selected, a selected hierarchy object shows its own error. Otherwise a
    // solved path decides between RMS errors and counts.
    std::unique_ptr<Thing> thing(GetSelectionThing(s));
    int geo = -1;
    if (thing && thing->GetKind() == KIND_OBJECT) {
      const int row = thing->GetObject().row;
      if (row >= 0 && s->GetInt(A_OBJ, row, ObjF::SolverMode) == kModeGeoH) geo = row;
    }
    if (geo >= 0) v->geoMode = 1, v->geoObject = geo;
    else if (solvedPath) v->rmsMode = 1, Filter(s, all, true, &v->trackers);
    else v->countMode = 1, Filter(s, all, false, &v->trackers);
  }

  // A single unsolved tracker shows its merit instead of a projection error. Drawing and text test
  // the mode flags in turn, so only one may be set.
  if (!v->countMode && v->trackers.Count() == 1 && TrackerInt(s, v->trackers[0], TrkF::SolveState) == 0) {
    v->fomMode = 1;
    v->rmsMode = 0;
    for (int i = 0; i < v->count; ++i) {
      double u, vv, merit = 0;
      if (s->GetPos2D(v->trackers[0], v->first + i, &u, &vv, &merit) & kValid) v->maxima[i] = merit;
    }
    v->valid = 1;
  } else if (v->trackers.Count()) {
    if (v->countMode) {
      if (!v->limitsKnown) return v;  // no bars for a mode the strip does not know
      CountViewTask task(v, ThePool && ThePool->threads > 1 ? ThePool->threads : 1);
      RunTask(&task, v->trackers.Count());
      task.Sum();
    } else {
      ErrorViewerTask task(v);
      RunTask(&task, v->count);
    }
    v->valid = 1;
  } else if (v->geoMode) {
    for (int i = 0; i < v->count; ++i) {
      const int f = v->first + i;
      float e = 0;
      // Frames beyond the stored list, or negative ones, keep an error of 0.
      if (f >= 0 && f < s->GetSafeCount(A_OBJ, v->geoObject, kObjGeoError))
        s->Get(DT_FLOAT, &e, sizeof e, A_OBJ, v->geoObject, kObjGeoError, f);
      // Negative values become 0, and so does NaN, because std::max returns its first argument
      // when the comparison fails.
      v->maxima[i] = std::max(0.0, static_cast<double>(e));
    }
    v->valid = 1;
  } else {
    return v;
  }

  if (v->countMode) {
    // The highest count fills the strip. The same value goes into shown only to tell that there is
    // something to show; the text uses the current frame's count.
    for (int i = 0; i < v->count; ++i) v->scale = std::max(v->scale, v->sums[i]);
    v->shown = v->scale;
    return v;
  }
  double allSum = 0;
  int allSamples = 0;
  double rmsMax = 0;
  for (int i = 0; i < v->count; ++i) {
    v->overallMax = std::max(v->overallMax, v->maxima[i]);
    allSum += v->sums[i];
    allSamples += v->samples[i];
    if (v->samples[i] > 0) rmsMax = std::max(rmsMax, std::sqrt(v->sums[i] / v->samples[i]));
  }
  // Weighted by samples, not averaged over frames: sums of 9 over 1 sample and 0 over 8 give 1,
  // where the mean of the frame values would be 1.5.
  v->overallRms = allSamples ? std::sqrt(allSum / allSamples) : 0;
  v->scale = v->rmsMode ? rmsMax : v->overallMax;
  // In RMS mode the number is the error stored with the object, which need not equal the RMS
  // computed here.
  v->shown = v->rmsMode ? v->objectRms : v->overallMax;
  return v;
}

// The pointer stays owned by TheViewer and dies at the next rebuild, so callers must not keep it.
ErrorViewer* CurrentErrorViewer(QilI* s) {
  if (ErrorViewerIsStale(TheViewer.get(), s)) TheViewer.reset(BuildErrorViewer(s));
  return TheViewer.get();
}

// The values are matched by position, so their order must follow the struct's fields.
ErrorChartColours ErrorChartColoursFromPrefs() {
  return {static_cast<COLORREF>(PrefColor(kColGood)),    static_cast<COLORREF>(PrefColor(kColPoor)),
          static_cast<COLORREF>(PrefColor(kColBad)),     static_cast<COLORREF>(PrefColor(kColBack)),
          static_cast<COLORREF>(PrefColor(kColMarkLow)), static_cast<COLORREF>(PrefColor(kColMarkHigh)),
          static_cast<COLORREF>(PrefColor(kColFom)),     static_cast<COLORREF>(PrefColor(kColGeo))};
}

// 5 columns need 15 bytes and take 16.
int ErrorChartStride(int L) { return (std::max(0, L) * 3 + 3) / 4 * 4; }

void DrawErrorChart(const ErrorViewer& v, const ErrorChartColours& c, double poorLimit, double badLimit, int L,
                    int H, int current, uint8_t* bits) {
  if (L <= 0 || H <= 0) return;
  const int stride = ErrorChartStride(L);
  const int n = v.count;
  // Without frames or a usable scale there are no bars, only the background.
  const bool bars = n > 0 && std::isfinite(v.scale) && v.scale > 0;
  const bool single = v.fomMode || v.geoMode;
  // The band lines in rows: count view minimum and good counts; error
  // views the poor and bad limits.
  const double lowLine = bars ? (v.countMode ? v.minCount : poorLimit) * H / v.scale : 0;
  // With a highest count of 16 on 12 rows, a minimum of 4 and a good count of 6 put the lines at 3
  // and 4.5.
  const double highLine = bars ? (v.countMode ? v.goodCount : badLimit) * H / v.scale : 0;
  // High is good for counts and bad for errors, so the outer bands swap.
  const COLORREF below = v.countMode ? c.bad : c.good, above = v.countMode ? c.good : c.bad;
  const COLORREF regions[3] = {below, c.poor, above};
  auto region = [&](double y) { return y < lowLine ? 0 : y < highLine ? 1 : 2; };
  auto band = [&](int r) -> COLORREF {
    if (single) return v.fomMode ? c.fom : c.geo;
    // Tests the row's lower edge and a point just under its upper edge, so a line lying exactly on
    // the border does not split the row below it.
    const int lo = region(r), hi = region(std::nextafter(r + 1.0, 0.0));
    if (lo == hi) return regions[lo];
    // The row a line crosses: its two bands by the line's position in it.
    const double line = lowLine > r && lowLine < r + 1 ? lowLine : highLine;
    // The weight is the part of the row under the line: with the line at 4.5, row 4 is half of
    // each band.
    return Blend(regions[lo], regions[hi], line - r);
  };
  // Frame 15 of 10 to 19 on 200 columns marks column 100. Rounding down rather than toward zero
  // keeps a frame just before the range out of column 0; a frame outside the range matches no
  // column.
  const int mark = n > 0 ? static_cast<int>(std::floor(double(L) * (current - v.first) / n)) : -1;
  for (int x = 0; x < L; ++x) {
    double value = 0;
    if (bars) {
      // The frames a column touches: with 100 frames on 40 columns, column 1 takes frames 2 to 4
      // and shares frame 2 with column 0. With fewer frames than columns, each still gets at least
      // one.
      const int lo = std::max(0, static_cast<int>(std::floor(double(n) * x / L)));
      const int hi = std::min(n, static_cast<int>(std::ceil(double(n) * (x + 1) / L)));
      double sum = 0, least = std::numeric_limits<double>::infinity();
      int samples = 0;
      for (int i = lo; i < hi; ++i) {
        if (v.countMode) least = std::min(least, v.sums[i]);
        else if (v.rmsMode) sum += v.sums[i], samples += v.samples[i];
        else value = std::max(value, v.maxima[i]);
      }
      // A column over several frames keeps the worst of them, the lowest count or the largest
      // error, so a short dip is not lost. RMS pools the samples instead.
      if (v.countMode) value = hi > lo ? least : 0;
      else if (v.rmsMode) value = samples ? std::sqrt(sum / samples) : 0;
    }
    double h = bars ? value * H / v.scale : 0;
    if (!std::isfinite(h) || h < 0) h = 0;
    h = std::min(h, static_cast<double>(H));
    // A height of 3.4 fills rows 0 to 2 and mixes row 3 from 0.4 bar and 0.6 background. A full
    // bar has no mixed row.
    const int top = static_cast<int>(std::floor(h));
    for (int r = 0; r < H; ++r) {
      COLORREF col;
      if (r < top) col = band(r);
      else if (r == top && h > top) col = Blend(band(r), c.back, h - top);
      else col = c.back;
      // The current frame's mark is dotted, every third row from the bottom, and takes another
      // colour over the bar than above it; the mixed row is inverted to stay visible.
      if (x == mark && r % 3 == 0) {
        if (r < top) col = c.markLow;
        else if (r == top && h > top) col = ~col & 0xFFFFFF;
        else col = c.markHigh;
      }
      uint8_t* p = bits + static_cast<size_t>(r) * stride + 3 * x;
      p[0] = static_cast<uint8_t>(col >> 16);
      p[1] = static_cast<uint8_t>(col >> 8);
      p[2] = static_cast<uint8_t>(col);
    }
  }
}

int ErrorNumberColour(const ErrorViewer& v, int current, double poor, double bad) {
  const int at = current - v.first;
  const bool inRange = at >= 0 && at < v.count;
  // Tested before the modes, so a viewer without data or with a zero result gets the plain
  // background.
  if (v.shown == 0) return kBackColour;
  if (v.geoMode) return kColGeo;
  if (v.fomMode) return kColFom;
  if (v.countMode) {
    if (!inRange) return kBackColour;
    const double n = v.sums[at];
    // Reaching a limit already earns the better colour, while in the error views below an error
    // equal to a limit gets the worse one.
    return n >= v.goodCount ? kColGood : n >= v.minCount ? kColPoor : kColBad;
  }
  return v.shown < poor ? kColGood : v.shown < bad ? kColPoor : kColBad;
}

void ErrorNumberText(const ErrorViewer& v, int current, char* out, size_t size) {
  // Emptied first, so every early return means no text; the buffer needs room for at least this
  // byte.
  out[0] = 0;
  const int at = current - v.first;
  if (v.countMode) {
    if (at >= 0 && at < v.count && v.sums[at] != 0) CFormat(out, size, "%g#", v.sums[at]);
    return;
  }
  if (v.shown == 0) return;
  const char* format = v.geoMode ? "%.2lf %%" : v.fomMode ? "%.4lf" : v.rmsMode ? "%.3lf HPIX" : "%.3lf hpix";
  CFormat(out, static_cast<int>(size), format, v.shown);
}

namespace {

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client{0, 0, 0, 0};
  GetClientRect(hwnd, &client);
  QilI* s = TheSceneInterface;
  if (!s || s->activeObject.row < 0) {
    FillRect(dc, &client, GetPrefBrush(kBackColour));
    // Needed on this path too: without EndPaint the area stays invalid and WM_PAINT keeps coming.
    EndPaint(hwnd, &ps);
    return;
  }
  ErrorViewer* v = CurrentErrorViewer(s);
  const int W = client.right - client.left, H = client.bottom - client.top;
  const int L = ErrorChartWidth(W);
  const double poor = PrefDouble(kPrefRmsPoor), bad = PrefDouble(kPrefRmsBad);
  if (v->valid && L > 0 && H > 0) {
    std::vector<uint8_t> bits(static_cast<size_t>(ErrorChartStride(L)) * H);
    DrawErrorChart(*v, ErrorChartColoursFromPrefs(), poor, bad, L, H, s->currentFrame, bits.data());
    DrawDib24(dc, 0, 0, L, H, bits.data(), L, H);
  } else {
    const RECT chart{0, 0, std::max(0, L), H};
    FillRect(dc, &chart, GetPrefBrush(kBackColour));
  }
  const RECT gap{std::max(0, L), 0, std::max(0, L) + 2, H};
  FillRect(dc, &gap, GetPrefBrush(kBackColour));

  // The number area.
  const int colour = ErrorNumberColour(*v, s->currentFrame, poor, bad);
  RECT number{std::max(0, L) + 2, 0, W, H};
  if (colour == kBackColour) FillRect(dc, &number, GetPrefBrush(kBackColour));
  else {
    HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(PrefColor(colour)));
    FillRect(dc, &number, b);
    DeleteObject(b);
  }
  char text[64] = "";
  ErrorNumberText(*v, s->currentFrame, text, sizeof text);
  if (text[0]) {
    // The former font is selected back below, before the device context is given up.
    HGDIOBJ old = SelectObject(dc, PrefFont::Get(kSmallFont));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, static_cast<COLORREF>(PrefColor(kColText)));
    RECT inset{number.left + 3, 0, number.right - 3, H};
    DrawText(dc, text, -1, &inset, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
  }
  EndPaint(hwnd, &ps);
}

int ChartWidthOf(HWND hwnd) {
  RECT r{0, 0, 0, 0};
  GetClientRect(hwnd, &r);
  return ErrorChartWidth(r.right - r.left);
}

// Reverses the mark's mapping: frames 100 to 199 on 400 columns put x of 50 at frame 112. With the
// mouse captured, x may lie outside the chart, and the clamp then holds the first or last frame.
void Jump(QilI* s, HWND hwnd, int x) {
  const int L = ChartWidthOf(hwnd);
  const int first = s->playStart, last = s->playStop;
  if (L <= 0 || last < first) return;
  const int f = std::clamp(first + static_cast<int>(std::floor(double(last - first + 1) * x / L)), first, last);
  // Many x values fall on one frame; only a change redraws the views.
  if (f != s->currentFrame) {
    SetCurrentFrame(s, f);
    UpdateAllViews(s, 0);
  }
}

// Ends a scrub: the disable count back, the cursor back, the state left
// before any release of the capture, so WM_CAPTURECHANGED finds nothing
// more to undo.
void EndScrub(QilI* s, bool cancel) {
  if (TheErrorScrub.state != 1) return;
  TheErrorScrub.state = 0;
  PrefetchDemon::Enable(s);
  if (cancel) {
    SetCurrentFrame(s, TheErrorScrub.startFrame);
    UpdateAllViews(s, 0);
  }
  // Null when no cursor was set before the scrub; the present one then stays.
  if (TheErrorScrub.savedCursor) SetCursor(TheErrorScrub.savedCursor);
}

}  // namespace

LRESULT ErrorViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The hook may change the message and its parameters, or swallow it by returning false, so it
  // runs before anything reads them.
  if (TheMouseFilterHook && !TheMouseFilterHook(hwnd, &msg, &wParam, &lParam)) return 0;
  if (msg >= WM_LBUTTONDOWN && msg <= WM_MBUTTONDBLCLK) GrabFocusOnMouse(hwnd, msg);
  QilI* s = TheSceneInterface;
  // The cast keeps the sign: left of the window x is -1, not 65535, which would jump to the last
  // frame.
  const int x = static_cast<short>(LOWORD(lParam));
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      if (!s || TheErrorScrub.state != 0 || x >= ChartWidthOf(hwnd)) return 0;
      // Stored before the jump below moves the current frame, since a cancel returns here.
      TheErrorScrub.startFrame = s->currentFrame;
      s->FlushShotCache(s->activeShot);
      TheErrorScrub.state = 1;
      PrefetchDemon::Disable(s);
      Jump(s, hwnd, x);
      // Jump redraws only when the frame changes; this covers a press on the current frame.
      UpdateAllViews(s, 0);
      TheErrorScrub.savedCursor = SetCursor(GetAppCursor(32516));
      SetCapture(hwnd);
      return 0;
    case WM_MOUSEMOVE:
      if (s && TheErrorScrub.state == 1) Jump(s, hwnd, x);
      return 0;
    case WM_LBUTTONUP:
      if (s && TheErrorScrub.state == 1) {
        // ReleaseCapture sends WM_CAPTURECHANGED at once; with the state still 1 that would cancel
        // the scrub and return to the start frame.
        EndScrub(s, false);
        ReleaseCapture();
      }
      return 0;
    case WM_RBUTTONUP:
    case WM_CAPTURECHANGED:
      if (s && TheErrorScrub.state == 1) {
        EndScrub(s, true);
        // On WM_CAPTURECHANGED the capture is already gone, so only the right button has one to
        // release.
        if (msg == WM_RBUTTONUP && GetCapture() == hwnd) ReleaseCapture();
      }
      return 0;
    case WM_RBUTTONDBLCLK:
      // A right double-click sets the playback range back to the whole active shot.
      if (s && s->activeShot >= 0) {
        s->playStart = s->GetInt(A_SHOT, s->activeShot, ShotF::Start);
        s->playStop = s->GetInt(A_SHOT, s->activeShot, ShotF::Stop);
        UpdateAllViews(s, 0);
      }
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void RegisterErrorView() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  // Without this style Windows sends no double-click messages, and the range reset would never
  // run.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = ErrorViewWndProc;
  wc.hCursor = AppArrowCursor();
  wc.lpszClassName = "ErrorView";
  RegisterClass(&wc);
}
