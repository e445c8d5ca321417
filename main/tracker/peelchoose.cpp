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
// far are scored again (in fours, highest bounds first), and the winner is
// the very one scoring every candidate would give: the scores compared are
// the same sums, and without a NaN error greater score, smaller error,
// earlier in the list is one order whatever the order of offering.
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
// Rounds of picking the leads of those left before scoring all left.
constexpr int kPasses = 2;
// Taken candidates stay in live, marked out, until they are one in this many.
constexpr size_t kOutShare = 8;

// A sample's value at step row j of a candidate's steps, its cell's value
// by count times the step's weight, +0 outside the grid: read from the
// step values written for the round, or worked out for the few samples a
// round reads, the very same product.
struct WrittenValues {
  WrittenValues(const PeelContext& c, ptrdiff_t from) : row(c.stepValues.data() + from * PeelContext::kStepStride) {}
  double operator()(int j, int32_t cell) const {
    return row[static_cast<ptrdiff_t>(j) * PeelContext::kStepStride + (cell < 0 ? kCoverageCells : cell)];
  }
  const double* row;
};
struct WorkedValues {
  WorkedValues(const PeelContext& c, ptrdiff_t from)
      : byCount(c.reciprocals.data()), grid(c.grids.data() + from), weight(c.weights.data() + from) {}
  double operator()(int j, int32_t cell) const { return cell < 0 ? 0.0 : byCount[grid[j].cells[cell]] * weight[j]; }
  const double* byCount;
  const CoverageGrid* grid;
  const double* weight;
};

// Writing a row takes about 7 instructions a cell; a sample read from the
// written rows about 6 instead of 10 worked out. So the rows pay once the
// samples read pass about 1.7 a cell of the rows written: a round's last
// scoring of all left that could win has their rows written first past 2.
// (Shares of 1 to 4 time alike on the benchmark; writing always is slower.)
constexpr double kWrittenShare = 2;

// A candidate not taken (or taken and marked out), as every round reads
// it: packed in list order so that a round is one pass over contiguous memory.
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
    if (!ties.empty()) FollowTies();
    if (live.empty()) return Best();
    runs.Build(c.growth);
    const double* table = runs.Table();
    // The bounds grown by the round, and the kLeads highest of them (by
    // position in the live list).
    int leads[kLeads];
    double leadBounds[kLeads];
    int nLeads = 0;
    double least = -std::numeric_limits<double>::infinity();  // the last lead's, once there are kLeads
    const int m = static_cast<int>(live.size());
    Live* entry = live.data();
    for (int p = 0; p < m; ++p) {
      Live& e = entry[p];
      const double g = std::max(table[e.lo], table[e.hi]);
      const double b = g == std::numeric_limits<double>::infinity() ? g : e.bound * g * (1 + kRoundRoom);
      e.bound = b;
      // (Every bound in live is at least 0, but the marked out.)
      if (!(b > least)) continue;
      int k = nLeads < kLeads ? nLeads++ : kLeads - 1;
      for (; k > 0 && b > leadBounds[k - 1]; --k) leads[k] = leads[k - 1], leadBounds[k] = leadBounds[k - 1];
      leads[k] = p, leadBounds[k] = b;
      if (nLeads == kLeads) least = leadBounds[kLeads - 1];
    }
    Best best;
    if (countSpanning) {
      const int32_t* before = c.deficientBefore.data();
      for (const Live& e : live) best.spanning += before[e.to] > before[e.from];
      for (const TieGroup& g : ties) best.spanning += g.waiting * (before[g.to] > before[g.from]);
    }
    Rescore(leads, nLeads, &best);
    // Then those that could still beat the leads' best: none whose bound
    // falls short of its score.
    // (First without a branch: whether a bound reaches the best is no
    // pattern a branch can learn.)
    open.resize(static_cast<size_t>(m) + 1);
    const double floor = best.score;
    int reach = 0;
    // (Through locals: a store to open could otherwise be live's own pointer.)
    int* at = open.data();
    for (int p = 0; p < m; ++p) at[reach] = p, reach += entry[p].bound * (1 + kSumRoom) >= floor;
    int count = 0;
    for (int j = 0; j < reach; ++j) {
      const int p = open[j];
      if (Could(best, p) && std::find(leads, leads + nLeads, p) == leads + nLeads) open[count++] = p;
    }
    // Then, a few times over, the four of highest bound of those that
    // could still beat the best, which then rises and leaves fewer; past
    // that, every one left that could.
    for (int pass = 0; count > 0; ++pass) {
      if (pass == kPasses) {
        RescoreLeft(count, &best);
        break;
      }
      int top[kLeads], nTop = 0, kept = 0;
      double least = -std::numeric_limits<double>::infinity();
      for (int j = 0; j < count; ++j) {
        const int p = open[j];
        if (!Could(best, p)) continue;
        open[kept] = p;
        const double b = live[p].bound;
        if (b > least || nTop < kLeads) {
          int k = nTop < kLeads ? nTop++ : kLeads - 1;
          for (; k > 0 && b > live[open[top[k - 1]]].bound; --k) top[k] = top[k - 1];
          top[k] = kept;
          if (nTop == kLeads) least = live[open[top[kLeads - 1]]].bound;
        }
        ++kept;
      }
      count = kept;
      // Out of the list, the last place first so no place moves before it is read.
      for (int k = 1; k < nTop; ++k)
        for (int q = k; q > 0 && top[q] > top[q - 1]; --q) std::swap(top[q], top[q - 1]);
      int four[kLeads];
      for (int k = 0; k < nTop; ++k) four[k] = open[top[k]], open[top[k]] = open[--count];
      Rescore(four, nTop, &best);
    }
    return best;
  }

  // Whether the next round reads the step values; after the first, the
  // bounded loop works out the few it reads itself.
  bool ReadsStepValues() const { return !inPlace; }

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
    taken[i] = 1;
    const auto at = Find(i);
    takenBound = at->bound;
    // Marked out rather than erased, so the entries behind move once for
    // many: a bound of -infinity that no growth raises, on no steps.
    at->bound = -std::numeric_limits<double>::infinity();
    runs.Offsets(0, 0, &at->lo, &at->hi);
    at->from = at->to = 0;
    if (++out * kOutShare > live.size()) DropOut();
  }

  // The candidates not taken, in list order.
  void Finish() {
    if (!inPlace) return;
    size_t kept = 0;
    for (size_t i = 0; i < taken.size(); ++i) {
      if (taken[i]) continue;
      if (kept != i) c.candidates[kept] = std::move(c.candidates[i]);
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
        // Each sample's cell, packed with the others'.
        entryAt[i] = static_cast<int32_t>(entries.size());
        entries.insert(entries.end(), t.cells.begin(), t.cells.begin() + (t.end - t.start));
      }
      entryAt[n] = static_cast<int32_t>(entries.size());
      taken.assign(static_cast<size_t>(n), 0);
      GroupTies();
    }
    return best;
  }
  // The marked-out entries out of live.
  void DropOut() {
    live.erase(std::remove_if(live.begin(), live.end(), [](const Live& e) { return e.bound == -std::numeric_limits<double>::infinity(); }), live.end());
    out = 0;
  }
  std::vector<Live>::iterator Find(int i) {
    return std::lower_bound(live.begin(), live.end(), i, [](const Live& e, int v) { return e.index < v; });
  }
  // Whether every sample of candidate i is in a cell no tracker holds.
  bool InEmptyCells(int i) const {
    const Trail& t = c.candidates[i];
    for (int f = t.start; f < t.end; ++f) {
      const int32_t cell = t.cells[f - t.start];
      if (cell < 0 || c.grids[f - c.first].cells[cell] != 0) return false;
    }
    return true;
  }
  // Whether candidate i has a sample in a cell of trail t's at the same step.
  bool SharesCells(int i, const Trail& t) const {
    const Trail& a = c.candidates[i];
    for (int f = std::max(a.start, t.start); f < std::min(a.end, t.end); ++f) {
      const int32_t cell = a.cells[f - a.start];
      if (cell >= 0 && cell == t.cells[f - t.start]) return true;
    }
    return false;
  }
  // Groups the candidates over the same steps with every sample in an
  // empty cell, and keeps only each group's lead in live.
  void GroupTies() {
    const int n = static_cast<int>(live.size());
    std::vector<int32_t> order;
    for (int i = 0; i < n; ++i)
      if (InEmptyCells(i)) order.push_back(i);
    std::sort(order.begin(), order.end(), [this](int a, int b) {
      const Live &x = live[a], &y = live[b];
      if (x.from != y.from || x.to != y.to) return x.from != y.from ? x.from < y.from : x.to < y.to;
      return x.error != y.error ? x.error < y.error : a < b;
    });
    std::vector<uint8_t> waits(static_cast<size_t>(n), 0);  // per candidate: behind its group's lead
    ties.clear(), members.clear();
    for (size_t a = 0, b; a < order.size(); a = b) {
      const Live& e = live[order[a]];
      for (b = a + 1; b < order.size() && live[order[b]].from == e.from && live[order[b]].to == e.to;) ++b;
      if (b - a < 2) continue;
      TieGroup g;
      g.from = e.from, g.to = e.to;
      g.lead = static_cast<int32_t>(members.size()), g.end = g.lead + static_cast<int32_t>(b - a);
      g.waiting = g.end - g.lead - 1;
      for (size_t k = a; k < b; ++k) members.push_back(order[k]), waits[order[k]] = k > a;
      ties.push_back(g);
    }
    if (ties.empty()) return;
    made = live;
    size_t kept = 0;
    for (int i = 0; i < n; ++i)
      if (!waits[i]) live[kept++] = live[i];
    live.resize(kept);
  }
  // Before a round: a group whose lead was taken or no longer has every
  // cell empty lets the members up to its next such candidate join live,
  // and that one leads. A member after a lead with its cells empty cannot
  // beat it: its terms are the same count-0 values or, in a cell filled
  // since, smaller ones (1 / (n + 1) against a count-0 value of at least
  // 1/2), and it comes after in error and list order. So each joins with
  // the bound of the lead it leaves, as that one last had it.
  void FollowTies() {
    joining.clear();
    const bool dissolve = !(c.cellValue0 >= 0.5);
    for (TieGroup& g : ties) {
      if (g.lead == g.end) continue;
      const int lead = members[g.lead];
      // A lead's cells were all empty last round; since then only the
      // trail taken then has filled any.
      if (!taken[lead] && !dissolve && !SharesCells(lead, c.chosen.back())) continue;
      const double bound = taken[lead] ? takenBound : Find(lead)->bound;
      while (++g.lead < g.end) {
        const int j = members[g.lead];
        --g.waiting;
        joining.push_back(made[j]);
        joining.back().bound = bound;
        if (!dissolve && InEmptyCells(j)) break;
      }
    }
    if (joining.empty()) return;
    if (out) DropOut();
    const auto byIndex = [](const Live& a, const Live& b) { return a.index < b.index; };
    std::sort(joining.begin(), joining.end(), byIndex);
    merged.resize(live.size() + joining.size());
    std::merge(live.begin(), live.end(), joining.begin(), joining.end(), merged.begin(), byIndex);
    live.swap(merged);
  }
  // Scores again those of open[0..count) that could still beat the best,
  // from the step values when they read more samples than writing the rows
  // of their steps costs.
  void RescoreLeft(int count, Best* best) {
    int left = 0, from = c.frames, to = 0;
    size_t reads = 0;
    for (int j = 0; j < count; ++j) {
      const Live& e = live[open[j]];
      if (!Could(*best, open[j])) continue;
      open[left++] = open[j];
      reads += e.to - e.from;
      from = std::min(from, e.from), to = std::max(to, e.to);
    }
    if (left == 0) return;
    if (static_cast<double>(reads) <= kWrittenShare * kCoverageCells * (to - from)) {
      Rescore(open.data(), left, best);
      return;
    }
    c.WriteStepValues(from, to);
    Rescore<WrittenValues>(open.data(), left, best);
  }
  bool Could(const Best& best, int p) const {
    return best.Beats(live[p].index, live[p].bound * (1 + kSumRoom), live[p].error);
  }
  // ScoreTrail of candidate i, the very same sum.
  template <class Values>
  double Score(int i) const {
    const Values values(c, c.candidates[i].start - c.first);
    const int32_t* cells = entries.data() + entryAt[i];
    double s = 0;
    for (int j = 0; j < entryAt[i + 1] - entryAt[i]; ++j) s += values(j, cells[j]);
    return s;
  }
  // ScoreTrails4 of candidates i[0..4), the very same sums.
  template <class Values>
  void Score4(const int* i, double* out) const {
    const int32_t* at[4];
    int steps[4];
    // (Through data(): with only trails of no steps there are no entries.)
    for (int k = 0; k < 4; ++k) at[k] = entries.data() + entryAt[i[k]], steps[k] = entryAt[i[k] + 1] - entryAt[i[k]];
    const Values of[4] = {{c, c.candidates[i[0]].start - c.first},
                          {c, c.candidates[i[1]].start - c.first},
                          {c, c.candidates[i[2]].start - c.first},
                          {c, c.candidates[i[3]].start - c.first}};
    const int common = std::min(std::min(steps[0], steps[1]), std::min(steps[2], steps[3]));
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int j = 0; j < common; ++j) {
      s0 += of[0](j, at[0][j]);
      s1 += of[1](j, at[1][j]);
      s2 += of[2](j, at[2][j]);
      s3 += of[3](j, at[3][j]);
    }
    out[0] = s0, out[1] = s1, out[2] = s2, out[3] = s3;
    for (int k = 0; k < 4; ++k)
      for (int j = common; j < steps[k]; ++j) out[k] += of[k](j, at[k][j]);
  }
  // Scores the candidates at live positions at[0..count) again, four at a time.
  template <class Values = WorkedValues>
  void Rescore(const int* at, int count, Best* best) {
    double four[4];
    int index[4];
    for (int j = 0; j < count; j += 4) {
      const int m = std::min(4, count - j);
      for (int k = 0; k < m; ++k) index[k] = live[at[j + k]].index;
      if (m == 4)
        Score4<Values>(index, four);
      else
        for (int k = 0; k < m; ++k) four[k] = Score<Values>(index[k]);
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
  // Candidates over the same steps whose samples are all in empty cells
  // score the very same sum, each term the count-0 value of its step: of
  // such a group only the lead (least error, then first in list order) is
  // in live, the others wait behind it.
  struct TieGroup {
    int32_t from, to;   // the members' steps
    int32_t lead, end;  // the lead's and the end's place in members; lead == end once all have joined
    int32_t waiting;    // members behind the lead, not in live
  };
  std::vector<TieGroup> ties;
  std::vector<int32_t> members;  // per group, by error and list order
  std::vector<uint8_t> taken;    // per candidate
  std::vector<Live> made, joining, merged;  // made: every candidate's entry as first made
  double takenBound = 0;         // the bound of the candidate last taken, as it was taken
  size_t out = 0;                // entries in live marked out
};

}  // namespace

void ChooseTrails(PeelContext* c) {
  const int M = c->maxTrackerCount, P = std::max(1, M / 10);
  int deficient = M, spanning = 1;
  Chooser chooser(c);
  for (int i = 0; i < M || (deficient != 0 && spanning != 0); ++i) {
    if (i % P == 0) c->RefreshCellValues(i);
    deficient = c->WeighFrames(i, chooser.ReadsStepValues());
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
