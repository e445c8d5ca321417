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
// (a table of maxima over runs of 2^level steps).
class GrowthRuns {
public:
  void Build(const std::vector<double>& growth) {
    const int n = static_cast<int>(growth.size());
    levels = 1;
    while ((1 << levels) <= n) ++levels;
    table.resize(static_cast<size_t>(levels) * n);
    std::copy(growth.begin(), growth.end(), table.begin());
    for (int l = 1; l < levels; ++l) {
      const double* below = &table[static_cast<size_t>(l - 1) * n];
      double* row = &table[static_cast<size_t>(l) * n];
      for (int r = 0; r + (1 << l) <= n; ++r) row[r] = std::max(below[r], below[r + (1 << (l - 1))]);
    }
    steps = n;
  }
  // Steps a to b - 1; 1 for none.
  double Max(int a, int b) const {
    if (b <= a) return 1;
    const int l = 31 - __builtin_clz(static_cast<unsigned>(b - a));
    const double* row = &table[static_cast<size_t>(l) * steps];
    return std::max(row[a], row[b - (1 << l)]);
  }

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

class Chooser {
public:
  explicit Chooser(PeelContext* c) : c(*c) {
    for (const Trail& t : c->candidates) samples += t.cells.size();
    bounded = c->frames <= kMaxBoundedSteps;
    for (const Trail& t : c->candidates) bounded = bounded && !std::isnan(t.error);
  }

  // The best candidate under the step values of the last WeighFrames.
  // spanning: whether to count the candidates that span a deficient step.
  Best Next(bool countSpanning) {
    const int n = static_cast<int>(c.candidates.size());
    if (!bounded || bounds.empty()) return ScoreAll(n);
    runs.Build(c.growth);
    // The bounds grown by the round, and the kLeads highest of them.
    int leads[kLeads];
    int nLeads = 0;
    for (int i : live) {
      const Trail& t = c.candidates[i];
      const double g = runs.Max(t.start - c.first, t.end - c.first);
      double& b = bounds[i];
      b = g == std::numeric_limits<double>::infinity() ? g : b * g * (1 + kRoundRoom);
      if (nLeads == kLeads && !(b > bounds[leads[kLeads - 1]])) continue;
      int k = nLeads < kLeads ? nLeads++ : kLeads - 1;
      for (; k > 0 && b > bounds[leads[k - 1]]; --k) leads[k] = leads[k - 1];
      leads[k] = i;
    }
    Best best;
    if (countSpanning)
      for (int i : live) best.spanning += c.SpansDeficient(c.candidates[i]);
    Rescore(leads, nLeads, &best);
    // Then those that could still beat the leads' best.
    open.clear();
    for (int i : live)
      if (Could(best, i) && std::find(leads, leads + nLeads, i) == leads + nLeads) open.push_back(i);
    Rescore(open.data(), static_cast<int>(open.size()), &best);
    return best;
  }

  // Moves candidate i to the end of the chosen trails.
  void Take(int i) {
    c.chosen.push_back(std::move(c.candidates[i]));
    samples -= c.chosen.back().cells.size();
    if (bounds.empty()) {
      c.candidates.erase(c.candidates.begin() + i);
      return;
    }
    // Bounded, the candidates stay in place (list order is index order)
    // and only their numbers move.
    live.erase(std::lower_bound(live.begin(), live.end(), i));
  }

  // The candidates not taken, in list order.
  void Finish() {
    if (bounds.empty()) return;
    size_t kept = 0;
    for (int i : live) {
      if (kept != static_cast<size_t>(i)) c.candidates[kept] = std::move(c.candidates[i]);
      ++kept;
    }
    c.candidates.resize(kept);
  }

private:
  Best ScoreAll(int n) {
    scores.resize(static_cast<size_t>(n));
    Best best = EvaluateAll(c, samples, scores.data());
    if (bounded) {
      bounds.resize(static_cast<size_t>(n));
      live.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) bounds[i] = scores[i] * (1 + kSumRoom), live[i] = i;
    }
    return best;
  }
  bool Could(const Best& best, int i) const {
    return best.Beats(i, bounds[i] * (1 + kSumRoom), c.candidates[i].error);
  }
  // Scores candidates at[0..count) again, four at a time.
  void Rescore(const int* at, int count, Best* best) {
    double scores[4];
    for (int j = 0; j < count; j += 4) {
      const int m = std::min(4, count - j);
      if (m == 4) {
        const Trail* const four[4] = {&c.candidates[at[j]], &c.candidates[at[j + 1]], &c.candidates[at[j + 2]],
                                      &c.candidates[at[j + 3]]};
        c.ScoreTrails4(four, scores);
      } else {
        for (int k = 0; k < m; ++k) scores[k] = c.ScoreTrail(c.candidates[at[j + k]]);
      }
      for (int k = 0; k < m; ++k) {
        const int i = at[j + k];
        bounds[i] = scores[k] * (1 + kSumRoom);
        best->Offer(i, scores[k], c.candidates[i].error);
      }
    }
  }

  PeelContext& c;
  size_t samples = 0;
  bool bounded = false;
  std::vector<double> bounds, scores;
  std::vector<int> live;  // bounded: the candidates not taken, in list order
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
