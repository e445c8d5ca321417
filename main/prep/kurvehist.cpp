// Counting, smoothing and spike clipping of the curve editor's histograms.
#include "prep/kurvehist.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <semaphore>

#include "core/parallel.h"
#include "image/imgbuffer.h"

namespace {

constexpr int kRun = 256;           // pixels read at a time
constexpr int kFlushLimit = 40000;  // a local bin merges once it passes this
constexpr int kFlushPeak = 286;     // 65535 - 256 * 256: a run cannot wrap below it
constexpr int kMaxSlots = 10;

struct KurveHistAccum {
  KurveHist* target = nullptr;
  int n = 0;
  float loF = 0, invStepF = 0, lastBinF = 0;
  float minSeen = 1, maxSeen = 0;
  std::vector<uint16_t> bins16;
  int localPeak = 0, dirtyLo = 0, dirtyHi = -1;

  void Init(KurveHist* t) {
    target = t;
    n = t->n;
    loF = static_cast<float>(t->lo);
    invStepF = static_cast<float>(1.0 / t->step);
    lastBinF = static_cast<float>(n - 1);
    minSeen = static_cast<float>(t->hi);
    maxSeen = static_cast<float>(t->lo);
    bins16.assign(n, 0);
    dirtyLo = n;
  }
  void Count(int b) {
    const int c = ++bins16[b];
    localPeak = std::max(localPeak, c);
    if (c > kFlushLimit) dirtyLo = std::min(dirtyLo, b), dirtyHi = std::max(dirtyHi, b);
  }
  void CountFloat(float v) {
    if (!std::isfinite(v)) {
      Count(0);
      return;
    }
    minSeen = std::min(minSeen, v);
    maxSeen = std::max(maxSeen, v);
    const float at = std::clamp((v - loF) * invStepF, 0.0f, lastBinF);
    // Adding and taking away 1.5 * 2^23 rounds a value below 2^22 to the
    // nearest integer, ties to even, in the default rounding mode.
    constexpr float kRound = 12582912.0f;
    const float shifted = at + kRound;
    Count(static_cast<int>(shifted - kRound));
  }
  void Merge(int from, int to) {
    std::lock_guard<std::recursive_mutex> hold(target->lock);
    for (int b = from; b <= to; ++b) {
      target->bins[b] += bins16[b];
      bins16[b] = 0;
      target->peak = std::max(target->peak, target->bins[b]);
    }
  }
  void FlushIfNear() {
    if (localPeak < kFlushPeak) return;
    Merge(dirtyLo, dirtyHi);
    dirtyLo = n;
    dirtyHi = -1;
    localPeak = 0;
  }
};

// Each Run takes a free slot of four accumulators, so no two threads share
// one; the semaphore admits no more callers than there are slots.
class KurveCountTask : public ParallelTask {
 public:
  KurveCountTask(ImgBuffer* image, KurveHist* hists, int slotCount, bool floatPath)
      : image(image), floatPath(floatPath), slots(slotCount), free(0) {
    for (int s = 0; s < slotCount; ++s) {
      for (int h = 0; h < kKurveGathered; ++h) slots[s][h].Init(&hists[h]);
      freeList.push_back(s);
      free.release();
    }
  }
  void Run(int first, int count, int) override {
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
      freeList.push_back(slot);
    }
    free.release();
  }
  void MergeAll() {
    for (auto& slot : slots)
      for (int h = 0; h < kKurveGathered; ++h) {
        KurveHistAccum& a = slot[h];
        a.Merge(0, a.n - 1);
        a.target->minSeen = std::min(a.target->minSeen, a.minSeen);
        a.target->maxSeen = std::max(a.target->maxSeen, a.maxSeen);
      }
  }

 private:
  void Row(KurveHistAccum* a, int y) {
    const int width = image->Wid();
    for (int x = 0; x < width; x += kRun) {
      const int m = std::min(kRun, width - x);
      for (int h = 0; h < kKurveGathered; ++h) a[h].FlushIfNear();
      if (floatPath) {
        float px[3 * kRun];
        image->GetRowFloat(x, y, m, px);
        for (int i = 0; i < m; ++i) {
          const float r = px[3 * i], g = px[3 * i + 1], b = px[3 * i + 2];
          a[kKurveR].CountFloat(r);
          a[kKurveG].CountFloat(g);
          a[kKurveB].CountFloat(b);
          a[kKurveY].CountFloat(0.2126f * r + 0.7152f * g + 0.0722f * b);
        }
      } else {
        uint8_t px[3 * kRun];
        image->GetRow8(x, y, m, px);
        for (int i = 0; i < m; ++i) {
          const int b = px[3 * i], g = px[3 * i + 1], r = px[3 * i + 2];
          a[kKurveB].Count(b);
          a[kKurveG].Count(g);
          a[kKurveR].Count(r);
          a[kKurveY].Count((b + 2 * g + r) >> 2);
        }
      }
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
    return image != nullptr;
  }
  *lo = x0, *hi = x1, *n = std::min(1024, plotWidth);
  if (*n > 40 && x1 > x0) return true;
  // Too narrow a plot or an empty range: empty histograms over [0, 1].
  *lo = 0, *hi = 1, *n = 256;
  return false;
}

void CountKurveHists(ImgBuffer* image, double lo, double hi, int n, KurveHist* hists, ParallelPool* pool) {
  for (int h = 0; h < kKurveGathered; ++h) hists[h].Reset(lo, hi, n);
  if (!image || image->Hei() <= 0) return;
  const int threads = pool ? pool->threads : 0;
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
  const int w = std::min(width | 1, (n - 1) | 1), half = w >> 1;
  std::vector<double> wt(half + 1, 1.0);
  for (int l = 1; l <= half; ++l) wt[l] = std::cos(l * (M_PI / 2) / (half + 1));
  const std::vector<int32_t> before = h->bins;
  int32_t peak = 0;
  for (int i = 0; i < n; ++i) {
    const int r = std::min({i, half, n - 1 - i});
    double s = before[i], weight = 1;
    for (int l = 1; l <= r; ++l) {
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
  int c = 0;
  while (c < n && h->bins[c] != h->peak) ++c;
  int d = c;
  while (d + 1 < n && h->bins[d + 1] == h->peak) ++d;
  const int e = (c + d) >> 1, m = width + 6;
  const int32_t t = static_cast<int32_t>(std::nearbyint(0.15 * h->peak));
  for (int j = 0; j < n; ++j)
    if (h->bins[j] >= t && std::abs(j - e) > m) return;
  int32_t f = 0;
  for (int j = 0; j < n; ++j)
    if (j < e - m || j >= e + m) f = std::max(f, h->bins[j]);
  h->peak = static_cast<int32_t>(std::nearbyint(1.2 * f));
  for (int32_t& b : h->bins) b = std::min(b, h->peak);
}

void FinishKurveHists(KurveHist* hists, int histMode, int kernel, int saturation) {
  for (int i = 0; i < kKurveGathered; ++i) {
    int k = 0;
    if (histMode == 2 ? kernel != 0 : kernel > 4) {
      k = histMode == 2 ? kernel : 3;
      SmoothKurveHist(&hists[i], k);
    }
    if (saturation) SaturateKurveHist(&hists[i], k);
  }
}
