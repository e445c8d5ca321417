/*
 * Projects the solved points of the chosen trackers into the frames, compares them with the
 * tracked positions, sorts the trackers into problem lists and edits the scene from those lists.
 * Analyse resets the results, builds the projection table, lets Gather pick the trackers and then
 * runs Scan with a threshold taken from the settings or from a histogram. Both passes can run on
 * the pool with separate storage per thread, joined afterwards. Fixing, reporting and selecting
 * read the lists Analyse left, and the tracker rows in them hold only until ApplyFixes deletes
 * trackers.
 */
#include "tracker/cleanup.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"

namespace {

int IntOr(QilI* s, int fallback, int a0, int a1, int a2) {
  return s->GetSafeType(a0, a1, a2) == DT_INT ? s->GetInt(a0, a1, a2) : fallback;
}

double DoubleOr(QilI* s, double fallback, int a0, int a1, int a2) {
  return s->GetSafeType(a0, a1, a2) == DT_DBL ? s->GetDouble(a0, a1, a2) : fallback;
}

// The tracker rows of an object's tracker list, in list order.
std::vector<int> ObjectTrackers(QilI* s, int object) {
  std::vector<int> rows;
  if (s->GetSafeType(A_OBJ, object, ObjF::Trackers) != DT_LIS) return rows;
  const int n = s->GetCount(A_OBJ, object, ObjF::Trackers);
  const int trackers = s->TrackerCount();
  for (int i = 0; i < n; ++i) {
    // Starting at -1 and checking the range drops entries that name no existing tracker, so
    // callers use the rows unchecked.
    int t = -1;
    s->Get(DT_INT, &t, 4, A_OBJ, object, ObjF::Trackers, i);
    if (t >= 0 && t < trackers) rows.push_back(t);
  }
  return rows;
}

// The last frame of t's scan: the shot's stop or the track's last element.
int LastFrame(QilI* s, int t, int stop) {
  // Without a track list n is 0 and the result is -1, so a frame loop from 0 or later does
  // nothing. A stop of 100 with 80 elements gives 79.
  const int n = s->GetSafeType(A_TRACKER, t, TrkF::Track) == DT_LIS ? s->GetCount(A_TRACKER, t, TrkF::Track) : 0;
  return std::min(stop, n - 1);
}

TrackerHist Record(QilI* s, int t, int f) {
  TrackerHist e{0, 0, 0, 0};
  s->Get(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, f);
  return e;
}

// An error of 0.12 gives floor(2.4), bin 2; 25 is cut from 500 to bin 399. Cutting before the cast
// keeps huge values within int, and NaN and infinity go to the last bin. The error must not be
// negative, as the result indexes a vector.
int Bin(double e) { return std::isfinite(e) ? static_cast<int>(std::min(std::floor(20 * e), kCleanupBins - 1.0)) : kCleanupBins - 1; }

void Unit(double v[3]) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i) v[i] = n > 0 ? v[i] / n : 0;
}

void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The perspective shift of a point seen along the unit directions `dirs`,
// in pixels of an image `width` wide with the mean field of view fovMean.
double PerspectiveShift(const std::vector<std::array<double, 3>>& dirs, double fovMean, int width) {
  double m[3] = {0, 0, 0};
  for (const auto& d : dirs)
    for (int i = 0; i < 3; ++i) m[i] += d[i];
  Unit(m);
  double p1[3], p2[3];
  const double ex[3] = {1, 0, 0}, ez[3] = {0, 0, 1};
  // Crossing m with an axis almost parallel to it would leave a vector too short to normalise
  // well, so x replaces z once m leans towards z.
  Cross(m, std::fabs(m[2]) > 0.7 ? ex : ez, p1);
  Unit(p1);
  Cross(p1, m, p2);
  Unit(p2);
  double spread = 0;
  for (const auto& d : dirs) {
    const double dm[3] = {d[0] - m[0], d[1] - m[1], d[2] - m[2]};
    const double a = Dot(dm, p1), b = Dot(dm, p2);
    spread = std::max(spread, std::sqrt(a * a + b * b));
  }
  // Divides the doubled spread by the size of one pixel. A spread of 0.01 with a 60 degree field
  // (fovMean is in radians) and 2000 pixels gives 0.02 / (1 / 2000) = 40.
  return 2 * spread / (2 * std::sin(fovMean / 2) / width);
}

void SortUnique(std::vector<int>* rows) {
  std::sort(rows->begin(), rows->end());
  rows->erase(std::unique(rows->begin(), rows->end()), rows->end());
}

// Per-thread histograms over the solved trackers; summed after the run.
class CleanupHistTask : public ParallelTask {
public:
  CleanupHistTask(const CleanupState* state, int threads)
      : state_(state), bins_(std::max(1, threads), std::vector<int>(kCleanupBins, 0)) {}
  void Run(int first, int count, int thread) override {
    // Each thread counts in its own bins, so no lock is needed; `thread` must be below the
    // constructor's count.
    std::vector<int>& bins = bins_[thread];
    QilI* s = state_->scene;
    for (int i = first; i < first + count; ++i) {
      const CleanupTracker& k = state_->solved[i];
      const int last = LastFrame(s, k.row, state_->stop);
      for (int f = state_->start; f <= last; ++f) {
        const TrackerHist r = Record(s, k.row, f);
        double e;
        if ((r.flags & kTrkValid) && state_->table.Error(k.X, f, k.far, r.u, r.v, &e)) ++bins[Bin(e)];
      }
    }
  }
  void Sum(std::vector<int>* out) const {
    out->assign(kCleanupBins, 0);
    for (const auto& b : bins_)
      for (int i = 0; i < kCleanupBins; ++i) (*out)[i] += b[i];
  }

private:
  const CleanupState* state_;
  std::vector<std::vector<int>> bins_;
};

// Per-thread results of the scan; appended in thread order after the run.
class CleanupScanTask : public ParallelTask {
public:
  CleanupScanTask(const CleanupState* state, double threshold, int threads)
      : state_(state), threshold_(threshold), results_(std::max(1, threads)) {}
  void Run(int first, int count, int thread) override {
    for (int i = first; i < first + count; ++i) ScanOne(state_->solved[i], &results_[thread]);
  }
  void AppendTo(CleanupResults* out) const {
    for (const auto& r : results_) out->Append(r);
  }

private:
  // A valid frame counts as behind when Error rejects it and as front otherwise. Front frames are
  // then either bad or supply a viewing direction for the shift test. One tracker can land on
  // several lists.
  void ScanOne(const CleanupTracker& k, CleanupResults* out) const {
    QilI* s = state_->scene;
    const CleanupParams& p = state_->params;
    const ProjectionTable& table = state_->table;
    int valid = 0, behind = 0, front = 0, bad = 0;
    double fovSum = 0;
    std::vector<std::array<double, 3>> dirs;
    const int last = LastFrame(s, k.row, state_->stop);
    for (int f = state_->start; f <= last; ++f) {
      const TrackerHist r = Record(s, k.row, f);
      if (!(r.flags & kTrkValid)) continue;
      ++valid;
      double e;
      if (!table.Error(k.X, f, k.far, r.u, r.v, &e)) {
        ++behind;
        continue;
      }
      ++front;
      // An error equal to the threshold is still good. A NaN fails both comparisons, so that frame
      // counts as front but is neither bad nor used for a direction.
      if (e > threshold_) {
        out->badList.push_back({k.row, f});
        ++bad;
      } else if (e <= threshold_) {
        const ProjectionEntry* pe = table.At(f);
        std::array<double, 3> d = {k.X[0] - pe->centre[0], k.X[1] - pe->centre[1], k.X[2] - pe->centre[2]};
        Unit(d.data());
        dirs.push_back(d);
        fovSum += pe->fov;
      }
    }
    out->samples += valid;
    // True when Error accepted none of the valid frames. A tracker without valid frames has behind
    // == 0 and is not listed here.
    if (front == 0 && behind > 0) {
      out->unsolvedList.push_back(k.row);
      ++out->behind;
    }
    if (bad > 0) out->withBad.push_back(k.row);
    // Bad frames do not count towards the length: 10 valid frames with 4 bad leave 6, too short
    // for a minimum of 8.
    if (valid - bad < p.minFrames) out->shortList.push_back(k.row);
    const double solveError = DoubleOr(s, 0, A_TRACKER, k.row, TrkF::Error);
    // The valid > 0 test guards the division. The total error limit is scaled by the half width
    // before comparing: 1.92 over 960 is 0.002.
    if ((valid > 0 && static_cast<double>(bad) / valid >= p.badFraction) ||
        (table.halfWidth > 0 && solveError >= p.totalErrThres / table.halfWidth))
      out->highList.push_back(k.row);
    // Only good frames supplied directions. A single one gives a shift of 0, which is far-ish for
    // any positive minShift.
    if (!dirs.empty() && !k.far &&
        p.minShift > PerspectiveShift(dirs, fovSum / dirs.size(), table.width))
      out->farishList.push_back(k.row);
  }

  const CleanupState* state_;
  double threshold_;
  std::vector<CleanupResults> results_;
};

int PoolThreads() { return ThePool ? std::max(1, ThePool->threads) : 1; }

}  // namespace

// The threshold, badFrames, farish, shortLived and highError are not carried over; Analyse sets
// them itself, the four counts from the joined lists.
void CleanupResults::Append(const CleanupResults& o) {
  samples += o.samples;
  unsolved += o.unsolved;
  behind += o.behind;
  badList.insert(badList.end(), o.badList.begin(), o.badList.end());
  withBad.insert(withBad.end(), o.withBad.begin(), o.withBad.end());
  farishList.insert(farishList.end(), o.farishList.begin(), o.farishList.end());
  shortList.insert(shortList.end(), o.shortList.begin(), o.shortList.end());
  highList.insert(highList.end(), o.highList.begin(), o.highList.end());
  unsolvedList.insert(unsolvedList.end(), o.unsolvedList.begin(), o.unsolvedList.end());
}

// Selected-only wins over auto-only, and with neither set the zero-weighted trackers are left out.
// State 0 goes straight into the results, state 1 into `solved`, and other states are dropped. The
// results must be reset beforehand, since this adds to them.
void CleanupState::Gather() {
  solved.clear();
  const bool selectedOnly = params.fixes & kFixSelectedOnly, autoOnly = params.fixes & kFixAutoOnly;
  for (int t : ObjectTrackers(scene, object)) {
    bool considered;
    if (selectedOnly)
      considered = IntOr(scene, 0, A_TRACKER, t, TrkF::Selected) != 0;
    else if (autoOnly)
      considered = IntOr(scene, -1, A_TRACKER, t, TrkF::BlipSource) >= 0;
    else
      considered = IntOr(scene, 0, A_TRACKER, t, TrkF::ZeroWeighted) == 0;
    if (!considered) continue;
    const int state = IntOr(scene, 0, A_TRACKER, t, TrkF::SolveState);
    if (state == 0) {
      results.unsolvedList.push_back(t);
      ++results.unsolved;
    } else if (state == 1) {
      CleanupTracker k;
      k.row = t;
      k.far = IntOr(scene, 0, A_TRACKER, t, TrkF::IsFar) != 0;
      Vector p{0, 0, 0};
      if (scene->GetSafeType(A_TRACKER, t, TrkF::SolvedPos) == DT_VECTOR)
        scene->Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
      k.X[0] = p.x, k.X[1] = p.y, k.X[2] = p.z;
      solved.push_back(k);
    }
  }
}

void CleanupState::Histogram(std::vector<int>* bins) const {
  const int threads = PoolThreads();
  CleanupHistTask task(this, threads);
  ParallelPool::Run(threads > 1 ? ThePool : nullptr, &task, 0, static_cast<int>(solved.size()), 10);
  task.Sum(bins);
}

// Sums the bins from the largest errors down and returns the lower edge of the bin that takes the
// sum past the allowance. For 5 % of 100 samples, 5 are allowed; with 3 in the last bin, 4 in bin
// 40 and none between, the sum reaches 7 and the threshold is 40 / 20 = 2.0. An empty histogram
// gives 0.
double CleanupState::PercentageThreshold(const std::vector<int>& bins, double percent) {
  long long total = 0;
  for (int b : bins) total += b;
  const long long allowed = std::llround(std::nearbyint(percent * 0.01 * static_cast<double>(total)));
  long long sum = 0;
  for (int w = kCleanupBins - 1; w >= 0; --w) {
    sum += bins[w];
    if (sum > allowed) return w / 20.0;
  }
  return 0;
}

// Adds to what Gather already put in `results`. A tracker is scanned whole by one thread, so its
// bad frames stay together in rising order in badList, which FixBadFrames relies on.
void CleanupState::Scan(double threshold) {
  const int threads = PoolThreads();
  CleanupScanTask task(this, threshold, threads);
  ParallelPool::Run(threads > 1 ? ThePool : nullptr, &task, 0, static_cast<int>(solved.size()), 10);
  task.AppendTo(&results);
}

void CleanupState::Analyse(int obj) {
  results = CleanupResults{};
  object = obj;
  const ObjRef camera = scene->GetObjCamera(ObjRef{obj});
  shot = IntOr(scene, 0, A_OBJ, camera.row, ObjF::Shot);
  start = IntOr(scene, 0, A_SHOT, shot, ShotF::Start);
  // Without a stop field the range is empty, and the frame loops do nothing.
  stop = IntOr(scene, start - 1, A_SHOT, shot, ShotF::Stop);
  table.Build(scene, ObjRef{obj}, ProjectionTable::kCleanup);
  Gather();
  solvedPath = scene->GetSafeCount(A_OBJ, obj, ObjF::SolvedPath) > 0;
  // Gather has already listed the unsolved trackers, so SelectShown can still show them, while
  // ApplyFixes and FormatReport return at once.
  if (!solvedPath) return;
  double threshold = params.badFrameThres;
  if (params.fixes & kFixPercentage) {
    std::vector<int> bins;
    Histogram(&bins);
    threshold = PercentageThreshold(bins, params.badFrameThres);
  }
  results.threshold = threshold;
  Scan(threshold);
  results.badFrames = static_cast<int>(results.badList.size());
  results.farish = static_cast<int>(results.farishList.size());
  results.shortLived = static_cast<int>(results.shortList.size());
  results.highError = static_cast<int>(results.highList.size());
}

namespace {
double ToStep(double v) { return std::nearbyint(v / 0.05) * 0.05; }
}  // namespace

// Analyse must run before the flag is set, while the threshold still counts as hpix. 37 bad of
// 1200 samples is 3.083 %, stored as 3.10.
void CleanupState::SwitchToPercentage() {
  if (params.fixes & kFixPercentage) return;
  Analyse(object);
  params.badFrameThres = results.samples > 0 ? ToStep(100.0 * results.badFrames / results.samples) : 0;
  params.fixes |= kFixPercentage;
}

// The flag is cleared last, because Analyse needs it to turn the percentage into the threshold
// kept here.
void CleanupState::SwitchToHpix() {
  if (!(params.fixes & kFixPercentage)) return;
  Analyse(object);
  params.badFrameThres = ToStep(results.threshold);
  params.fixes &= ~kFixPercentage;
}

// Works through badList in runs of one tracker. A locked tracker is unlocked when its run starts
// and locked again when the next run starts or the loop ends.
void CleanupState::FixBadFrames(bool disable) {
  int unlocked = -1;  // the tracker of the current group that was locked
  int current = -1;
  for (const auto& [t, f] : results.badList) {
    if (t != current) {
      if (unlocked >= 0) scene->SetInt(1, A_TRACKER, unlocked, TrkF::IsDone);
      unlocked = -1;
      current = t;
      if (scene->IsDone(t)) {
        scene->SetInt(0, A_TRACKER, t, TrkF::IsDone);
        unlocked = t;
      }
    }
    double u, v, merit;
    // Position and merit are read before the key is deleted, because they are written back at the
    // end.
    scene->GetPos2D(t, f, &u, &v, &merit, true);
    const int key = scene->FindKey(t, f);
    if (key >= 0) scene->DeleteKey(t, key);
    int written;
    if (disable) {
      // g is the next frame in tracking direction. Its state is read before f is disabled and
      // restored after it. With frames 5 and 6 bad on a forward tracker, 6 is enabled again after
      // 5 and then disabled in its own turn.
      const int g = scene->IsBackward(t) ? f - 1 : f + 1;
      const bool reenable = g >= start && g <= stop && scene->IsEnabled(t, g);
      scene->SetEnable(t, f, false);
      if (reenable) scene->SetEnable(t, g, true);
      written = 1;
    } else {
      written = Record(scene, t, f).flags & ~(kTrkValid | kTrkKey);
    }
    scene->SetPos2D(t, f, written, u, v, true, merit);
  }
  if (unlocked >= 0) scene->SetInt(1, A_TRACKER, unlocked, TrkF::IsDone);
}

// Everything that addresses trackers by row comes before the deletion, which renumbers the rows.
// After a deletion the result lists no longer match the scene, so Analyse must run again before
// they are used.
void CleanupState::ApplyFixes() {
  if (!solvedPath) return;
  const int fixes = params.fixes;
  if (fixes & kFixBadFrames) FixBadFrames(fixes & kFixDisable);
  const bool farish = fixes & kFixFarish, makeFar = fixes & kFixMakeFar;
  if (farish && makeFar)
    for (int t : results.farishList) scene->SetInt(1, A_TRACKER, t, TrkF::FarRequest);
  std::vector<int> doomed;
  auto add = [&](bool on, const std::vector<int>& list) {
    if (on) doomed.insert(doomed.end(), list.begin(), list.end());
  };
  add(fixes & kFixShortLived, results.shortList);
  add(fixes & kFixHighError, results.highList);
  add(fixes & kFixUnsolved, results.unsolvedList);
  add(farish && !makeFar, results.farishList);
  // A tracker can be on several lists, but its row must be passed on once.
  SortUnique(&doomed);
  if (!doomed.empty()) {
    Tab<int> rows;
    for (int t : doomed) rows.Append(t);
    DeleteTrackers(scene, &rows);
  }
  if (fixes & kFixClearBlips) scene->ClearBlips(shot, -1);
}

// Reads only the results and settings, so it can run before the fixes. A tracker on two lists
// counts in both lines though it is deleted once.
void CleanupState::FormatReport(Str* text) const {
  if (!solvedPath) return;
  const int fixes = params.fixes;
  Str line;
  auto put = [&](const char* fmt, auto... args) {
    line.Printf(fmt, args...);
    text->AppendStr(line);
  };
  if (fixes & kFixUnsolved) put("Deleted %d unsolved/behind trackers\n", static_cast<int>(results.unsolvedList.size()));
  if (fixes & kFixShortLived) put("Deleted %d short-lived trackers\n", results.shortLived);
  if (fixes & kFixHighError) put("Deleted %d high-error trackers\n", results.highError);
  if (fixes & kFixFarish) {
    if (fixes & kFixMakeFar)
      put("Made %d far-ish trackers far\n", results.farish);
    else
      put("Deleted %d far-ish trackers\n", results.farish);
  }
  if (fixes & kFixBadFrames) {
    if (fixes & kFixPercentage)
      put("Deleted %d bad frames (@%.2lfhpix)\n", results.badFrames, results.threshold);
    else
      put("Deleted %d bad frames (%.1lf%%)\n", results.badFrames,
          results.samples > 0 ? 100.0 * results.badFrames / results.samples : 0.0);
  }
  if (fixes & kFixClearBlips) put("%s", "Blips cleared (can't Peel or Add Many after this)\n");
}

void CleanupState::SelectShown() {
  for (int t : ObjectTrackers(scene, object)) scene->SetSelected(t, 0);
  const int showing = params.showing;
  auto select = [&](int bit, const std::vector<int>& list) {
    if (showing & bit)
      for (int t : list) scene->SetSelected(t, 1);
  };
  select(kShowWithBad, results.withBad);
  select(kShowFarish, results.farishList);
  select(kShowShortLived, results.shortList);
  select(kShowHighError, results.highList);
  select(kShowUnsolved, results.unsolvedList);
}

// Without a solved path the report and the fixes both do nothing. The settings are saved whichever
// branch runs.
void AutoCleanupTrackers(QilI* scene, int object, Str* text) {
  CleanupState state(scene);
  state.params.LoadFromScene(scene);
  state.Analyse(object);
  // A percentage threshold of 0 would count every measured sample bad, so
  // an excellent solve would lose its trackers with nobody watching.
  if (state.solvedPath && (state.params.fixes & kFixPercentage) && state.results.threshold <= 0 &&
      state.results.samples > 0) {
    text->Append("No trackers cleaned up: every error is below 0.05 hpix, so the percentage threshold is 0\n");
  } else {
    state.FormatReport(text);
    state.ApplyFixes();
  }
  state.params.SaveToScene(scene);
}
