// Key approximation over the saved key selection: see the header.
#include "graph/keyapprox.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "graph/channel.h"
#include "graph/keylist.h"

// Thins selected keys to the few frames from which a natural cubic spline follows the sampled
// curve closely enough. ApproximateSelectedKeys prepares the records and hands each one with two
// or more frames to ApproximateRecord, which samples, deletes the old keys, lets FitKnots choose
// frames and writes the samples back there. Sampling must precede deletion, because afterwards the
// old values exist only in the stretch. FitKnots judges each candidate set with the two spline
// functions, second derivatives first, then values.
void NaturalSplineSecondDerivatives(const std::vector<double>& x, const std::vector<double>& y,
                                    std::vector<double>* y2) {
  const size_t m = x.size();
  y2->assign(m, 0.0);
  if (m < 3) return;
  std::vector<double> u(m, 0.0);
  // Forward elimination: y2 holds the factors for now and u the reduced right-hand side. Knots 0,
  // 1, 2 with values 0, 1, 0 give sig 0.5, p 2, slopes -2 and u[1] = -3.
  for (size_t i = 1; i + 1 < m; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * (*y2)[i - 1] + 2;
    (*y2)[i] = (sig - 1) / p;
    const double slopes = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    u[i] = (6 * slopes / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
  }
  (*y2)[m - 1] = 0;
  // Back substitution replaces the factors with the derivatives, last to first; the example ends
  // with y2[1] = -3. The test decrements i because an unsigned i >= 0 would never fail.
  for (size_t i = m - 1; i-- > 0;) (*y2)[i] = (*y2)[i] * (*y2)[i + 1] + u[i];
}

double NaturalSplineValue(const std::vector<double>& x, const std::vector<double>& y,
                          const std::vector<double>& y2, double t) {
  const size_t m = x.size();
  if (m == 0) return 0;
  if (m == 1 || t <= x[0]) return y[0];
  if (t >= x[m - 1]) return y[m - 1];
  size_t lo = 0, hi = m - 1;
  // Bisection keeps x[lo] <= t < x[hi], which the end tests above establish.
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (x[mid] > t)
      hi = mid;
    else
      lo = mid;
  }
  const double h = x[hi] - x[lo];
  assert(h != 0 && "h");
  const double a = (x[hi] - t) / h, b = (t - x[lo]) / h;
  // The cubic terms vanish at both knots, so the curve passes through them. In the example, t =
  // 0.5 gives 0.5 + (-0.375 * -3) / 6 = 0.6875.
  return a * y[lo] + b * y[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * h * h / 6;
}

namespace {

// 1000 over the channel's nominal range: errors in thousandths of it.
double WeightOf(ChannelNode* node, int channel) {
  double low, middle, high, origin;
  node->GetChannelNomRange(node->GetChannelRangeIndex(channel), &low, &middle, &high, &origin);
  // A range of 0 to 50 gives weight 20, so an error of 0.1 counts as 2. An empty range would
  // divide by zero and uses 1000 instead.
  return high != low ? 1000 / (high - low) : 1000;
}

// One key group's stretch: every channel's values at every frame, and
// which frames every channel has a value at.
struct Stretch {
  KeyRecordList group;
  std::vector<char> valued;  // per position: all channels have a value
};

void ReadStretch(Stretch* s) {
  ReadKeyValues(&s->group);
  const int n = s->group.Count() ? s->group[0]->frames.Count() : 0;
  std::vector<int> seen(static_cast<size_t>(n), 0);
  ForEachNodeRun(s->group, 0, [&](int first, int end) {
    ForEachSampledKey(s->group, first, end, [&](KeyRecord*, int k, double) { ++seen[static_cast<size_t>(k)]; });
  });
  s->valued.assign(static_cast<size_t>(n), 0);
  // A position counts only if every record delivered a sample there: 2 samples in a group of 3
  // leave it out.
  for (int k = 0; k < n; ++k) s->valued[static_cast<size_t>(k)] = seen[static_cast<size_t>(k)] == s->group.Count();
}

// The defaults are returned unmeasured when only the two end knots are possible.
struct FitResult {
  int keys = 2;
  double err = 1000;
};

// Greedy knot insertion over the valued positions; flags the kept ones.
FitResult FitKnots(const Stretch& s, int maxKeys, double errorLimit, std::vector<char>* flags) {
  const int n = static_cast<int>(s.valued.size());
  std::vector<int> usable;
  for (int k = 0; k < n; ++k)
    if (s.valued[static_cast<size_t>(k)]) usable.push_back(k);
  // The first and last usable positions are always knots, so usable must not be empty; the caller
  // ensures at least two.
  flags->assign(static_cast<size_t>(n), 0);
  (*flags)[static_cast<size_t>(usable.front())] = 1;
  (*flags)[static_cast<size_t>(usable.back())] = 1;
  FitResult r;
  const int limit = std::min(maxKeys, static_cast<int>(usable.size()));
  if (limit < 3) return r;
  std::vector<double> weights;
  for (const KeyRecord* rec : s.group) weights.push_back(WeightOf(rec->node, rec->address.value));
  const Tab<int>& frames = s.group[0]->frames;
  for (;;) {
    std::vector<double> xs, ys, y2;
    for (int k : usable)
      if ((*flags)[static_cast<size_t>(k)]) xs.push_back(frames[k]);
    r.err = 0;
    int worst = -1;
    // All channels share one set of knots, so the largest weighted error over the whole group
    // picks the next one.
    for (int c = 0; c < s.group.Count(); ++c) {
      const KeyRecord* rec = s.group[c];
      ys.clear();
      for (int k : usable)
        if ((*flags)[static_cast<size_t>(k)]) ys.push_back(rec->values[k]);
      NaturalSplineSecondDerivatives(xs, ys, &y2);
      for (int k : usable) {
        if ((*flags)[static_cast<size_t>(k)]) continue;
        const double e = std::fabs(NaturalSplineValue(xs, ys, y2, frames[k]) - rec->values[k]) * weights[static_cast<size_t>(c)];
        if (e > r.err) {
          r.err = e;
          worst = k;
        }
      }
    }
    // worst stays -1 when no remaining position has an error above 0, so the loop also ends with
    // an error limit of 0.
    if (worst < 0 || r.err < errorLimit) return r;
    (*flags)[static_cast<size_t>(worst)] = 1;
    if (++r.keys == limit) return r;
  }
}

// Keeps only the flagged positions of every record.
void KeepFlagged(KeyRecordList* group, const std::vector<char>& flags) {
  // The three lists are filtered in step, because index k must mean the same key in each.
  for (KeyRecord* rec : *group) {
    Tab<int> frames;
    Tab<double> values;
    Tab<int> types;
    for (int k = 0; k < rec->frames.Count(); ++k) {
      if (!flags[static_cast<size_t>(k)]) continue;
      frames.Add(rec->frames[k]);
      values.Add(rec->values[k]);
      types.Add(rec->types[k]);
    }
    rec->frames = frames;
    rec->values = values;
    rec->types = types;
  }
}

void ApproximateRecord(const KeyRecord* r, int maxKeys, double errorLimit, Str* report) {
  const int first = r->frames[0], last = r->frames[r->frames.Count() - 1];
  Stretch s;
  KeyRecord* d = new KeyRecord;
  d->node = r->node;
  d->address = r->address;
  for (int f = first; f <= last; ++f) d->frames.Add(f);
  s.group.Add(d);
  SpreadOverKeyGroups(&s.group);
  if (s.group.Count() == 0) return;
  ReadStretch(&s);
  // Tested before the deletion, so a stretch with too few values keeps its keys.
  if (std::count(s.valued.begin(), s.valued.end(), 1) < 2) {
    FreeKeyRecords(&s.group);
    return;
  }
  DeleteRecordKeys(s.group);
  std::vector<char> flags;
  const FitResult fit = FitKnots(s, maxKeys, errorLimit, &flags);
  if (!report->IsEmpty()) report->Append(", ");
  Str name;
  s.group[0]->node->ChannelName(s.group[0]->address.value, &name);
  report->AppendPrintf("%s: %d keys, %.10lg err", name.Text(), fit.keys, fit.err);
  KeepFlagged(&s.group, flags);
  WriteKeyValues(s.group);
  FreeKeyRecords(&s.group);
}

}  // namespace

void ApproximateSelectedKeys(GreditCore* editor, ChannelNode* root, int maxKeys, Str* report,
                             double errorLimit) {
  KeyRecordList list;
  LoadKeySelections(editor, root, &list);
  SpreadOverKeyGroups(&list);
  KeepGroupLeaders(&list);
  for (const KeyRecord* r : list)
    if (r->frames.Count() >= 2) ApproximateRecord(r, maxKeys, errorLimit, report);
  FreeKeyRecords(&list);
}
