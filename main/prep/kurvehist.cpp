// Counting, smoothing and spike clipping of the curve editor's histograms.
#include "prep/kurvehist.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <semaphore>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/parallel.h"
#include "image/imgbuffer.h"

namespace {

// Also the size of the stack arrays in Row, FloatRun and ByteRun, so no run may be longer.
constexpr int kRun = 256;  // pixels read at a time
// A run adds at most kRun to a 16-bit bin, so 255 runs stay below 65536.
constexpr int kRunsPerFlush = 65535 / kRun;
// The upper limit of the semaphore's count, so a task must not be built with more slots than this.
constexpr int kMaxSlots = 10;
// The weights add up to 1, so a grey pixel keeps its value as luma, up to float rounding.
constexpr float kLumaR = 0.2126f, kLumaG = 0.7152f, kLumaB = 0.0722f;

float Luma(float r, float g, float b) { return kLumaR * r + kLumaG * g + kLumaB * b; }

// One histogram's counts for one worker, in 16-bit bins merged into the
// shared 32-bit ones every kRunsPerFlush runs. Two interleaved tables take
// alternate samples, so a run of equal samples does not wait on its own
// increments.
struct KurveHistAccum {
  KurveHist* target = nullptr;
  int n = 0;
  float loF = 0, invStepF = 0, lastBinF = 0;
  float minSeen = 1, maxSeen = 0;
  std::vector<uint16_t> bins16;
  int runs = 0;

  // Copies range and bin count from the target, so KurveHist::Reset must have run before. The seen
  // range starts inverted, minimum at hi and maximum at lo, so that samples inside the range
  // narrow it down to what occurs.
  void Init(KurveHist* t) {
    target = t;
    n = t->n;
    loF = static_cast<float>(t->lo);
    invStepF = static_cast<float>(1.0 / t->step);
    lastBinF = static_cast<float>(n - 1);
    minSeen = static_cast<float>(t->hi);
    maxSeen = static_cast<float>(t->lo);
    bins16.assign(2 * size_t(n), 0);
  }
  // The bin of a float sample; not-finite samples count in bin 0 and are
  // left out of the range seen. Branch-free, so the per-run loop vectorises.
  int BinOf(float v, float* lo, float* hi) const {
    // A NaN fails the comparison and an infinity exceeds the largest float, so one test catches
    // both.
    const bool finite = std::fabs(v) <= std::numeric_limits<float>::max();
    *lo = finite && v < *lo ? v : *lo;
    *hi = finite && v > *hi ? v : *hi;
    // Bins are centred on lo + k steps. Over [0, 1] in 256 bins, 0.3 lands at 76.8 and counts in
    // bin 77, while 1.0 lands at 256 and is held at the last bin, 255. Finite samples outside the
    // range thus pile up in the end bins.
    const float at = std::clamp((v - loF) * invStepF, 0.0f, lastBinF);
    // Adding and taking away 1.5 * 2^23 rounds a value below 2^22 to the
    // nearest integer, ties to even, in the default rounding mode.
    constexpr float kRound = 12582912.0f;
    // The sum has to be rounded to float before the subtraction. If the two steps were folded
    // together they would cancel, and the cast would cut 76.8 down to 76.
    const float shifted = at + kRound;
    const int b = static_cast<int>(shifted - kRound);
    return finite ? b : 0;
  }
  // Each bin number must lie in 0 .. n - 1, as it indexes the tables directly. A full run puts at
  // most 128 samples into either table, so 255 runs leave at most 32640 in one entry; an odd last
  // sample goes to the even table.
  void CountRun(const int* bins, int m) {
    uint16_t* even = bins16.data();
    uint16_t* odd = even + n;
    int i = 0;
    for (; i + 1 < m; i += 2) ++even[bins[i]], ++odd[bins[i + 1]];
    if (i < m) ++even[bins[i]];
    EndRun();
  }
  void EndRun() {
    // Counts runs, not samples, so a short run at the end of a row uses up a turn as well. A row
    // of 1920 pixels makes 8 runs, which means a merge about every 32 rows.
    if (++runs < kRunsPerFlush) return;
    Merge();
    runs = 0;
  }
  void Merge() {
    // Accumulators of different slots share this target, so bins and peak change only under its
    // lock.
    std::lock_guard<std::recursive_mutex> hold(target->lock);
    uint16_t* odd = bins16.data() + n;
    for (int b = 0; b < n; ++b) {
      target->bins[b] += bins16[b] + odd[b];
      // Clearing what was added lets Merge run again, as MergeAll does at the end, without
      // counting anything twice.
      bins16[b] = odd[b] = 0;
      target->peak = std::max(target->peak, target->bins[b]);
    }
  }
};

// Each Run takes a free slot of four accumulators, so no two threads share
// one; the semaphore admits no more callers than there are slots.
class KurveCountTask : public ParallelTask {
 public:
  // The histograms must be reset already and outlive the task, since the accumulators keep
  // pointers to them. One permit is released for each slot put on the free list.
  KurveCountTask(ImgBuffer* image, KurveHist* hists, int slotCount, bool floatPath)
      : image(image), floatPath(floatPath), slots(slotCount), free(0) {
    for (int s = 0; s < slotCount; ++s) {
      for (int h = 0; h < kKurveGathered; ++h) slots[s][h].Init(&hists[h]);
      freeList.push_back(s);
      free.release();
    }
  }
  void Run(int first, int count, int) override {
    // Waits until a permit is there, which means the list has a slot: back() on an empty list
    // would be undefined.
    free.acquire();
    int slot;
    {
      std::lock_guard<std::recursive_mutex> hold(taskLock);
      slot = freeList.back();
      freeList.pop_back();
    }
    for (int y = first; y < first + count && image->Wid() > 0; ++y) Row(slots[slot].data(), y);
    {
      std::lock_guard<std::recursive_mutex> hold(taskLock);
      // The slot goes back before the permit is released. The other way round, a waiting thread
      // could wake and find the list empty. Its counts stay in the accumulators for the next user
      // of the slot.
      freeList.push_back(slot);
    }
    free.release();
  }
  // Brings in what the slots hold since their last flush, and their seen ranges. It reads the
  // slots without taskLock, so no Run may still be active.
  void MergeAll() {
    for (auto& slot : slots)
      for (int h = 0; h < kKurveGathered; ++h) {
        KurveHistAccum& a = slot[h];
        a.Merge();
        a.target->minSeen = std::min(a.target->minSeen, a.minSeen);
        a.target->maxSeen = std::max(a.target->maxSeen, a.maxSeen);
      }
  }

 private:
  void Row(KurveHistAccum* a, int y) {
    const int width = image->Wid();
    for (int x = 0; x < width; x += kRun) {
      // The last run is shorter: a width of 1000 gives three runs of 256 and one of 232.
      const int m = std::min(kRun, width - x);
      int bins[kKurveGathered][kRun];
      if (floatPath)
        FloatRun(a, x, y, m, bins);
      else
        ByteRun(x, y, m, bins);
      for (int h = 0; h < kKurveGathered; ++h) a[h].CountRun(bins[h], m);
    }
  }
  void FloatRun(KurveHistAccum* a, int x, int y, int m, int (*bins)[kRun]) {
    float px[3 * kRun];
    image->GetRowFloat(x, y, m, px);
    float lo[kKurveGathered], hi[kKurveGathered];
    // The seen ranges are worked on in local copies and stored back after the run, so the vector
    // loop and the scalar rest continue from the same values.
    for (int h = 0; h < kKurveGathered; ++h) lo[h] = a[h].minSeen, hi[h] = a[h].maxSeen;
    int i = 0;
#ifdef __SSE2__
    i = FloatRunSse(a, px, m, bins, lo, hi);
#endif
    // Takes the up to three pixels left by the vector loop, or the whole run without SSE2.
    for (; i < m; ++i) {
      const float r = px[3 * i], g = px[3 * i + 1], b = px[3 * i + 2];
      bins[kKurveR][i] = a[kKurveR].BinOf(r, &lo[kKurveR], &hi[kKurveR]);
      bins[kKurveG][i] = a[kKurveG].BinOf(g, &lo[kKurveG], &hi[kKurveG]);
      bins[kKurveB][i] = a[kKurveB].BinOf(b, &lo[kKurveB], &hi[kKurveB]);
      bins[kKurveY][i] = a[kKurveY].BinOf(Luma(r, g, b), &lo[kKurveY], &hi[kKurveY]);
    }
    for (int h = 0; h < kKurveGathered; ++h) a[h].minSeen = lo[h], a[h].maxSeen = hi[h];
  }
#ifdef __SSE2__
  // Four pixels at a time, bin for bin what BinOf gives: the conversion
  // rounds to nearest, ties to even, as the scalar trick does, and luma
  // adds in the same order. Returns the pixels done.
  static int FloatRunSse(KurveHistAccum* a, const float* px, int m, int (*bins)[kRun], float* lo, float* hi) {
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 maxFinite = _mm_set1_ps(std::numeric_limits<float>::max());
    const __m128 zero = _mm_setzero_ps();
    __m128 vlo[kKurveGathered], vhi[kKurveGathered], org[kKurveGathered], inv[kKurveGathered], last[kKurveGathered];
    for (int h = 0; h < kKurveGathered; ++h) {
      vlo[h] = _mm_set1_ps(lo[h]), vhi[h] = _mm_set1_ps(hi[h]);
      org[h] = _mm_set1_ps(a[h].loF), inv[h] = _mm_set1_ps(a[h].invStepF), last[h] = _mm_set1_ps(a[h].lastBinF);
    }
    auto bin = [&](int h, __m128 v) {
      const __m128 finite = _mm_cmple_ps(_mm_and_ps(v, absMask), maxFinite);
      // A lane that is not finite is replaced by the present minimum, so it cannot change it; the
      // maximum below works alike.
      const __m128 seen = _mm_or_ps(_mm_and_ps(finite, v), _mm_andnot_ps(finite, vlo[h]));
      vlo[h] = _mm_min_ps(vlo[h], seen);
      vhi[h] = _mm_max_ps(vhi[h], _mm_or_ps(_mm_and_ps(finite, v), _mm_andnot_ps(finite, vhi[h])));
      // For a NaN lane _mm_max_ps returns its second operand, zero. An infinity is clamped to an
      // end bin here, and the mask in the next line moves it to bin 0, as in BinOf.
      const __m128 at = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sub_ps(v, org[h]), inv[h]), zero), last[h]);
      return _mm_and_si128(_mm_cvtps_epi32(at), _mm_castps_si128(finite));
    };
    int i = 0;
    for (; i + 4 <= m; i += 4) {
      // Twelve floats are exactly four pixels, so with i + 4 <= m the loads stay inside the run.
      const __m128 p0 = _mm_loadu_ps(px + 3 * i), p1 = _mm_loadu_ps(px + 3 * i + 4), p2 = _mm_loadu_ps(px + 3 * i + 8);
      // r0 g0 b0 r1 | g1 b1 r2 g2 | b2 r3 g3 b3 into r, g and b lanes.
      const __m128 r = _mm_shuffle_ps(_mm_shuffle_ps(p0, p0, _MM_SHUFFLE(3, 3, 0, 0)),
                                      _mm_shuffle_ps(p1, p2, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 g = _mm_shuffle_ps(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(0, 0, 1, 1)),
                                      _mm_shuffle_ps(p1, p2, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 b = _mm_shuffle_ps(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(1, 1, 2, 2)),
                                      _mm_shuffle_ps(p2, p2, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(kLumaR), r), _mm_mul_ps(_mm_set1_ps(kLumaG), g)),
                                  _mm_mul_ps(_mm_set1_ps(kLumaB), b));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bins[kKurveR] + i), bin(kKurveR, r));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bins[kKurveG] + i), bin(kKurveG, g));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bins[kKurveB] + i), bin(kKurveB, b));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bins[kKurveY] + i), bin(kKurveY, y));
    }
    // Folds the four lanes of each range back into one value.
    for (int h = 0; h < kKurveGathered; ++h) {
      float l[4], u[4];
      _mm_storeu_ps(l, vlo[h]);
      _mm_storeu_ps(u, vhi[h]);
      lo[h] = std::min({l[0], l[1], l[2], l[3]});
      hi[h] = std::max({u[0], u[1], u[2], u[3]});
    }
    return i;
  }
#endif
  // Byte values serve as bin numbers directly, so the histograms need at least 256 bins here,
  // which KurveHistRange gives for 8-bit frames. Luma is the quick (B + 2G + R) / 4, at most 255.
  // The seen range is not updated and stays as Reset left it.
  void ByteRun(int x, int y, int m, int (*bins)[kRun]) {
    uint8_t px[3 * kRun];
    image->GetRow8(x, y, m, px);
    for (int i = 0; i < m; ++i) {
      const int b = px[3 * i], g = px[3 * i + 1], r = px[3 * i + 2];
      bins[kKurveB][i] = b;
      bins[kKurveG][i] = g;
      bins[kKurveR][i] = r;
      bins[kKurveY][i] = (b + 2 * g + r) >> 2;
    }
  }

  ImgBuffer* image;
  bool floatPath;
  std::vector<std::array<KurveHistAccum, kKurveGathered>> slots;
  std::counting_semaphore<kMaxSlots> free;
  std::recursive_mutex taskLock;
  std::vector<int> freeList;
};

bool FloatImage(ImgBuffer* image) { return image && (image->Is16Bit() || image->FloatKind() != 0); }

}  // namespace

// `count` must be above 0, as it divides the range: [0, 1] in 256 bins gives a step of 1/256. The
// peak goes back to 0 because Merge only ever raises it.
void KurveHist::Reset(double from, double to, int count) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  lo = from;
  hi = to;
  n = count;
  step = (hi - lo) / n;
  bins.assign(n, 0);
  peak = 0;
  minSeen = static_cast<float>(hi);
  maxSeen = static_cast<float>(lo);
}

bool KurveHistRange(ImgBuffer* image, double x0, double x1, int plotWidth, double* lo, double* hi, int* n) {
  if (!FloatImage(image)) {
    *lo = 0, *hi = 1, *n = 256;
    // An 8-bit frame is counted; without a frame the caller gets the same range but false.
    return image != nullptr;
  }
  *lo = x0, *hi = x1, *n = std::min(1024, plotWidth);
  // Written as x1 > x0, the test also turns away a NaN at either end.
  if (*n > 40 && x1 > x0) return true;
  // Too narrow a plot or an empty range: empty histograms over [0, 1].
  *lo = 0, *hi = 1, *n = 256;
  return false;
}

void CountKurveHists(ImgBuffer* image, double lo, double hi, int n, KurveHist* hists, ParallelPool* pool) {
  // Comes before the early return, so a call without an image leaves empty histograms and not the
  // previous counts. It must also precede the task, whose accumulators copy the range.
  for (int h = 0; h < kKurveGathered; ++h) hists[h].Reset(lo, hi, n);
  if (!image || image->Hei() <= 0) return;
  const int threads = pool ? pool->threads : 0;
  // Without worker threads one slot is enough, since the calling thread then runs all rows itself.
  // With 8 slots and 1080 rows, the last argument to the pool's Run is 1080 / 16 = 67; it never
  // drops below 1.
  const int slotCount = threads > 0 ? std::min(threads, kMaxSlots) : 1;
  KurveCountTask task(image, hists, slotCount, FloatImage(image));
  const int height = image->Hei();
  if (pool && threads > 0)
    ParallelPool::Run(pool, &task, 0, height, std::max(1, height / (2 * slotCount)));
  else
    task.Run(0, height, 0);
  task.MergeAll();
}

double KurveMaxInput(const KurveHist* hists) {
  double m = 1.0;
  for (int i = 0; i < kKurveGathered; ++i) m = std::max(m, static_cast<double>(hists[i].maxSeen));
  return m;
}

void SmoothKurveHist(KurveHist* h, int width) {
  const int n = h->n;
  if (n < 3) return;
  // The | 1 makes an even width the next odd one, 4 becoming 5, so that the window has a centre
  // bin; the second term limits it to the histogram.
  const int w = std::min(width | 1, (n - 1) | 1), half = w >> 1;
  std::vector<double> wt(half + 1, 1.0);
  // The weights fall from 1 at the centre and would reach 0 one bin past the window. Width 3 gives
  // 1 and 0.707, width 5 gives 1, 0.866 and 0.5.
  for (int l = 1; l <= half; ++l) wt[l] = std::cos(l * (M_PI / 2) / (half + 1));
  // Sums must read the old counts; reading h->bins would feed bins already smoothed into their
  // right-hand neighbours.
  const std::vector<int32_t> before = h->bins;
  int32_t peak = 0;
  for (int i = 0; i < n; ++i) {
    // Near the ends the window shrinks equally on both sides, so it stays symmetric and inside the
    // array. At bin 0 and bin n - 1 it is a single bin.
    const int r = std::min({i, half, n - 1 - i});
    double s = before[i], weight = 1;
    for (int l = 1; l <= r; ++l) {
      // Converting before adding keeps two large counts from overflowing int32. With width 3 a
      // lone 100 becomes 100 / 2.414, rounded to 41, and each neighbour 29.
      s += wt[l] * (static_cast<double>(before[i - l]) + before[i + l]);
      weight += 2 * wt[l];
    }
    h->bins[i] = static_cast<int32_t>(std::nearbyint(s / weight));
    peak = std::max(peak, h->bins[i]);
  }
  h->peak = peak;
}

void SaturateKurveHist(KurveHist* h, int width) {
  const int n = h->n;
  // Needs peak to equal the highest bin, as Merge and SmoothKurveHist leave it. The first stretch
  // of bins at the peak is taken as the spike, and e is its middle.
  int c = 0;
  while (c < n && h->bins[c] != h->peak) ++c;
  int d = c;
  while (d + 1 < n && h->bins[d + 1] == h->peak) ++d;
  const int e = (c + d) >> 1, m = width + 6;
  // A bin of at least 15% of the peak further than m bins from e means the spike is not alone, and
  // the histogram stays as it is.
  const int32_t t = static_cast<int32_t>(std::nearbyint(0.15 * h->peak));
  for (int j = 0; j < n; ++j)
    if (h->bins[j] >= t && std::abs(j - e) > m) return;
  int32_t f = 0;
  for (int j = 0; j < n; ++j)
    if (j < e - m || j >= e + m) f = std::max(f, h->bins[j]);
  // With a peak of 1000 and nothing above 100 away from it, the new peak is 120 and the spike is
  // cut to that.
  h->peak = static_cast<int32_t>(std::nearbyint(1.2 * f));
  for (int32_t& b : h->bins) b = std::min(b, h->peak);
}

void FinishKurveHists(KurveHist* hists, int histMode, int kernel, int saturation) {
  for (int i = 0; i < kKurveGathered; ++i) {
    int k = 0;
    // Kernel 3 in mode 2 smooths with 3; in another mode kernel 3 does nothing and kernel 9
    // smooths with 3.
    if (histMode == 2 ? kernel != 0 : kernel > 4) {
      k = histMode == 2 ? kernel : 3;
      SmoothKurveHist(&hists[i], k);
    }
    // Follows the smoothing, which spreads a spike and recomputes the peak. k widens the zone
    // counted as the spike, from 6 bins either side when unsmoothed to 9 after a width of 3.
    if (saturation) SaturateKurveHist(&hists[i], k);
  }
}
