/*
 * Finds trackers that follow the same feature by checking, frame by frame, whether one tracker's
 * solved point projects close to another's tracked position. Analyse builds the projection table,
 * gathers candidates, scores pairs over the frames and filters them, in that order, since each
 * step needs the one before. Pairs refer to candidates by index, not by tracker row, so they
 * outlast the renumbering in ApplyMerges. That method combines the pairs from the best score down
 * and deletes the absorbed trackers at the end.
 */
#include "tracker/coalesce.h"

#include <algorithm>
#include <tuple>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "core/base/tab.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"

namespace {

int IntOr(QilI* s, int fallback, int a0, int a1, int a2) {
  return s->GetSafeType(a0, a1, a2) == DT_INT ? s->GetInt(a0, a1, a2) : fallback;
}

bool PairLess(const CoalescePair& a, const CoalescePair& b) {
  return std::tie(a.tracked, a.projected) < std::tie(b.tracked, b.projected);
}

// Frames on the pool; each Run accumulates its own list and merges it into
// the state's under the lock once.
class CoalesceTask : public ParallelTask {
public:
  explicit CoalesceTask(CoalesceState* state) : state_(state) {}
  void Run(int first, int count, int) override {
    std::vector<CoalescePair> mine, frame;
    for (int f = first; f < first + count; ++f) {
      frame.clear();
      state_->FramePairs(f, &frame);
      MergePairLists(&frame, &mine);
    }
    // Locked once per Run, after its frames are done; until then the threads only read the shared
    // state.
    std::lock_guard<std::recursive_mutex> hold(state_->lock);
    MergePairLists(&mine, &state_->pairs);
  }

private:
  CoalesceState* state_;
};

struct Projected {
  float x, y;
  int candidate;
};

}  // namespace

void MergePairLists(std::vector<CoalescePair>* fresh, std::vector<CoalescePair>* total) {
  std::sort(fresh->begin(), fresh->end(), PairLess);
  std::vector<CoalescePair> out;
  out.reserve(fresh->size() + total->size());
  auto a = total->begin(), b = fresh->begin();
  while (a != total->end() || b != fresh->end()) {
    if (b == fresh->end() || (a != total->end() && PairLess(*a, *b))) {
      out.push_back(*a++);
    } else if (a == total->end() || PairLess(*b, *a)) {
      if (!out.empty() && !PairLess(out.back(), *b)) out.back().score += b->score;  // repeats in fresh
      else out.push_back(*b);
      ++b;
    } else {
      CoalescePair p = *a++;
      p.score += b->score;
      ++b;
      out.push_back(p);
    }
  }
  total->swap(out);
}

CoalesceState::CoalesceState(QilI* s, int obj) : scene(s), object(obj) {
  camera = s->GetObjCamera(ObjRef{obj}).row;
  const int shot = IntOr(s, 0, A_OBJ, camera, ObjF::Shot);
  start = IntOr(s, 0, A_SHOT, shot, ShotF::Start);
  stop = IntOr(s, start - 1, A_SHOT, shot, ShotF::Stop);
}

void CoalesceState::BuildProjectionTable() { table.Build(scene, ObjRef{object}, ProjectionTable::kCoalesce); }

void CoalesceState::GatherCandidates() {
  candidates.clear();
  QilI* s = scene;
  if (s->GetSafeType(A_OBJ, object, ObjF::Trackers) != DT_LIS) return;
  const int n = s->GetCount(A_OBJ, object, ObjF::Trackers);
  for (int i = 0; i < n; ++i) {
    int t = -1;
    s->Get(DT_INT, &t, 4, A_OBJ, object, ObjF::Trackers, i);
    if (t < 0 || t >= s->TrackerCount() || IntOr(s, 0, A_TRACKER, t, TrkF::SolveState) != 1) continue;
    // Selected-only overrides the other settings. Otherwise a tracker needs incl_superv, a blip
    // source or zero weight.
    const bool eligible = settings.incl_onlysel ? IntOr(s, 0, A_TRACKER, t, TrkF::Selected) != 0
                                                : settings.incl_superv || IntOr(s, -1, A_TRACKER, t, TrkF::BlipSource) >= 0 ||
                                                      IntOr(s, 0, A_TRACKER, t, TrkF::ZeroWeighted) != 0;
    if (!eligible) continue;
    CoalesceNearCandidate c;
    c.row = t;
    c.far = IntOr(s, 0, A_TRACKER, t, TrkF::IsFar) != 0;
    Vector p{0, 0, 0};
    if (s->GetSafeType(A_TRACKER, t, TrkF::SolvedPos) == DT_VECTOR) s->Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
    c.X[0] = p.x, c.X[1] = p.y, c.X[2] = p.z;
    c.first = start;
    while (c.first <= stop && !(s->GetKeyFlags(t, c.first) & kTrkValid)) ++c.first;
    // The position readers report a disabled frame without its valid bit,
    // and a locked tracker's frames as they are.
    for (int f = c.first; f <= stop; ++f)
      if (s->GetPos2D(t, f, nullptr, nullptr, nullptr, true) & kTrkValid) ++c.count, c.last = f;
    // Keeps count above 0, which FilterPairs needs as it divides by it.
    if (c.count > 0) candidates.push_back(c);
  }
}

void CoalesceState::FramePairs(int f, std::vector<CoalescePair>* out) const {
  if (!(table.width > 0)) return;
  // Converts the distance from pixels to projected units: 2 pixels at a width of 2000 give 0.002.
  const double D = settings.coadist * 2 / table.width, D2 = D * D;
  std::vector<Projected> points;
  for (int k = 0; k < static_cast<int>(candidates.size()); ++k) {
    const CoalesceNearCandidate& c = candidates[k];
    double x, y;
    if (c.row >= 0 && table.Project(c.X, f, c.far, &x, &y))
      points.push_back({static_cast<float>(x), static_cast<float>(y * table.invAspect), k});
  }
  bool sorted = false;
  for (int j = 0; j < static_cast<int>(candidates.size()); ++j) {
    double u, v;
    if (candidates[j].row < 0 || !(scene->GetPos2D(candidates[j].row, f, &u, &v) & kTrkValid)) continue;
    if (!sorted) {
      std::sort(points.begin(), points.end(), [](const Projected& a, const Projected& b) { return a.x < b.x; });
      sorted = true;
    }
    // Scaled like the stored y values, so one distance D serves both axes.
    const double vs = v * table.invAspect;
    auto it = std::lower_bound(points.begin(), points.end(), u - D,
                               [](const Projected& p, double x) { return p.x < x; });
    for (; it != points.end() && it->x <= u + D; ++it) {
      if (it->candidate == j || it->y < vs - D || it->y > vs + D) continue;
      const double G = (u - it->x) * (u - it->x) + (vs - it->y) * (vs - it->y);
      // A direct hit scores 1 and the score falls with the squared distance: with sharp 1, half of
      // D gives 0.75 and the full D gives 0.
      if (G <= D2) out->push_back({1 - settings.sharp * G / D2, j, it->candidate});
    }
  }
}

void CoalesceState::FindPairs() {
  pairs.clear();
  const int frames = stop - start + 1;
  if (frames <= 0 || candidates.empty()) return;
  const int threads = ThePool ? ThePool->threads : 0;
  CoalesceTask task(this);
  if (threads > 1) {
    // Rounded up to about four portions per thread: 100 frames on 8 threads give 131 / 32 = 4
    // frames each.
    const int quantum = (frames + 4 * threads - 1) / (4 * threads);
    ParallelPool::Run(ThePool, &task, start, frames, quantum);
  } else {
    ParallelPool::Run(nullptr, &task, start, frames, frames);
  }
}

void CoalesceState::FilterPairs() {
  std::vector<CoalescePair> kept;
  for (const CoalescePair& p : pairs) {
    const CoalesceNearCandidate &j = candidates[p.tracked], &k = candidates[p.projected];
    // Averages over the tracked member's valid frames: a score of 40 over 50 frames is 0.8.
    if (p.score / j.count < settings.thres) continue;
    // Frames 1 to 20 and 21 to 40 pass, as 20 < 21; sharing just frame 20 already drops the pair.
    if (settings.nonoverlap_only && !(std::min(j.last, k.last) < std::max(j.first, k.first))) continue;
    kept.push_back(p);
  }
  // Ordered by total score, not the average, so longer matches are merged first.
  std::stable_sort(kept.begin(), kept.end(), [](const CoalescePair& a, const CoalescePair& b) { return a.score > b.score; });
  pairs.swap(kept);
}

void CoalesceState::Analyse() {
  BuildProjectionTable();
  GatherCandidates();
  FindPairs();
  FilterPairs();
  examined = true;
}

// Repeats the choices of ApplyMerges without touching the scene, for freshly gathered candidates.
// With pairs (1,2), (2,3) and (1,3), 1 absorbs 2, the second pair is skipped because 2 is gone,
// and 1 absorbs 3, giving 2.
int CoalesceState::CountEliminated() const {
  std::vector<char> flagged(candidates.size(), 0);
  int n = 0;
  for (const CoalescePair& p : pairs)
    if (!flagged[p.tracked] && !flagged[p.projected]) flagged[p.projected] = 1, ++n;
  return n;
}

int CoalesceState::ApplyMerges() {
  std::vector<int> absorbed;
  for (const CoalescePair& p : pairs) {
    const int j = candidates[p.tracked].row, k = candidates[p.projected].row;
    if (j < 0 || k < 0) continue;
    scene->CombineTrackers(k, j);
    absorbed.push_back(k);
    // Marks the candidate as gone, so later pairs naming it are skipped and its row is absorbed
    // only once.
    candidates[p.projected].row = -1;
  }
  // Only the absorbed trackers go: selected trackers elsewhere stay.
  scene->DeselectAll();
  std::sort(absorbed.begin(), absorbed.end());
  if (!absorbed.empty()) {
    Tab<int> rows;
    for (int t : absorbed) rows.Append(t);
    DeleteTrackers(scene, &rows);
  }
  // Moves the remaining rows to their numbers after the deletion: with 4 and 9 absorbed, row 12
  // becomes 10. The search needs `absorbed` sorted.
  for (CoalesceNearCandidate& c : candidates)
    if (c.row >= 0) c.row -= static_cast<int>(std::lower_bound(absorbed.begin(), absorbed.end(), c.row) - absorbed.begin());
  return static_cast<int>(absorbed.size());
}

// Clears the selection of this object's trackers only, then selects both members of each pair,
// passing over candidates already absorbed.
void CoalesceState::SelectPairs() {
  if (scene->GetSafeType(A_OBJ, object, ObjF::Trackers) == DT_LIS) {
    const int n = scene->GetCount(A_OBJ, object, ObjF::Trackers);
    for (int i = 0; i < n; ++i) {
      int t = -1;
      scene->Get(DT_INT, &t, 4, A_OBJ, object, ObjF::Trackers, i);
      if (t >= 0 && t < scene->TrackerCount()) scene->SetSelected(t, 0);
    }
  }
  for (const CoalescePair& p : pairs)
    for (int c : {p.tracked, p.projected})
      if (candidates[c].row >= 0) scene->SetSelected(candidates[c].row, 1);
}
