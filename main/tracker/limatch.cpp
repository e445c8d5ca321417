#include "tracker/limatch.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cpufeatures.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "core/resamplelayout.h"
#include "tracker/finestage.h"
#include "tracker/matchframe.h"

namespace {

using limatch_pvt::kNoFit;             // flat window or negative gain
constexpr double kNoBest = kLINoBest;  // a best must lie below this

double ToNormalised(double p, int size) { return 2 * (p + 0.5) / size - 1; }
int Log2(int m) { return m == 8 ? 3 : m == 4 ? 2 : m == 2 ? 1 : 0; }

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

const float* KernelTable(int filter) {
  switch (filter) {
    case 1: return TheUpsampleWeights.lanczos2F;
    case 2: return TheUpsampleWeights.lanczos3F;
    case 3: return TheUpsampleWeights.mitchellF;
    default: return nullptr;
  }
}

// A region's floats widened to doubles, rows packed: every candidate reads
// them, so they are widened once a search rather than once a candidate.
// Eight zeros follow, for the paired sums' reads past a row.
std::vector<double> Widened(const LIRegion& r) {
  std::vector<double> out(static_cast<size_t>(r.width) * r.height + 8);
  double* o = out.data();
  for (int y = r.rect.top; y < r.rect.bottom; ++y, o += r.width) {
    const float* row = r.Row(y);
    for (int x = 0; x < r.width; ++x) o[x] = row[x];
  }
  return out;
}

// Every candidate's S1 (the sum of its window of q), where box sums give it
// to the bit: when every value is a whole multiple of 2^-39 (as every float
// of a 16-bit or 8-bit sample over its largest value is) and their sizes
// add up to less than 2^53 such units, each partial sum of any order is
// exact, so the candidates' lane sums are these exact sums. Empty where the
// values do not allow it (super-resolved ones mostly do not).
std::vector<double> ExactWindowSums(const std::vector<double>& q, int width, int height, int pw,
                                    int ph, int columns, int candidateRows) {
  constexpr double kUnit = 0x1p-39, kPerUnit = 0x1p39, kLimit = 0x1p53;
  const size_t w1 = static_cast<size_t>(width) + 1;
  std::vector<int64_t> box(w1 * (height + 1), 0);
  int64_t total = 0;
  for (int y = 0; y < height; ++y) {
    int64_t run = 0;
    for (int x = 0; x < width; ++x) {
      const double t = q[static_cast<size_t>(y) * width + x] * kPerUnit;  // exact: a power of two
      if (!(std::fabs(t) < kLimit)) return {};
      const int64_t units = static_cast<int64_t>(t);
      if (static_cast<double>(units) != t) return {};
      total += units < 0 ? -units : units;
      if (total >= static_cast<int64_t>(kLimit)) return {};
      run += units;
      box[(y + 1) * w1 + x + 1] = box[y * w1 + x + 1] + run;
    }
  }
  std::vector<double> sums(static_cast<size_t>(columns) * candidateRows);
  for (int dy = 0; dy < candidateRows; ++dy)
    for (int dx = 0; dx < columns; ++dx) {
      const int64_t units = box[(dy + ph) * w1 + dx + pw] - box[dy * w1 + dx + pw] -
                            box[(dy + ph) * w1 + dx] + box[dy * w1 + dx];
      sums[static_cast<size_t>(dy) * columns + dx] = static_cast<double>(units) * kUnit;
    }
  return sums;
}

void FitResidualsPlain(const limatch_pvt::FitPattern& pattern, const double* s1, const double* s2,
                       const double* s12, int count, double* out) {
  for (int i = 0; i < count; ++i) out[i] = limatch_pvt::FitResidual(pattern, s1[i], s2[i], s12[i]);
}

// Eight lanes added up in order.
double AddLanes(const double* lanes) {
  double s = 0;
  for (int l = 0; l < 8; ++l) s += lanes[l];
  return s;
}

}  // namespace

namespace limatch_pvt {

// The scores of a range of candidates; the best is picked afterwards in
// index order, so ties never depend on which worker scored what.
class LIMatchTask : public ParallelTask {
 public:
  LIMatchTask(const LIRegion& s, const LIRegion& p, int columns, std::vector<double>* scores)
      : ownSearch(Widened(s)), search(ownSearch.data()), searchWidth(s.width), pattern(Widened(p)),
        patternWidth(p.width), patternHeight(p.height), columns(columns), scores(*scores) {
    SumPattern(p);
    if (tripleSums)
      ownSums = ExactWindowSums(ownSearch, s.width, s.height, p.width, p.height, columns,
                                s.height - p.height);
    windowSums = ownSums.empty() ? nullptr : ownSums.data();
    sumsWidth = columns;
  }
  // The candidates of the part of a prepared area from (left, top) on,
  // `columns` across.
  LIMatchTask(LIPreparedArea* a, int left, int top, int columns, const LIRegion& p,
              std::vector<double>* scores)
      : search(a->samples.data() + static_cast<size_t>(top) * a->width + left),
        searchWidth(a->width),
        pattern(Widened(p)),
        patternWidth(p.width),
        patternHeight(p.height),
        columns(columns),
        scores(*scores) {
    SumPattern(p);
    sumsWidth = a->width - a->pw;
    if (tripleSums && !a->windowSums.empty()) {
      const size_t first = static_cast<size_t>(top) * sumsWidth + left;
      windowSums = a->windowSums.data() + first;
      windowSquares = a->windowSquares.data() + first;
    }
  }
  void Run(int first, int count, int) override {
    // The sums of a chunk of candidates, then their fits together; a chunk
    // ends with its row, so that the most go eight or four at a time.
    constexpr int kChunk = 64;
    double s1[kChunk], s2[kChunk], s12[kChunk];
    for (int start = first, end; start < first + count; start = end) {
      end = std::min({first + count, start + kChunk, (start / columns + 1) * columns});
      for (int i = start; i < end;)
        i += Sums(i, end, s1 + (i - start), s2 + (i - start), s12 + (i - start));
      fitResiduals(fit, s1, s2, s12, end - start, &scores[start]);
    }
  }
  limatch_pvt::FitPattern fit;

 private:
  // The sums of candidate i and of those after it, before `end`, that one
  // pass takes; how many.
  int Sums(int i, int end, double* s1, double* s2, double* s12) const {
    const int dx = i % columns, dy = i / columns;
    const size_t window = static_cast<size_t>(dy) * sumsWidth + dx;
    // The candidates left in this run and row; eight at a time even where
    // fewer are left (those past them are summed for nothing, reading on
    // into the next row, or into the zeros after the last).
    const int left = std::min(end - i, columns - dx), eight = std::min(left, 8);
    if (wide && windowSums && left >= 2) {
      if (windowSquares && Known(windowSquares + window, eight))
        return OfWindows(limatch_pvt::EightProductsAvx512, eight, 8, dx, dy, window, s1, s2, s12);
      return OfWindows(limatch_pvt::EightSquaresAvx512, eight, 16, dx, dy, window, s1, s2, s12);
    }
    if (windowSquares && left >= 4 && Known(windowSquares + window, 4))
      return OfWindows(quadProducts, 4, 8, dx, dy, window, s1, s2, s12);
    if (windowSums && left >= 3) return OfWindows(tripleSums, 3, 16, dx, dy, window, s1, s2, s12);
    double lanes[48] = {};
    const int taken = pairSums && i + 1 < end && dx + 1 < columns ? 2 : 1;
    if (taken == 2)
      pairSums(Candidate(dx, dy), searchWidth, pattern.data(), patternWidth, patternWidth,
               patternHeight, lanes);
    else
      blockSums(Candidate(dx, dy), searchWidth, pattern.data(), patternWidth, patternWidth,
                patternHeight, lanes);
    for (int c = 0; c < taken; ++c) {
      s1[c] = AddLanes(lanes + 24 * c);
      s2[c] = AddLanes(lanes + 24 * c + 8);
      s12[c] = AddLanes(lanes + 24 * c + 16);
      if (windowSquares) windowSquares[window + c] = s2[c];
    }
    return taken;
  }
  // The sums of `count` candidates from (dx, dy) on, whose S1 is known, by
  // a kernel of that many or more that leaves `per` lanes a candidate: its
  // S2 lanes and then its S12 ones (16), the S2 kept beside the window; or
  // its S12 ones alone, its S2 known (8).
  using Kernel = void (*)(const double*, int, const double*, int, int, int, double*);
  int OfWindows(Kernel kernel, int count, int per, int dx, int dy, size_t window, double* s1,
                double* s2, double* s12) const {
    double sums[128];  // the most a kernel writes
    kernel(Candidate(dx, dy), searchWidth, pattern.data(), patternWidth, patternWidth,
           patternHeight, sums);
    for (int c = 0; c < count; ++c) {
      const double* lanes = sums + per * c;
      s1[c] = windowSums[window + c];
      if (per == 8) {
        s2[c] = windowSquares[window + c];
        s12[c] = AddLanes(lanes);
        continue;
      }
      s2[c] = AddLanes(lanes);
      s12[c] = AddLanes(lanes + 8);
      if (windowSquares) windowSquares[window + c] = s2[c];
    }
    return count;
  }
  static bool Known(const double* squares, int count) {
    for (int c = 0; c < count; ++c)
      if (std::isnan(squares[c])) return false;
    return true;
  }
  void SumPattern(const LIRegion& p) {
    fit.n = static_cast<double>(p.width) * p.height;
    for (int y = p.rect.top; y < p.rect.bottom; ++y) {
      const float* row = p.Row(y);
      for (int x = 0; x < p.width; ++x) {
        fit.p1 += row[x];
        fit.p2 += static_cast<double>(row[x]) * row[x];
      }
    }
  }
  const double* Candidate(int dx, int dy) const {
    return search + static_cast<size_t>(dy) * searchWidth + dx;
  }
  const std::vector<double> ownSearch;  // the search's samples, unless prepared
  const double* search;
  const int searchWidth;
  const std::vector<double> pattern;
  const int patternWidth, patternHeight;
  int columns;
  Kernel blockSums = (ProcessorFeatures() & PF_AVX) ? limatch_pvt::AddBlockSumsAvx
                                                    : limatch_pvt::AddBlockSumsPlain;
  Kernel pairSums = (ProcessorFeatures() & PF_FMA) ? limatch_pvt::AddPairSumsFma : nullptr;
  Kernel tripleSums = (ProcessorFeatures() & PF_FMA) ? limatch_pvt::TripleSquaresFma : nullptr;
  Kernel quadProducts = limatch_pvt::QuadProductsFma;  // asked only where tripleSums is
  const bool wide = (ProcessorFeatures() & PF_AVX512) && tripleSums;  // the 8-candidate sums
  void (*fitResiduals)(const limatch_pvt::FitPattern&, const double*, const double*, const double*,
                       int, double*) = (ProcessorFeatures() & PF_AVX) ? limatch_pvt::FitResidualsAvx
                                                                      : FitResidualsPlain;
  std::vector<double> ownSums;  // every candidate's S1 when exact, unless prepared
  const double* windowSums = nullptr;  // those or the prepared area's; null where not exact
  double* windowSquares = nullptr;     // the prepared area's, where its sums are exact
  int sumsWidth = 0;
  std::vector<double>& scores;
};

}  // namespace limatch_pvt

using limatch_pvt::LIMatchTask;

void LIRegion::Narrow(const RECT& r) {
  origin += (r.top - rect.top) * stride + (r.left - rect.left);
  rect = r;
  width = r.right - r.left;
  height = r.bottom - r.top;
}

LIRegion* NewLIRegion(const RECT& rect, int imageWidth, int imageHeight) {
  LIRegion* r = new LIRegion;
  r->width = rect.right - rect.left;
  r->height = rect.bottom - rect.top;
  r->stride = (r->width / 16) * 16 + 16;
  size_t bytes = static_cast<size_t>(r->stride) * std::max(r->height, 1) * sizeof(float);
  r->pixels = static_cast<float*>(std::aligned_alloc(64, (bytes + 63) & ~size_t(63)));
  if (!r->pixels) {
    delete r;
    return nullptr;
  }
  std::memset(r->pixels, 0, bytes);
  r->rect = r->full = rect;
  r->imageWidth = imageWidth;
  r->imageHeight = imageHeight;
  return r;
}

void FreeLIRegion(LIRegion* region) {
  if (!region) return;
  std::free(region->pixels);
  delete region;
}

LIRegion* FetchLIRegion(const TrackImages& images, int width, int height, int frame,
                        const RECT& rect, int channel) {
  ImageRegion16* in = images.source.fetch(images.source.context, frame, &rect);
  if (!in) return nullptr;
  LIRegion* out = NewLIRegion(rect, width, height);
  if (out) {
    for (int y = rect.top; y < rect.bottom; ++y) {
      float* row = out->Row(y);
      const uint16_t* p = in->At(rect.left, y);
      for (int x = 0; x < out->width; ++x, p += 4) {
        float v;
        if (channel >= kChannelRed && channel <= kChannelBlue)
          v = p[channel - kChannelRed] / 65535.0f;
        else if (channel == kChannelAlpha)
          v = (p[3] >> 8) / 255.0f;
        else
          v = ((p[0] + 2 * p[1] + p[2]) / 4) / 65535.0f;
        row[x] = v;
      }
    }
  }
  ReleaseImageRegion16(in);
  return out;
}

void LIKernel(int filter, int* taps, int* margin) {
  switch (filter) {
    case 1: case 3: *taps = 4; *margin = 1; return;
    case 2: *taps = 6; *margin = 2; return;
    default: *taps = 2; *margin = 0; return;
  }
}

// Output rows of the super-resolution; each worker writes only its rows.
struct MFImageSRTask : ParallelTask {
  const LIRegion& src;
  LIRegion& out;
  const float* table;
  int t, e, entry, m, s, c0, c1, r0;
  MFImageSRTask(const LIRegion& src, LIRegion& out, const float* table, int t, int e, int entry,
                int m, int s, int c0, int c1, int r0)
      : src(src), out(out), table(table), t(t), e(e), entry(entry), m(m), s(s), c0(c0), c1(c1),
        r0(r0) {}
  void Run(int first, int count, int) override {
    const RECT& sr = src.rect;
    const RECT& outRect = out.rect;
    for (int Y = first; Y < first + count; ++Y) {
      const int i = (Y >> s) - r0, g = Y & (m - 1);
      float* row = out.Row(Y);
      for (int X = outRect.left; X < outRect.right - 1; ++X) {
        const int j = (X >> s) - c0, k = X & (m - 1);
        const int py = g * 64 / m, px = k * 64 / m;
        double sum = 0;
        for (int l = 0; l < t; ++l) {
          int sy = r0 + i - e + l;
          if (sy < sr.top || sy >= sr.bottom) continue;  // outside what was fetched
          const float* in = src.Row(sy);
          for (int n = 0; n < t; ++n) {
            double w = table ? table[(py * kResamplePhases + px) * entry + l * t + n]
                             : (l ? py / 64.0 : 1 - py / 64.0) * (n ? px / 64.0 : 1 - px / 64.0);
            int sx = c0 + j - e + n;
            if (w == 0 || sx < sr.left || sx >= sr.right) continue;
            sum += w * in[sx - sr.left];
          }
        }
        row[X - outRect.left] = static_cast<float>(sum);
      }
      // The last column is the source sample itself.
      int sy = std::min<int>(r0 + i, sr.bottom - 1);
      row[outRect.right - 1 - outRect.left] = src.Row(sy)[c1 - 1 - sr.left];
    }
  }
};

LIRegion* UpsampleSR(const LIRegion& src, int m, int filter, const RECT& wanted) {
  const int s = Log2(m);
  int t, e;
  LIKernel(filter, &t, &e);
  const float* table = KernelTable(filter);
  if (!table || src.width < t || src.height < t) {
    LIKernel(0, &t, &e);
    table = nullptr;
  }
  const int entry = t == 6 ? kTaps6Entry : kTaps4Entry;
  const RECT& sr = src.rect;
  const int c0 = e + std::max<int>(sr.left, (wanted.left >> s) - e);
  const int c1 = std::min<int>(e + ((wanted.right + m - 2) >> s) + 1, sr.right) - e;
  const int r0 = e + std::max<int>(sr.top, (wanted.top >> s) - e);
  const int r1 = std::min<int>(e + ((wanted.bottom + m - 2) >> s) + 1, sr.bottom) - e;
  if (c1 - c0 < 1 || r1 - r0 < 1) return nullptr;
  RECT outRect = {c0 * m, r0 * m, (c1 - 1) * m + 1, (r1 - 1) * m + 1};
  LIRegion* out = NewLIRegion(outRect, HiResSize(src.imageWidth, m), HiResSize(src.imageHeight, m));
  if (!out) return nullptr;

  MFImageSRTask task{src, *out, table, t, e, entry, m, s, c0, c1, r0};
  const int rows = outRect.bottom - outRect.top;
  ParallelPool* pool = ThePool;
  if (pool && pool->threads > 1 && !pool->busy)
    ParallelPool::Run(pool, &task, outRect.top, rows,
                      (rows + 2 * pool->threads - 1) / (2 * pool->threads));
  else
    task.Run(outRect.top, rows, 0);
  RECT view = {std::max(outRect.left, wanted.left), std::max(outRect.top, wanted.top),
               std::min(outRect.right, wanted.right), std::min(outRect.bottom, wanted.bottom)};
  if (view.right <= view.left || view.bottom <= view.top) {
    FreeLIRegion(out);
    return nullptr;
  }
  out->Narrow(view);
  return out;
}

SADMatch LIMatch(const LIRegion& search, const LIRegion& pattern) {
  return LIMatch(search, pattern, Preference{});
}

LIScoreTable::LIScoreTable(const LIRegion& search, const LIRegion& pattern,
                           std::vector<double>* scores)
    : task(std::make_unique<LIMatchTask>(search, pattern, search.width - pattern.width, scores)) {}

LIScoreTable::LIScoreTable(LIPreparedArea* area, int left, int top, int columns,
                           const LIRegion& pattern, std::vector<double>* scores)
    : task(std::make_unique<LIMatchTask>(area, left, top, columns, pattern, scores)) {}

LIScoreTable::~LIScoreTable() = default;

void PrepareLIArea(const LIRegion& area, int pw, int ph, LIPreparedArea* out) {
  out->samples = Widened(area);
  out->width = area.width;
  out->pw = pw;
  const int columns = area.width - pw, rows = area.height - ph;
  out->windowSums.clear();
  if (columns > 0 && rows > 0)
    out->windowSums = ExactWindowSums(out->samples, area.width, area.height, pw, ph, columns, rows);
  out->windowSquares.assign(out->windowSums.size(), std::nan(""));
}

double LIScoreTable::Spread() const {
  return task->fit.p2 - task->fit.p1 * task->fit.p1 / task->fit.n;
}

void LIScoreTable::Score(const std::vector<int>& which) {
  // Runs of neighbouring candidates at once, as the whole table's are.
  for (size_t k = 0, end; k < which.size(); k = end) {
    for (end = k + 1; end < which.size() && which[end] == which[end - 1] + 1;) ++end;
    task->Run(which[k], static_cast<int>(end - k), 0);
  }
}

void LIScores(const LIRegion& search, const LIRegion& pattern, std::vector<double>* scores,
              double* spread) {
  const int cw = search.width - pattern.width, ch = search.height - pattern.height;
  const int count = cw * ch;
  scores->assign(count, kNoBest);
  LIMatchTask task(search, pattern, cw, scores);
  *spread = task.fit.p2 - task.fit.p1 * task.fit.p1 / task.fit.n;
  ParallelPool* pool = ThePool;
  if (pool && pool->threads > 1 && !pool->busy) {
    int quantum = (count + 2 * pool->threads - 1) / (2 * pool->threads);
    ParallelPool::Run(pool, &task, 0, count, quantum);
  } else {
    task.Run(0, count, 0);
  }
}

SADMatch LIMatch(const LIRegion& search, const LIRegion& pattern, const Preference& prefer) {
  const int cw = search.width - pattern.width, ch = search.height - pattern.height;
  if (pattern.width <= 0 || pattern.height <= 0 || cw <= 0 || ch <= 0) return {};
  std::vector<double> scores;
  double spread = 0;
  LIScores(search, pattern, &scores, &spread);
  const int count = cw * ch;
  int best = -1;
  double bestScore = kNoBest;
  for (int i = 0; i < count; ++i)
    if (scores[i] < bestScore) {
      bestScore = scores[i];
      best = i;
    }
  if (best < 0) return {};
  // The score is the pattern's spread (n times its variance) times the
  // square of the share the fit leaves.
  Preference chosen = prefer;
  if (bestScore > kLookAlikeLeaves * kLookAlikeLeaves * spread) chosen.alike = 0;
  // The least is known (the first on ties, as PickBestCandidate's own).
  SADMatch m = prefer.on
                   ? PickCandidate(scores.data(), cw, ch, 1.0, static_cast<size_t>(best), chosen)
                   : PickBestCandidate(scores.data(), cw, ch, 1.0);
  m.merit = std::sqrt(m.merit / (static_cast<double>(pattern.width) * pattern.height));
  return m;
}

void ReleaseLIPatterns(PatternSlot* slot) {
  FreeLIRegion(slot->liCoarse);
  FreeLIRegion(slot->liFine);
  slot->liCoarse = slot->liFine = nullptr;
  slot->liFrame = slot->liChannel = slot->liFineFrame = slot->liFineChannel = -1;
}

int MatchLICoarse(const MatchRequest& r, const TrackImages& images, PatternSlot* slot,
                  double position[2], double* merit, LISearchArea* kept) {
  CoarseRequest c;
  c.width = r.width;
  c.height = r.height;
  for (int i = 0; i < 2; ++i) {
    c.predicted[i] = r.predicted[i];
    c.reference[i] = r.reference[i];
    c.patternHalf[i] = r.patternHalf[i];
    c.searchHalf[i] = r.searchHalf[i];
  }
  CoarseGeometry g;
  if (!PlanCoarseSearch(c, &g)) return 0;
  if (!slot->liCoarse || slot->liFrame != r.refFrame || slot->liChannel != r.channel ||
      !SameRect(slot->liCoarse->rect, g.pattern)) {
    FreeLIRegion(slot->liCoarse);
    slot->liFrame = r.refFrame;
    slot->liChannel = r.channel;
    slot->liCoarse = FetchLIRegion(images, r.width, r.height, r.refFrame, g.pattern, r.channel);
  }
  if (!slot->liCoarse) return 0;
  int t, e;
  LIKernel(r.filter, &t, &e);
  RECT wide = {std::max<int>(0, g.search.left - e), std::max<int>(0, g.search.top - e),
               std::min<int>(r.width, g.search.right + e + 1),
               std::min<int>(r.height, g.search.bottom + e + 1)};
  LIRegion* area = FetchLIRegion(images, r.width, r.height, r.frame, wide, r.channel);
  if (!area) return 0;
  LIRegion view = *area;
  view.Narrow(g.search);
  SADMatch m = LIMatch(view, *slot->liCoarse, CoarsePreference(c, g, true));
  FreeLIRegion(kept->region);
  kept->region = area;
  if (m.code == 0) return 0;
  position[0] = ToNormalised(g.search.left + (g.refX - g.pattern.left) + m.dx, r.width);
  position[1] = ToNormalised(g.search.top + (g.refY - g.pattern.top) + m.dy, r.height);
  *merit = m.merit;
  return m.code;
}

int MatchLIFine(const MatchRequest& r, const TrackImages& images, PatternSlot* slot,
                const LISearchArea& kept, double position[2], double* merit) {
  if (!kept.region) return 0;
  const int m = r.factor, s = Log2(m);
  const int cW = HiResSize(r.width, m), cH = HiResSize(r.height, m);
  CoarseRequest c;
  c.width = cW;
  c.height = cH;
  for (int i = 0; i < 2; ++i) {
    c.predicted[i] = r.predicted[i];
    c.reference[i] = r.reference[i];
    c.patternHalf[i] = r.patternHalf[i];
    c.searchHalf[i] = r.searchHalf[i];
  }
  CoarseGeometry g;
  if (!PlanCoarseSearch(c, &g)) return 0;
  int t, e;
  LIKernel(r.filter, &t, &e);
  if (!slot->liFine || slot->liFineFrame != r.refFrame || slot->liFineChannel != r.channel ||
      !SameRect(slot->liFine->rect, g.pattern)) {
    FreeLIRegion(slot->liFine);
    slot->liFine = nullptr;
    slot->liFineFrame = r.refFrame;
    slot->liFineChannel = r.channel;
    const RECT& p = g.pattern;
    RECT low = {std::max<int>(0, (p.left >> s) - e), std::max<int>(0, (p.top >> s) - e),
                std::min<int>(r.width, ((p.right + m - 2) >> s) + e + 1),
                std::min<int>(r.height, ((p.bottom + m - 2) >> s) + e + 1)};
    LIRegion* src = FetchLIRegion(images, r.width, r.height, r.refFrame, low, r.channel);
    if (src) slot->liFine = UpsampleSR(*src, m, r.filter, p);
    FreeLIRegion(src);
    if (slot->liFine && !SameRect(slot->liFine->rect, p)) {
      FreeLIRegion(slot->liFine);  // the pattern must be whole
      slot->liFine = nullptr;
    }
  }
  if (!slot->liFine) return 0;
  LIRegion* area = UpsampleSR(*kept.region, m, r.filter, g.search);
  if (!area) return 0;
  SADMatch match = LIMatch(*area, *slot->liFine, FinePreference(c, g));
  int left = area->rect.left, top = area->rect.top;
  FreeLIRegion(area);
  if (match.code == 0) return 0;
  position[0] = ToNormalised(left + (g.refX - g.pattern.left) + match.dx, cW);
  position[1] = ToNormalised(top + (g.refY - g.pattern.top) + match.dy, cH);
  *merit = match.merit;
  return match.code;
}
