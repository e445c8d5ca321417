/*
 * Turns the linked blip chains of one object into trackers, or hands the object to the stereo peel
 * when it has a partner, and records time and counts. Init must run first, since it sizes the
 * per-step arrays indexed by f - first; then existing coverage is counted and trails are found and
 * chosen. The choice works on shared state: RefreshCellValues and WeighFrames turn coverage counts
 * into step values, the scoring methods read those, and AddCoverage raises the counts, which tells
 * only at the next WeighFrames.
 */
#include "tracker/megapeel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/usagerecord.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "prep/config/configtab.h"
#include "tracker/megastereo.h"
#include "tracker/peelchoose.h"
#include "tracker/access/trackeraxs.h"

namespace {

void Report(QilI* scene, int frames, int trackers, uint64_t startTicks) {
  AnalyticsFields fields;
  fields.AddInt("NFrames", frames);
  fields.AddInt("NTrackers", trackers);
  const double seconds = (MonotonicTicks() - startTicks) * SecondsPerTick();
  if (scene->statusWindow) {
    char text[512] = {};
    GetWindowText(scene->statusWindow, text, sizeof text);
    // A text beginning with Blip is kept and the peel time appended to it; other text is dropped.
    // The size given to strncat leaves room for the closing zero byte.
    if (std::strncmp(text, "Blip", 4) == 0)
      std::strncat(text, ", ", sizeof text - std::strlen(text) - 1);
    else
      text[0] = 0;
    char peel[64];
    CFormat(peel, sizeof peel, "Peel: %.3lf sec", seconds);
    std::strncat(text, peel, sizeof text - std::strlen(text) - 1);
    ErrorLog::Message(TheErrorLog, text);
    // All but digits and dots become spaces, so the numbers can be read one after another; if a
    // read finds none, the remaining entries keep their 0.
    for (char* p = text; *p; ++p)
      if (!(*p >= '0' && *p <= '9') && *p != '.') *p = ' ';
    double numbers[3] = {0, 0, 0};
    char* at = text;
    for (double& value : numbers) {
      char* stop = nullptr;
      value = CStrtod(at, &stop);
      if (stop == at) {
        value = 0;
        break;
      }
      at = stop;
    }
    const char* names[3] = {"BlippingSec", "FramesPerSec", "LinkingSec"};
    for (int k = 0; k < 3; ++k) {
      char v[32];
      CFormat(v, sizeof v, "%.10g", numbers[k]);
      fields.AddText(names[k], v);
    }
  }
  char v[32];
  CFormat(v, sizeof v, "%.3lf", seconds);
  fields.AddText("PeelSec", v);
  RecordUsage("AutoTrack", fields);
}

}  // namespace

// Example: u = v = 0 gives column floor(5.994) = 5 and row floor(3.996) = 3, so cell 3 * 12 + 5 =
// 41.
int CoverageCell(float u, float v) {
  const int col = static_cast<int>(std::floor(kCoverageCols * 0.4995 * (u + 1.0)));
  const int row = static_cast<int>(std::floor(kCoverageRows * 0.4995 * (v + 1.0)));
  if (!(col >= 0 && col < kCoverageCols && row >= 0 && row < kCoverageRows)) return -1;
  return row * kCoverageCols + col;
}

// Reads the object's shot range and settings; scene must be set before. The grids are emptied
// here, so CountExistingCoverage has to come after.
void PeelContext::Init(int obj) {
  Scene* db = scene;
  object = obj;
  shot = db->GetInt(A_OBJ, obj, ObjF::Shot);
  first = db->GetInt(A_SHOT, shot, ShotF::Start);
  last = db->GetInt(A_SHOT, shot, ShotF::Stop);
  frames = last - first + 1;
  auto limit = [&](int e) {
    return db->GetSafeType(A_OBJ, obj, ObjF::AutoTrackLimits, e) == DT_INT ? db->GetInt(A_OBJ, obj, ObjF::AutoTrackLimits, e)
                                                                            : 0;
  };
  minTrackLength = limit(0);
  maxTrackerCount = limit(1);
  // The step weights divide by it: 0 or below acts as 1.
  minTrackersPerFrame = std::max(1, limit(2));
  const double aspect = db->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  invAspect = aspect > 0 ? 1 / aspect : 1;
  // Indexed by absolute frame, not by f - first; frames without a point keep zero motion.
  motion.assign(2 * std::max(0, last + 1), 0.0f);
  const int points = db->GetSafeType(A_SHOT, shot, ShotF::Points) == DT_LIS ? db->GetCount(A_SHOT, shot, ShotF::Points) : 0;
  for (int f = std::max(0, first); f <= last && f < points; ++f) {
    Point p;
    db->Get(DT_POINT, &p, sizeof p, A_SHOT, shot, ShotF::Points, f);
    motion[2 * f] = static_cast<float>(p.x);
    motion[2 * f + 1] = static_cast<float>(p.y);
  }
  const uint32_t config = static_cast<uint32_t>(db->GetInt(A_OBJ, obj, ObjF::AutoTrackConfig));
  smoothing = ConfigTable::GetNumber(config, ConfigCode("pfsz"));
  // Half a Gaussian, cut at three times the smoothing: 2 gives 6 weights, 1 for k = 0 and e^-1 =
  // 0.37 for k = 2. A smoothing of 0 gives none, so it is not divided by.
  const int n = static_cast<int>(std::nearbyint(3 * smoothing));
  smoothWeights.clear();
  for (int k = 0; k < n; ++k) smoothWeights.push_back(std::exp(-double(k) * k / (smoothing * smoothing)));
  grids.assign(std::max(0, frames), CoverageGrid{});
  weights.assign(std::max(0, frames), 0.0);
  deficientBefore.assign(std::max(0, frames), 0);
}

// Seeds the grids with the trackers the object already has, so new trails are valued by what they
// add to those.
void PeelContext::CountExistingCoverage() {
  Scene* db = scene;
  existing = db->GetSafeType(A_OBJ, object, ObjF::Trackers) == DT_LIS ? db->GetCount(A_OBJ, object, ObjF::Trackers) : 0;
  const int trackers = scene->TrackerCount();
  for (int i = 0; i < existing; ++i) {
    int t = -1;
    db->Get(DT_INT, &t, 4, A_OBJ, object, ObjF::Trackers, i);
    if (t < 0 || t >= trackers) continue;
    for (int f = first; f < last; ++f) {
      double u, v, u1, v1;
      // A step counts only if the tracker has bit 4 at both of its frames; it goes to the cell of
      // the first frame's position, as in AddCoverage.
      if (!(scene->GetPos2D(t, f, &u, &v) & 4) || !(scene->GetPos2D(t, f + 1, &u1, &v1) & 4)) continue;
      const int cell = CoverageCell(static_cast<float>(u), static_cast<float>(v));
      if (cell < 0) continue;
      grids[f - first].cells[cell]++;
      grids[f - first].total++;
    }
  }
}

// An empty cell's value rises from 3 to 13 as the iteration nears the tracker limit: with a limit
// of 100, iteration 50 gives 8. Occupied cells stay at 0.5 or less, so later rounds favour empty
// ones more.
void PeelContext::RefreshCellValues(int iteration) {
  const int m = maxTrackerCount;
  cellValue0 = m > 0 ? 3 + 10.0 * std::min(iteration, m) / m : 3;
}

// Steps below the wanted count get a weight that climbs with the iteration; the others get one
// that falls with their surplus. With m = 10, a step of 20 trackers gets e^-1 = 0.37.
int PeelContext::WeighFrames(int iteration, bool values) {
  const int m = minTrackersPerFrame, M = maxTrackerCount;
  int deficient = 0;
  // A row's value is the value of its cell's count times the step's weight.
  // Counts only grow, and the value of a count falls as it grows (1/(n+1),
  // with count 0 worth more than count 1), so a row grows at most by its
  // weight's ratio times the ratio of the count-0 value.
  constexpr double kUnknown = std::numeric_limits<double>::infinity();
  // Unknown on the first call, when there is no earlier value. It is also unknown if an empty cell
  // is worth less than 0.5, since filling it would then raise its value.
  const double zeroGrowth = !(weighedCellValue0 > 0) || !(cellValue0 >= 0.5) ? kUnknown
                            : cellValue0 > weighedCellValue0                   ? cellValue0 / weighedCellValue0
                                                                               : 1.0;
  growth.resize(static_cast<size_t>(std::max(0, frames)));
  for (int f = first; f < last; ++f) {
    const int k = grids[f - first].total;
    // A running count: entry i holds the deficient steps before step i, so SpansDeficient needs
    // only one comparison per trail.
    deficientBefore[f - first] = deficient;
    // Read before w is written, since w refers to the same element.
    const double before = weights[f - first];
    double& w = weights[f - first];
    if (k < m) {
      w = iteration < M ? double(iteration) / M * frames + 1 : 4.0 * frames;
      ++deficient;
    } else {
      // The same few counts come back every round: exp once per count.
      if (surplusFor != m) surplusWeights.clear(), surplusFor = m;
      while (static_cast<int>(surplusWeights.size()) <= k - m)
        surplusWeights.push_back(std::exp(-double(surplusWeights.size()) / m));
      w = surplusWeights[k - m];
    }
    if (zeroGrowth == kUnknown || (w != before && !(before > 0)))
      growth[f - first] = kUnknown;
    else
      growth[f - first] = (w == before ? 1.0 : w / before) * zeroGrowth;
  }
  // The last frame starts no step, but a trail may end on it, so its entry must hold the full
  // count.
  if (frames > 0) deficientBefore[frames - 1] = deficient, growth[frames - 1] = zeroGrowth;
  weighedCellValue0 = cellValue0;
  // Every candidate is scored against these once an iteration: the table
  // takes the division out of the scoring, with the very same products.
  // (Writing only the rows that changed measured slower than writing all.)
  stepValues.resize(static_cast<size_t>(std::max(0, frames)) * kStepStride);
  for (int r = 0; r < frames; ++r) {
    const CoverageGrid& g = grids[r];
    // No cell counts more than the step's total.
    while (static_cast<int>(reciprocals.size()) <= g.total) reciprocals.push_back(1.0 / (reciprocals.size() + 1));
    // Slot 0 follows the changing cellValue0 and is set anew on each call; the other slots stay 1
    // / (n + 1).
    reciprocals[0] = cellValue0;
  }
  if (values) WriteStepValues(0, frames);
  return deficient;
}

void PeelContext::WriteStepValues(int from, int to) {
  const double* value = reciprocals.data();  // held: the row's stores cannot move it
  for (int r = from; r < to; ++r) {
    const CoverageGrid& g = grids[r];
    const double w = weights[r];
    double* row = &stepValues[static_cast<size_t>(r) * kStepStride];
    for (int cell = 0; cell < kCoverageCells; ++cell) row[cell] = value[g.cells[cell]] * w;
    row[kCoverageCells] = 0;  // no cell: adding +0 leaves a score as it is
  }
}

namespace {
// A sample's entry in its step's row: its cell, or the row's +0 for none.
inline int StepEntry(int32_t cell) { return cell < 0 ? kCoverageCells : cell; }
}  // namespace

// Sums the steps from start to end - 1; a sample outside the grid reads the closing 0 of its row.
double PeelContext::ScoreTrail(const Trail& t) const {
  double score = 0;
  const double* values = stepValues.data() + static_cast<ptrdiff_t>(t.start - first) * kStepStride;
  for (int f = t.start; f < t.end; ++f, values += kStepStride) score += values[StepEntry(t.cells[f - t.start])];
  return score;
}

void PeelContext::ScoreTrails4(const Trail* t, double* scores) const {
  const Trail* const four[4] = {&t[0], &t[1], &t[2], &t[3]};
  ScoreTrails4(four, scores);
}

// Adds four trails side by side over their common length, then finishes the longer ones alone:
// lengths 10, 12, 10 and 15 share 10 steps, leaving 2 and 5. Each trail's terms are still added in
// frame order, which keeps the floating-point sums equal to ScoreTrail's.
void PeelContext::ScoreTrails4(const Trail* const t[4], double* scores) const {
  const double* values[4];
  const int32_t* cells[4];
  int steps[4];
  for (int k = 0; k < 4; ++k) {
    values[k] = stepValues.data() + static_cast<ptrdiff_t>(t[k]->start - first) * kStepStride;
    cells[k] = t[k]->cells.data();
    steps[k] = t[k]->end - t[k]->start;
  }
  const int common = std::min(std::min(steps[0], steps[1]), std::min(steps[2], steps[3]));
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  for (int j = 0; j < common; ++j) {
    const ptrdiff_t row = static_cast<ptrdiff_t>(j) * kStepStride;
    s0 += values[0][row + StepEntry(cells[0][j])];
    s1 += values[1][row + StepEntry(cells[1][j])];
    s2 += values[2][row + StepEntry(cells[2][j])];
    s3 += values[3][row + StepEntry(cells[3][j])];
  }
  scores[0] = s0, scores[1] = s1, scores[2] = s2, scores[3] = s3;
  for (int k = 0; k < 4; ++k)
    for (int j = common; j < steps[k]; ++j)
      scores[k] += values[k][static_cast<ptrdiff_t>(j) * kStepStride + StepEntry(cells[k][j])];
}

bool PeelContext::SpansDeficient(const Trail& t) const {
  return deficientBefore[t.end - first] > deficientBefore[t.start - first];
}

// Step values are left stale here until WeighFrames runs again.
void PeelContext::AddCoverage(const Trail& t) {
  for (int f = t.start; f < t.end; ++f) {
    const int cell = t.cells[f - t.start];
    if (cell < 0) continue;
    grids[f - first].cells[cell]++;
    grids[f - first].total++;
  }
}

void RunPeel(QilI* scene, int object) {
  const uint64_t started = MonotonicTicks();
  // The trail scan's lines are written while the trails are chosen.
  DebugLogBehind logBehind;
  PeelContext c;
  c.scene = scene;
  const int partner = scene->GetStereoPartnerObj(ObjRef{object}).row;
  if (partner >= 0) {
    const int type = scene->GetInt(A_SHOT, scene->GetInt(A_OBJ, object, ObjF::Shot), ShotF::StereoType);
    const int left = type == 1 ? object : partner, right = type == 2 ? object : partner;
    // The record counts the trackers of one eye: one per chosen group.
    const int groups = RunStereoPeel(&c, left, right);
    // RunStereoPeel initialises c for the left object, so c.frames is set by now.
    Report(scene, c.frames, groups, started);
    return;
  }
  c.Init(object);
  if (c.frames <= 0) {
    Report(scene, 0, 0, started);
    return;
  }
  c.CountExistingCoverage();
  c.FindTrails();
  ChooseTrails(&c);
  // Trackers are created in order of start, then end; trails equal in both keep their order in
  // chosen.
  std::stable_sort(c.chosen.begin(), c.chosen.end(), [](const Trail& a, const Trail& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  {
    TrackerCacheHold hold(scene);
    std::vector<int> frames, blips;
    for (const Trail& t : c.chosen) frames.push_back(t.start), blips.push_back(t.firstBlip);
    scene->TrackersFromBlips(object, static_cast<int>(frames.size()), frames.data(), blips.data());
  }
  Report(scene, c.frames, static_cast<int>(c.chosen.size()), started);
}
