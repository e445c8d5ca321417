/*
 * Gathers the active object's solved, non-far trackers as candidates, finds the nearest partner of
 * each and then merges greedily, closest pair first. After a merge only the candidates it affects
 * are searched again, through the same FindCoalescePartners. Absorbed trackers stay in the scene
 * until the loop is over, so the rows held by the candidates remain right throughout. Only then
 * are they deleted, and the survivors' rows are converted with RowAfter.
 */
#include "tracker/coaclose.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "core/base/tab.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"

namespace {

int IntOr(QilI* s, int fallback, int t, int field) {
  return s->GetSafeType(A_TRACKER, t, field) == DT_INT ? s->GetInt(A_TRACKER, t, field) : fallback;
}

void SolvedPos(QilI* s, int t, double out[3]) {
  Vector p{0, 0, 0};
  if (s->GetSafeType(A_TRACKER, t, TrkF::SolvedPos) == DT_VECTOR)
    s->Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
  out[0] = p.x, out[1] = p.y, out[2] = p.z;
}

// Groups are bit masks: 1 and 2 share no bit, so a black spot never joins a white one, while 3
// matches both.
bool Compatible(const CoalesceCandidate& a, const CoalesceCandidate& b) {
  return a.colour == b.colour && (a.group & b.group) != 0;
}

double Dist2(const CoalesceCandidate& a, const CoalesceCandidate& b) {
  double d2 = 0;
  for (int i = 0; i < 3; ++i) d2 += (a.pos[i] - b.pos[i]) * (a.pos[i] - b.pos[i]);
  return d2;
}

// Each Run computes the partners of its own work-list entries into `found_`;
// they are stored after the pass, so no thread reads what another writes.
class CoaBuddyTask : public ParallelTask {
public:
  CoaBuddyTask(const std::vector<CoalesceCandidate>& c, const std::vector<int>& work)
      : c_(c), work_(work), found_(work.size(), {-1, 1e20}) {}
  void Run(int first, int count, int) override {
    for (int k = first; k < first + count; ++k) {
      const int i = work_[k];
      // A negative partner is final. Candidates only drop out and compatibility is symmetric, so
      // one that found nobody will not find anybody later and is not missed by others.
      if (c_[i].partner < 0) {
        found_[k] = {c_[i].partner, c_[i].dist2};
        continue;
      }
      int best = -1;
      double bestD2 = 1e20;
      for (int j = 0; j < static_cast<int>(c_.size()); ++j) {
        if (j == i || c_[j].partner < 0 || !Compatible(c_[i], c_[j])) continue;
        const double d2 = Dist2(c_[i], c_[j]);
        if (best < 0 || d2 < bestD2) best = j, bestD2 = d2;
      }
      found_[k] = {best, best < 0 ? 1e20 : bestD2};
    }
  }
  void Store(std::vector<CoalesceCandidate>* c) const {
    for (size_t k = 0; k < work_.size(); ++k) {
      (*c)[work_[k]].partner = found_[k].first;
      (*c)[work_[k]].dist2 = found_[k].second;
    }
  }

private:
  const std::vector<CoalesceCandidate>& c_;
  const std::vector<int>& work_;
  std::vector<std::pair<int, double>> found_;
};

// The row a tracker has once the sorted rows `deleted` are gone; -1 for a
// deleted one.
int RowAfter(int row, const std::vector<int>& deleted) {
  // With rows 3 and 7 deleted, row 5 becomes 4, row 9 becomes 7 and row 7 gives -1.
  auto it = std::lower_bound(deleted.begin(), deleted.end(), row);
  if (it != deleted.end() && *it == row) return -1;
  return row - static_cast<int>(it - deleted.begin());
}

}  // namespace

void FindCoalescePartners(std::vector<CoalesceCandidate>* candidates, const std::vector<int>& work) {
  CoaBuddyTask task(*candidates, work);
  const int n = static_cast<int>(work.size());
  ParallelPool::Run(n > 1 ? ThePool : nullptr, &task, 0, n, 1);
  task.Store(candidates);
}

// Both modes carry out the merges in the scene; `real` changes only the wording of the result, so
// undoing a trial is left to the caller.
int CoalesceClosestTool::CoalesceClosest(bool real) {
  const auto started = std::chrono::steady_clock::now();
  QilI* s = scene;
  const int object = s->activeObject.row;
  const int colourField = s->useAlternateColors ? TrkF::AltColor : TrkF::Color;
  std::vector<CoalesceCandidate> c;
  if (s->GetSafeType(A_OBJ, object, ObjF::Trackers) == DT_LIS) {
    const int n = s->GetCount(A_OBJ, object, ObjF::Trackers);
    for (int i = 0; i < n; ++i) {
      int t = -1;
      s->Get(DT_INT, &t, 4, A_OBJ, object, ObjF::Trackers, i);
      if (t < 0 || t >= s->TrackerCount()) continue;
      const int kind = IntOr(s, 0, t, TrkF::Kind);
      if (kind == 4 || IntOr(s, 0, t, TrkF::SolveState) == 0 || IntOr(s, 0, t, TrkF::IsFar) != 0) continue;
      CoalesceCandidate k;
      k.tracker = t;
      // Its own number is a placeholder: any value from 0 up marks the candidate as live for the
      // first search.
      k.partner = static_cast<int>(c.size());
      k.group = kind == 1 ? 1 : kind == 2 ? 2 : 3;
      k.colour = igncolor ? 0 : IntOr(s, 0, t, colourField);
      SolvedPos(s, t, k.pos);
      c.push_back(k);
    }
  }

  int merges = 0;
  std::vector<int> absorbed, survivors, madeZero;
  if (c.size() >= 2 && maxmerge >= 1) {
    std::vector<int> work(c.size());
    for (size_t i = 0; i < c.size(); ++i) work[i] = static_cast<int>(i);
    FindCoalescePartners(&c, work);
    int remaining = static_cast<int>(c.size());
    const double max2 = maxdist * maxdist;
    while (merges < maxmerge && remaining >= 2) {
      int ci = -1;
      for (int i = 0; i < static_cast<int>(c.size()); ++i)
        if (c[i].partner >= 0 && (ci < 0 || c[i].dist2 < c[ci].dist2)) ci = i;
      if (ci < 0 || c[ci].dist2 > max2) break;
      const int bi = c[ci].partner;
      const int dest = c[ci].tracker, source = c[bi].tracker;
      s->CombineTrackers(source, dest);
      // The survivor is made zero-weighted before UpdateZWT, and its position is read again
      // afterwards because later distances depend on it. madeZero remembers which trackers need
      // the flag cleared at the end.
      if (IntOr(s, 0, dest, TrkF::ZeroWeighted) == 0) {
        s->SetInt(1, A_TRACKER, dest, TrkF::ZeroWeighted);
        madeZero.push_back(dest);
      }
      s->UpdateZWT(dest);
      SolvedPos(s, dest, c[ci].pos);
      survivors.push_back(dest);
      absorbed.push_back(source);
      c[bi].partner = -2;
      --remaining;
      // Only the moved survivor and those that pointed at either half of the pair are searched
      // again. Another candidate may now be nearer to the survivor than its stored partner, but
      // the survivor's own entry holds a distance at least as short, so the closest pair is still
      // found.
      work.assign(1, ci);
      for (int i = 0; i < static_cast<int>(c.size()); ++i)
        if (i != ci && (c[i].partner == ci || c[i].partner == bi)) work.push_back(i);
      FindCoalescePartners(&c, work);
      ++merges;
    }
  }

  if (!absorbed.empty()) {
    // Only the absorbed trackers go: selected trackers of other objects stay.
    s->DeselectAll();
    std::vector<int> deleted(absorbed);
    std::sort(deleted.begin(), deleted.end());
    deleted.erase(std::unique(deleted.begin(), deleted.end()), deleted.end());
    Tab<int> rows;
    for (int t : deleted) rows.Append(t);
    DeleteTrackers(s, &rows);
    // A survivor may have been absorbed by a later merge; RowAfter gives -1 for it and it is
    // skipped.
    for (int t : survivors)
      if (int r = RowAfter(t, deleted); r >= 0) s->SetSelected(r, 1);
    for (int t : madeZero)
      if (int r = RowAfter(t, deleted); r >= 0) s->SetInt(0, A_TRACKER, r, TrkF::ZeroWeighted);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.Printf("%s %d trackers (%.3lf sec)", real ? "Merged away" : "Would merge away", merges, seconds);
  return merges;
}
