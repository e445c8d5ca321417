#include "tracker/peelchoose.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"

namespace {

// The best candidate of a range: greater score, or equal score and
// smaller error; equal in both, the earlier in list order.
struct Best {
  int index = -1;
  double score = 0, error = 100;
  int spanning = 0;
  bool Beats(int i, double s, double e) const {
    return s > score || (s == score && e < error) || (index >= 0 && s == score && e == error && i < index);
  }
  void Offer(int i, double s, double e) {
    if (Beats(i, s, e)) index = i, score = s, error = e;
  }
  void Merge(const Best& other) {
    if (other.index >= 0) Offer(other.index, other.score, other.error);
    spanning += other.spanning;
  }
};

// Scores every candidate of the range into scores[i].
Best Evaluate(const PeelContext& c, int first, int count, double* scores) {
  Best best;
  int i = first;
  // Four at a time: each score is its own sum in its own order, but four
  // sums can be under way together instead of one add waiting on the last.
  for (; i + 4 <= first + count; i += 4) {
    c.ScoreTrails4(&c.candidates[i], &scores[i]);
    for (int k = 0; k < 4; ++k) {
      const Trail& t = c.candidates[i + k];
      best.spanning += c.SpansDeficient(t);
      best.Offer(i + k, scores[i + k], t.error);
    }
  }
  for (; i < first + count; ++i) {
    const Trail& t = c.candidates[i];
    best.spanning += c.SpansDeficient(t);
    scores[i] = c.ScoreTrail(t);
    best.Offer(i, scores[i], t.error);
  }
  return best;
}

class PeelEvalTask : public ParallelTask {
public:
  PeelEvalTask(const PeelContext* c, double* scores, int threads) : c(c), scores(scores), slots(threads) {}
  void Run(int first, int count, int threadIndex) override {
    slots[threadIndex].Merge(Evaluate(*c, first, count, scores));
  }
  const PeelContext* c;
  double* scores;
  std::vector<Best> slots;
};

// Below this many trail samples a scoring round is a few tens of
// microseconds: waking the pool for it costs more than it saves, and on a
// busy machine one late worker stalls every round.
constexpr size_t kPoolSamples = 1 << 16;

// Every candidate scored. With threads the ties keep the first in list
// order too, so the choice does not depend on the pool. samples: the
// candidates' samples in all.
Best EvaluateAll(const PeelContext& c, size_t samples, double* scores) {
  const int n = static_cast<int>(c.candidates.size());
  const int threads = ThePool ? ThePool->threads : 0;
  if (threads < 1 || n < 2 || samples < kPoolSamples) return Evaluate(c, 0, n, scores);
  PeelEvalTask task(&c, scores, threads);
  ParallelPool::Run(ThePool, &task, 0, n, std::max(1, (n + 3 * threads - 1) / (3 * threads)));
  Best best;
  for (const Best& slot : task.slots) best.Merge(slot);
  // A NaN error is in no order with the others, so the best of each share
  // need not lead to the best of the list: offer every score in list order.
  if (std::any_of(c.candidates.begin(), c.candidates.end(), [](const Trail& t) { return std::isnan(t.error); })) {
    Best inOrder;
    inOrder.spanning = best.spanning;
    for (int i = 0; i < n; ++i) inOrder.Offer(i, scores[i], c.candidates[i].error);
    return inOrder;
  }
  return best;
}

// The maximum of the step growths over every run of steps, in O(1) a run
// (a table of maxima over runs of 2^level steps). A run is read through
// two fixed offsets into the table, so a candidate's are worked out once.
class GrowthRuns {
public:
  // Made only for the bounded loop: the table grows with the shot's length.
  void Init(int stepCount) {
    steps = stepCount;
    levels = 1;
    while ((1 << levels) <= steps) ++levels;
    table.assign(static_cast<size_t>(levels) * steps + 1, 1.0);
  }
  void Build(const std::vector<double>& growth) {
    std::copy(growth.begin(), growth.begin() + steps, table.begin());
    for (int l = 1; l < levels; ++l) {
      const double* below = &table[static_cast<size_t>(l - 1) * steps];
      double* row = &table[static_cast<size_t>(l) * steps];
      for (int r = 0; r + (1 << l) <= steps; ++r) row[r] = std::max(below[r], below[r + (1 << (l - 1))]);
    }
  }
  // The offsets of steps a to b - 1: both at the last slot, which stays 1,
  // for none.
  void Offsets(int a, int b, int32_t* lo, int32_t* hi) const {
    if (b <= a) {
      *lo = *hi = levels * steps;
      return;
    }
    const int l = 31 - __builtin_clz(static_cast<unsigned>(b - a));
    *lo = l * steps + a, *hi = l * steps + b - (1 << l);
  }
  const double* Table() const { return table.data(); }

private:
  std::vector<double> table;
  int levels = 0, steps = 0;
};

// Each candidate keeps a bound on its score: a round whose rows grew by at
// most g on the candidate's steps grows its score by at most g, since every
// term is at least 0. Only candidates whose bound could beat the best so
// far are scored again (a quarter of them over the benchmark's peel, in
// fours), and the winner is the very one scoring every candidate would
// give: the scores compared are the same sums, and without a NaN error
// greater score, smaller error, earlier in the list is one order whatever
// the order of offering.
//
// The bounds are on the exact sums, with room for the rounding: a sum of
// n terms at least 0 is within n * 2^-53 of its exact value, relatively;
// the products behind the row values and the growth within a few units of
// 2^-53.
constexpr double kSumRoom = 1e-9;      // a trail's sum against the exact one
constexpr double kRoundRoom = 1e-12;   // a round's growth, as computed
constexpr int kMaxBoundedSteps = 1000000;  // keeps n * 2^-53 below kSumRoom
// A round first scores again the kLeads candidates of highest bound, so
// that few of the rest can still beat the best of them.
constexpr int kLeads = 4;

// A candidate not taken, as every round reads it: packed in list order so
// that a round is one pass over contiguous memory.
struct Live {
  double bound;
  int32_t lo, hi;      // its steps' run in the growth table
  int32_t from, to;    // its first and end step, from the shot's first
  int32_t index;       // in the candidate list
  float error;
};

class Chooser {
public:
  explicit Chooser(PeelContext* c) : c(*c) {
    for (const Trail& t : c->candidates) samples += t.cells.size();
    // (The samples' places are numbered in 32 bits.)
    bounded = c->frames <= kMaxBoundedSteps && samples <= static_cast<size_t>(std::numeric_limits<int32_t>::max());
    for (const Trail& t : c->candidates) bounded = bounded && !std::isnan(t.error);
  }

  // The best candidate under the step values of the last WeighFrames.
  // spanning: whether to count the candidates that span a deficient step.
  Best Next(bool countSpanning) {
    const int n = static_cast<int>(c.candidates.size());
    if (!inPlace) return ScoreAll(n);
    if (live.empty()) return Best();
    runs.Build(c.growth);
    const double* table = runs.Table();
    // The bounds grown by the round, and the kLeads highest of them (by
    // position in the live list).
    int leads[kLeads];
    int nLeads = 0;
    double least = -std::numeric_limits<double>::infinity();  // the last lead's, once there are kLeads
    const int m = static_cast<int>(live.size());
    for (int p = 0; p < m; ++p) {
      Live& e = live[p];
      const double g = std::max(table[e.lo], table[e.hi]);
      const double b = g == std::numeric_limits<double>::infinity() ? g : e.bound * g * (1 + kRoundRoom);
      e.bound = b;
      if (!(b > least) && nLeads == kLeads) continue;
      int k = nLeads < kLeads ? nLeads++ : kLeads - 1;
      for (; k > 0 && b > live[leads[k - 1]].bound; --k) leads[k] = leads[k - 1];
      leads[k] = p;
      if (nLeads == kLeads) least = live[leads[kLeads - 1]].bound;
    }
    Best best;
    if (countSpanning) {
      const int32_t* before = c.deficientBefore.data();
      for (const Live& e : live) best.spanning += before[e.to] > before[e.from];
    }
    Rescore(leads, nLeads, &best);
    // Then those that could still beat the leads' best: none whose bound
    // falls short of its score.
    // (First without a branch: whether a bound reaches the best is no
    // pattern a branch can learn.)
    open.resize(static_cast<size_t>(m) + 1);
    const double floor = best.score;
    int reach = 0;
    for (int p = 0; p < m; ++p) open[reach] = p, reach += live[p].bound * (1 + kSumRoom) >= floor;
    int count = 0;
    for (int j = 0; j < reach; ++j) {
      const int p = open[j];
      if (Could(best, p) && std::find(leads, leads + nLeads, p) == leads + nLeads) open[count++] = p;
    }
    Rescore(open.data(), count, &best);
    return best;
  }

  // Moves candidate i to the end of the chosen trails.
  void Take(int i) {
    c.chosen.push_back(std::move(c.candidates[i]));
    samples -= c.chosen.back().cells.size();
    if (!inPlace) {
      c.candidates.erase(c.candidates.begin() + i);
      return;
    }
    // Bounded, the candidates stay in place (list order is index order)
    // and only their entries move.
    live.erase(std::lower_bound(live.begin(), live.end(), i, [](const Live& e, int v) { return e.index < v; }));
  }

  // The candidates not taken, in list order.
  void Finish() {
    if (!inPlace) return;
    size_t kept = 0;
    for (const Live& e : live) {
      if (kept != static_cast<size_t>(e.index)) c.candidates[kept] = std::move(c.candidates[e.index]);
      ++kept;
    }
    c.candidates.resize(kept);
  }

private:
  Best ScoreAll(int n) {
    scores.resize(static_cast<size_t>(n));
    Best best = EvaluateAll(c, samples, scores.data());
    if (bounded) {
      inPlace = true;
      runs.Init(std::max(0, c.frames));
      live.resize(static_cast<size_t>(n));
      entryAt.resize(static_cast<size_t>(n) + 1);
      entries.clear();
      for (int i = 0; i < n; ++i) {
        const Trail& t = c.candidates[i];
        Live& e = live[i];
        e.bound = scores[i] * (1 + kSumRoom);
        runs.Offsets(t.start - c.first, t.end - c.first, &e.lo, &e.hi);
        e.from = t.start - c.first, e.to = t.end - c.first;
        e.index = i, e.error = t.error;
        // Each sample's place in the step values, worked out once.
        entryAt[i] = static_cast<int32_t>(entries.size());
        for (int f = t.start; f < t.end; ++f) {
          const int32_t cell = t.cells[f - t.start];
          entries.push_back((f - c.first) * PeelContext::kStepStride + (cell < 0 ? kCoverageCells : cell));
        }
      }
      entryAt[n] = static_cast<int32_t>(entries.size());
    }
    return best;
  }
  bool Could(const Best& best, int p) const {
    return best.Beats(live[p].index, live[p].bound * (1 + kSumRoom), live[p].error);
  }
  // ScoreTrail of candidate i, the very same sum.
  double Score(int i) const {
    const double* values = c.stepValues.data();
    double s = 0;
    for (int32_t j = entryAt[i]; j < entryAt[i + 1]; ++j) s += values[entries[j]];
    return s;
  }
  // ScoreTrails4 of candidates i[0..4), the very same sums.
  void Score4(const int* i, double* out) const {
    const double* values = c.stepValues.data();
    const int32_t* at[4];
    int steps[4];
    // (Through data(): with only trails of no steps there are no entries.)
    for (int k = 0; k < 4; ++k) at[k] = entries.data() + entryAt[i[k]], steps[k] = entryAt[i[k] + 1] - entryAt[i[k]];
    const int common = std::min(std::min(steps[0], steps[1]), std::min(steps[2], steps[3]));
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int j = 0; j < common; ++j) {
      s0 += values[at[0][j]];
      s1 += values[at[1][j]];
      s2 += values[at[2][j]];
      s3 += values[at[3][j]];
    }
    out[0] = s0, out[1] = s1, out[2] = s2, out[3] = s3;
    for (int k = 0; k < 4; ++k)
      for (int j = common; j < steps[k]; ++j) out[k] += values[at[k][j]];
  }
  // Scores the candidates at live positions at[0..count) again, four at a time.
  void Rescore(const int* at, int count, Best* best) {
    double four[4];
    int index[4];
    for (int j = 0; j < count; j += 4) {
      const int m = std::min(4, count - j);
      for (int k = 0; k < m; ++k) index[k] = live[at[j + k]].index;
      if (m == 4)
        Score4(index, four);
      else
        for (int k = 0; k < m; ++k) four[k] = Score(index[k]);
      for (int k = 0; k < m; ++k) {
        Live& e = live[at[j + k]];
        e.bound = four[k] * (1 + kSumRoom);
        best->Offer(e.index, four[k], e.error);
      }
    }
  }

  PeelContext& c;
  size_t samples = 0;
  bool bounded = false;
  bool inPlace = false;  // the candidates stay in place, behind live
  std::vector<double> scores;
  std::vector<Live> live;  // bounded: the candidates not taken, in list order
  std::vector<int32_t> entries, entryAt;  // per candidate, from entryAt[i]
  std::vector<int> open;
  GrowthRuns runs;
};

}  // namespace

void ChooseTrails(PeelContext* c) {
  const int M = c->maxTrackerCount, P = std::max(1, M / 10);
  int deficient = M, spanning = 1;
  Chooser chooser(c);
  for (int i = 0; i < M || (deficient != 0 && spanning != 0); ++i) {
    if (i % P == 0) c->RefreshCellValues(i);
    deficient = c->WeighFrames(i);
    if (c->candidates.empty()) break;
    // Only a deficient round reads the count: with none no candidate spans one.
    const Best best = chooser.Next(deficient != 0);
    spanning = best.spanning;
    if (best.index < 0) break;
    chooser.Take(best.index);
    c->AddCoverage(c->chosen.back());
  }
  chooser.Finish();
}
