/*
 * Peels both eyes of a stereo pair together, so that each chosen group of trails becomes one
 * tracker per eye. Trails are matched by walking the frames and following each blip's partner in
 * the other eye; the matched pairs are merged into groups, longest match first. Select then picks
 * groups by the coverage they add in both eyes, and CreateTrackers builds, names and links the
 * results. The steps depend on each other and must run in the order of RunStereoPeel.
 */
#include "tracker/megastereo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "core/base/str.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/blipaxs.h"
#include "tracker/megapeel.h"

namespace {

struct Member {
  int trail, start, end;
};
// Ends are inclusive: 0 to 10 and 10 to 20 overlap, 0 to 9 and 10 to 20 do not.
bool Overlap(const Member& a, const Member& b) { return a.end >= b.start && b.end >= a.start; }

struct StereoGroup {
  std::vector<Member> members[2];  // left, right; sorted by start, not overlapping
  int total = 0;
  double error = 0;
  bool dissolved = false;
  bool Fits(int eye, const Member& m) const {
    for (const Member& x : members[eye])
      if (Overlap(x, m)) return false;
    return true;
  }
  // Does not test for overlap itself, so Fits must have passed first.
  void Add(int eye, const Member& m) {
    auto& list = members[eye];
    list.insert(std::upper_bound(list.begin(), list.end(), m, [](const Member& a, const Member& b) { return a.start < b.start; }), m);
  }
};

// Walks one eye's trails frame by frame. Trails from firstActive to nextStart - 1 are those that
// may cover the frame; some may have ended behind a longer one, hence the test in Active. current
// holds each trail's blip at the frame, or -1 for none.
struct StereoSide {
  QilI* scene = nullptr;
  PeelContext* ctx = nullptr;
  int shot = -1;
  std::vector<std::vector<std::pair<int, int>>> matches;  // per trail: (other trail, frames)
  std::vector<int> current, totals, group;
  int firstActive = 0, nextStart = 0;
  std::vector<int> blipMap;
  int distinct = 0;

  std::vector<Trail>& Trails() { return ctx->candidates; }
  void Init(PeelContext* c) {
    ctx = c;
    scene = c->scene;
    shot = c->shot;
    // nextStart relies on this order by start. Trails are known by index from here on, so
    // candidates must not be reordered later.
    std::stable_sort(c->candidates.begin(), c->candidates.end(), [](const Trail& a, const Trail& b) {
      return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    const size_t n = c->candidates.size();
    matches.assign(n, {});
    current.assign(n, -1);
    totals.assign(n, 0);
    group.assign(n, -1);
    blipMap.reserve(20000);
  }
  bool Active(int t, int f) { return Trails()[t].start <= f && f <= Trails()[t].end; }
  void Advance(int f) {
    const int n = static_cast<int>(Trails().size());
    while (firstActive < n && Trails()[firstActive].end < f) ++firstActive;
    while (nextStart < n && Trails()[nextStart].start <= f) {
      // A trail whose start frame was passed over as skipped keeps -1 and finds no matches.
      if (Trails()[nextStart].start == f) current[nextStart] = Trails()[nextStart].firstBlip;
      ++nextStart;
    }
  }
  // The reverse of current: for each blip of the frame, the trail that is on it, or -1. The other
  // eye looks up its partners here.
  void MapFrame(int f) {
    const int n = BlipCount(scene, shot, f);
    if (static_cast<int>(blipMap.capacity()) < n) blipMap.reserve(n + n / 2);
    blipMap.assign(n, -1);
    for (int t = firstActive; t < nextStart; ++t)
      if (Active(t, f) && current[t] >= 0 && current[t] < n) blipMap[current[t]] = t;
  }
  void CountFrameMatches(int f, const StereoSide& other) {
    if (scene->GetSafeType(A_SHOT, shot, ShotF::Table74, f) != DT_INTARRAY) return;
    const int len = scene->GetLen(A_SHOT, shot, ShotF::Table74, f);
    if (len < 4) return;
    std::vector<int32_t> partners(len / 4);
    scene->Get(DT_INTARRAY, partners.data(), 4 * static_cast<int>(partners.size()), A_SHOT, shot, ShotF::Table74, f);
    for (int t = firstActive; t < nextStart; ++t) {
      if (!Active(t, f) || current[t] < 0 || current[t] >= static_cast<int>(partners.size())) continue;
      const int p = partners[current[t]];
      if (p < 0 || p >= static_cast<int>(other.blipMap.size()) || other.blipMap[p] < 0) continue;
      const int o = other.blipMap[p];
      auto it = std::find_if(matches[t].begin(), matches[t].end(), [o](const auto& e) { return e.first == o; });
      if (it == matches[t].end()) {
        matches[t].push_back({o, 1});
        ++distinct;
      } else {
        ++it->second;
      }
      ++totals[t];
    }
  }
  void Step(int f) {
    for (int t = firstActive; t < nextStart; ++t)
      if (Active(t, f) && current[t] >= 0) current[t] = ReadBlip(scene, shot, f, current[t]).following;
  }
  bool Done() const {
    const int n = static_cast<int>(matches.size());
    return firstActive >= n && nextStart >= n;
  }
};

struct Pair {
  int left, frames, right;
};

struct Best {
  int index = -1;
  double score = 0, error = 100;
  int deficient = 0;
  // A higher score wins, then a lower error, then a lower index. The index rule makes the result
  // independent of how the pool splits the groups among threads.
  void Offer(int i, double s, double e) {
    if (s > score || (s == score && e < error) || (index >= 0 && s == score && e == error && i < index))
      index = i, score = s, error = e;
  }
  void Merge(const Best& o) {
    if (o.index >= 0) Offer(o.index, o.score, o.error);
    deficient += o.deficient;
  }
};

class StereoPeel {
public:
  StereoPeel(PeelContext* l, PeelContext* r) {
    ctx[0] = l;
    ctx[1] = r;
    side[0].Init(l);
    side[1].Init(r);
    first = l->first;
    last = l->last;
    maxCount = l->maxTrackerCount;
  }

  // Both sides must be mapped before either is counted, since each reads the other's map, and Step
  // comes last because it moves current on to the next blip. An eye that is not skipped advances
  // and steps even when the other is skipped, or its blips would lag behind the frame.
  void CountMatches() {
    for (int f = first; f <= last; ++f) {
      bool skipped[2];
      for (int e = 0; e < 2; ++e) {
        skipped[e] = side[e].scene->IsShotFrameSkipped(side[e].shot, f);
        if (!skipped[e]) side[e].Advance(f);
      }
      if (!skipped[0] && !skipped[1]) {
        side[0].MapFrame(f);
        side[1].MapFrame(f);
        side[0].CountFrameMatches(f, side[1]);
        side[1].CountFrameMatches(f, side[0]);
      }
      for (int e = 0; e < 2; ++e)
        if (!skipped[e]) side[e].Step(f);
      if (side[0].Done() && side[1].Done()) break;
    }
  }

  // Matches are taken from both directions, so one pair can appear twice, with different counts if
  // the two tables disagree.
  void CollectPairs() {
    for (int l = 0; l < static_cast<int>(side[0].matches.size()); ++l)
      for (const auto& m : side[0].matches[l]) pairs.push_back({l, m.second, m.first});
    for (int r = 0; r < static_cast<int>(side[1].matches.size()); ++r)
      for (const auto& m : side[1].matches[r]) pairs.push_back({m.first, m.second, r});
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.frames > b.frames; });
  }

  Member MemberOf(int eye, int t) {
    const Trail& tr = side[eye].Trails()[t];
    return {t, tr.start, tr.end};
  }

  // Example: L1 with R1 over 40 frames opens a group; L1 with R2 over 25 then adds R2 unless it
  // overlaps R1. If it does, the pair is dropped and R2 stays free for a later one. A pair already
  // within one group changes nothing.
  void GroupPairs() {
    for (const Pair& p : pairs) {
      const int gl = side[0].group[p.left], gr = side[1].group[p.right];
      const Member ml = MemberOf(0, p.left), mr = MemberOf(1, p.right);
      if (gl < 0 && gr < 0) {
        StereoGroup g;
        g.members[0].push_back(ml);
        g.members[1].push_back(mr);
        g.total = p.frames;
        side[0].group[p.left] = side[1].group[p.right] = static_cast<int>(groups.size());
        groups.push_back(std::move(g));
      } else if (gl >= 0 && gr < 0) {
        if (!groups[gl].Fits(1, mr)) continue;
        groups[gl].Add(1, mr);
        groups[gl].total += p.frames;
        side[1].group[p.right] = gl;
      } else if (gr >= 0 && gl < 0) {
        if (!groups[gr].Fits(0, ml)) continue;
        groups[gr].Add(0, ml);
        groups[gr].total += p.frames;
        side[0].group[p.left] = gr;
      } else if (gl != gr) {
        // The groups merge only if every member of b fits into a; a clash leaves both as they
        // were. b is emptied but kept in place, so the group indexes held by the trails stay valid
        // during the loop.
        StereoGroup& a = groups[gl];
        StereoGroup& b = groups[gr];
        bool clash = false;
        for (int e = 0; e < 2 && !clash; ++e)
          for (const Member& m : b.members[e]) clash = clash || !a.Fits(e, m);
        if (clash) continue;
        for (int e = 0; e < 2; ++e)
          for (const Member& m : b.members[e]) {
            a.Add(e, m);
            side[e].group[m.trail] = gl;
          }
        a.total += p.frames;
        b.members[0].clear();
        b.members[1].clear();
        b.dissolved = true;
      }
    }
    // Erasing shifts the groups, so the sides' group indexes must not be used after this.
    groups.erase(std::remove_if(groups.begin(), groups.end(), [](const StereoGroup& g) { return g.dissolved; }),
                 groups.end());
  }

  // Root mean square of the trails' errors, weighted by samples: 0.1 over 30 samples and 0.2 over
  // 10 give sqrt(0.7 / 40) = 0.13.
  void GroupErrors() {
    for (StereoGroup& g : groups) {
      double sum = 0, samples = 0;
      for (int e = 0; e < 2; ++e)
        for (const Member& m : g.members[e]) {
          const Trail& t = side[e].Trails()[m.trail];
          sum += double(t.error) * t.error * t.cells.size();
          samples += t.cells.size();
        }
      g.error = samples != 0 ? std::sqrt(sum / samples) : 0;
    }
  }

  // Each eye scores its members against its own coverage, and the sum is the group's score. The
  // deficient count is of groups that reach a deficient step in at least one eye.
  Best Evaluate(int from, int count) const {
    Best best;
    for (int i = from; i < from + count; ++i) {
      const StereoGroup& g = groups[i];
      double score = 0;
      bool deficient = false;
      for (int e = 0; e < 2; ++e)
        for (const Member& m : g.members[e]) {
          const Trail& t = side[e].ctx->candidates[m.trail];
          score += side[e].ctx->ScoreTrail(t);
          deficient = deficient || side[e].ctx->SpansDeficient(t);
        }
      best.deficient += deficient;
      best.Offer(i, score, g.error);
    }
    return best;
  }

  // Each thread index merges into its own slot, so the slots need no lock; the peel itself is only
  // read.
  class EvalTask : public ParallelTask {
  public:
    EvalTask(const StereoPeel* peel, int threads) : peel(peel), slots(threads) {}
    void Run(int from, int count, int threadIndex) override { slots[threadIndex].Merge(peel->Evaluate(from, count)); }
    const StereoPeel* peel;
    std::vector<Best> slots;
  };

  Best EvaluateAll() const {
    const int n = static_cast<int>(groups.size());
    const int threads = ThePool ? ThePool->threads : 0;
    if (threads < 1 || n < 2) return Evaluate(0, n);
    EvalTask task(this, threads);
    // The chunk is n / (3 * threads) rounded up: 100 groups on 8 threads go in chunks of 5.
    ParallelPool::Run(ThePool, &task, 0, n, std::max(1, (n + 3 * threads - 1) / (3 * threads)));
    Best best;
    for (const Best& s : task.slots) best.Merge(s);
    return best;
  }

  // Takes the best group per round until maxCount are chosen, then goes on only while steps are
  // deficient and some group spans one. Each round weighs first, because scoring reads the step
  // values, and adds coverage last for the next round to see. With maxCount 200 the empty-cell
  // value is refreshed every 20 rounds.
  void Select() {
    const int M = maxCount, P = std::max(1, M / 10);
    int deficient = M, spanning = 1;
    for (int i = 0; i < M || (deficient != 0 && spanning != 0); ++i) {
      if (i % P == 0) ctx[0]->RefreshCellValues(i), ctx[1]->RefreshCellValues(i);
      deficient = ctx[1]->WeighFrames(i) + ctx[0]->WeighFrames(i);
      if (groups.empty()) break;
      const Best best = EvaluateAll();
      spanning = best.deficient;
      if (best.index < 0) break;
      chosen.push_back(std::move(groups[best.index]));
      groups.erase(groups.begin() + best.index);
      for (int e = 0; e < 2; ++e)
        for (const Member& m : chosen.back().members[e]) ctx[e]->AddCoverage(side[e].Trails()[m.trail]);
    }
  }

  // The first member by TrackerFromBlips; further members follow it.
  int MakeTracker(int object, int eye, const std::vector<Member>& members) {
    QilI* scene = side[eye].scene;
    const int shot = side[eye].shot;
    const std::vector<Trail>& trails = side[eye].Trails();
    const int t = scene->TrackerFromBlips(object, members[0].start, trails[members[0].trail].firstBlip);
    if (t < 0 || members.size() < 2) return t;
    scene->SetInt(0, A_TRACKER, t, TrkF::IsDone);
    int64_t uid = -1;
    scene->Get(DT_LONG, &uid, sizeof uid, A_TRACKER, t, TrkF::UniqueId);
    const int lace = scene->GetInt(A_SHOT, shot, ShotF::Interlace);
    // Interlace values 1 and 2 double the limit: a count of 100 gives 200.
    const int limit = scene->GetInt(A_SHOT, shot, ShotF::FrameCount) * ((lace == 1 || lace == 2) ? 2 : 1);
    for (size_t k = 1; k < members.size(); ++k) {
      int f = members[k].start, cur = trails[members[k].trail].firstBlip;
      scene->SetEnable(t, f, true);
      for (; cur >= 0 && f < limit; ++f) {
        // No blip is read for a skipped frame, so cur waits for the next frame that is not
        // skipped.
        if (scene->IsShotFrameSkipped(shot, f)) {
          scene->SetPos2D(t, f, 1, 0, 0, false, 0);
          continue;
        }
        Blip b = ReadBlip(scene, shot, f, cur);
        b.trk = uid;
        scene->Set(DT_BLIP, &b, sizeof b, A_BLIP, shot, f, cur);
        scene->SetKey(t, f, b.u, b.v, false);
        scene->SetPos2D(t, f, 15, b.u, b.v, false, 0);
        cur = b.following;
      }
      // f is now the frame after the member's last blip, so the tracker is off from there until
      // the next member enables it.
      scene->SetEnable(t, f, false);
    }
    scene->SetInt(1, A_TRACKER, t, TrkF::IsDone);
    return t;
  }

  // New numbers continue after the highest one in use, and both eyes share them: with 41 found,
  // the first pair is Tracker42L and Tracker42R.
  void CreateTrackers(int leftObject, int rightObject) {
    QilI* scene = side[0].scene;
    int64_t highest = 0;
    for (int t = 0, n = scene->TrackerCount(); t < n; ++t) {
      Str name;
      if (scene->GetSafeType(A_TRACKER, t, TrkF::Name) != DT_STR) continue;
      scene->GetString(&name, A_TRACKER, t, TrkF::Name);
      int number;
      if (ReadTrackerNumber(name.Text(), &number)) highest = std::max<int64_t>(highest, number);
    }
    // Clearing the bit of value 2 makes 1 and 3 alike: the left tracker is then the holder, for 0
    // and 2 the right.
    const int dominance = scene->GetInt(A_SHOT, side[0].shot, ShotF::Dominance) & ~2;
    for (size_t j = 0; j < chosen.size(); ++j) {
      const int l = MakeTracker(leftObject, 0, chosen[j].members[0]);
      const int r = MakeTracker(rightObject, 1, chosen[j].members[1]);
      // A pair that fails in either eye leaves its number unused, as numbers follow j.
      if (l < 0 || r < 0) continue;
      char text[40];
      const long long number = highest + static_cast<long long>(j) + 1;
      std::snprintf(text, sizeof text, "Tracker%lldL", number);
      scene->SetName(l, text);
      std::snprintf(text, sizeof text, "Tracker%lldR", number);
      scene->SetName(r, text);
      const int holder = dominance == 1 ? l : r, other = dominance == 1 ? r : l;
      scene->SetInt(other, A_TRACKER, holder, TrkF::Opposite);
      const int locks = scene->GetInt(A_TRACKER, holder, TrkF::AxisLocks);
      // The low four bits become 7, bit 0x10 is set and the rest stay: 0x2F turns into 0x37.
      scene->SetInt((locks & ~0xF) | 7 | 0x10, A_TRACKER, holder, TrkF::AxisLocks);
    }
  }

  PeelContext* ctx[2];
  StereoSide side[2];
  int first = 0, last = -1, maxCount = 0;
  std::vector<Pair> pairs;
  std::vector<StereoGroup> groups, chosen;
};

}  // namespace

// Text after the digits is ignored, so Tracker12L gives 12. On failure number is left untouched.
bool ReadTrackerNumber(const char* name, int* number) {
  if (!name || std::strncmp(name, "Tracker", 7) != 0) return false;
  const char* digits = name + 7;
  // strtoll would also accept blanks or a sign here, so a digit is required first.
  if (!(*digits >= '0' && *digits <= '9')) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(digits, &end, 10);
  if (errno == ERANGE || v > INT_MAX) return false;
  *number = static_cast<int>(v);
  return true;
}

// The left context belongs to the caller, who can read it afterwards; the right one is made here
// and must outlive peel, which keeps plain pointers to both. Frame range and maximum count come
// from the left.
int RunStereoPeel(PeelContext* left, int leftObject, int rightObject) {
  left->Init(leftObject);
  left->CountExistingCoverage();
  left->FindTrails();
  auto right = std::make_unique<PeelContext>();
  right->scene = left->scene;
  right->Init(rightObject);
  right->CountExistingCoverage();
  right->FindTrails();
  StereoPeel peel(left, right.get());
  peel.CountMatches();
  peel.CollectPairs();
  peel.GroupPairs();
  peel.GroupErrors();
  peel.Select();
  peel.CreateTrackers(leftObject, rightObject);
  return static_cast<int>(peel.chosen.size());
}
