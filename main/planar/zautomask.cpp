// The planar automatic mask: see the header.
#include "planar/zautomask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/imgbuffer.h"
#include "planar/pose/cornermap.h"
#include "planar/planarrun.h"
#include "planar/zfilter.h"
#include "planar/zsampler.h"
#include "planar/zwarp.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/predict.h"

namespace {

// The coverage step's smoothing: not normalised (sum about 1.308).
const float kCoverageKernel[3] = {0.31235221f, 0.28491139f, 0.21307038f};

// The row tasks walk two images with one x and y, so sizes, strides and channel count must all
// agree. On a mismatch BestOffset returns at once and ZMakeAutoMask gives no mask.
bool SameGeometry(const ZImage* a, const ZImage* b) {
  return a->wid == b->wid && a->hei == b->hei && a->cstride == b->cstride && a->lstride == b->lstride &&
         a->nchan == b->nchan;
}

void ZeroPad(ZImage* img, int y) {
  for (int c = 0; c < img->nchan; ++c)
    std::memset(img->Row(y, c) + img->wid, 0, (img->cstride - img->wid) * sizeof(float));
}

// Marks where two planes differ. Channel 0 is the weight and the rest are picture. A differing
// pixel gets the product of both weights, so one with no weight in either plane never counts as
// changed.
class ZDiffThresTask : public ParallelTask {
 public:
  ZDiffThresTask(const ZImage* a, const ZImage* b, ZImage* d, float t) : a(a), b(b), d(d), t(t) {}
  void Run(int first, int count, int) override {
    const int picture = a->nchan - 1;
    // The three channel differences are summed, not averaged, so the threshold is tripled to
    // match: 30.6 for one channel becomes 91.8 for RGB.
    const float level = picture == 3 ? 3 * t : t;
    for (int y = first; y < first + count; ++y) {
      float* out = d->Row(y, 0);
      const float *wa = a->Row(y, 0), *wb = b->Row(y, 0);
      for (int x = 0; x < a->wid; ++x) {
        float diff = 0;
        for (int c = 1; c <= picture; ++c) diff += std::fabs(a->Row(y, c)[x] - b->Row(y, c)[x]);
        out[x] = level <= diff ? wa[x] * wb[x] : 0.0f;
      }
      ZeroPad(d, y);
    }
  }
  const ZImage *a, *b;
  ZImage* d;
  float t;
};

// Turns channel 0 into exact 0 or 1 in place. With over set, a value equal to the level gives 1;
// without it, the same value gives 0.
class ZThresholdTask : public ParallelTask {
 public:
  ZThresholdTask(ZImage* img, float level, bool over) : img(img), level(level), over(over) {}
  void Run(int first, int count, int) override {
    for (int y = first; y < first + count; ++y) {
      float* row = img->Row(y, 0);
      for (int x = 0; x < img->wid; ++x) row[x] = (over ? row[x] >= level : row[x] < level) ? 1.0f : 0.0f;
      ZeroPad(img, y);
    }
  }
  ZImage* img;
  float level;
  bool over;
};

// Horizontal pass with the row's end pixels repeated. The output must not be the input, because
// dst[x] is written while src[x] is still needed by its neighbours.
class ZHPIPRTask : public ParallelTask {
 public:
  ZHPIPRTask(const ZImage* in, ZImage* out, const float* k, int h) : in(in), out(out), k(k), h(h) {}
  void Run(int first, int count, int) override {
    const int w = in->wid;
    for (int y = first; y < first + count; ++y) {
      for (int c = 0; c < in->nchan; ++c) {
        const float* src = in->Row(y, c);
        float* dst = out->Row(y, c);
        for (int x = 0; x < w; ++x) dst[x] = k[0] * src[x];
        for (int i = 1; i <= h; ++i) {
          for (int x = 0; x < w; ++x) dst[x] += k[i] * src[std::min(x + i, w - 1)];
          for (int x = 0; x < w; ++x) dst[x] += k[i] * src[std::max(x - i, 0)];
        }
      }
      ZeroPad(out, y);
    }
  }
  const ZImage* in;
  ZImage* out;
  const float* k;
  int h;
};

// Vertical pass with the top and bottom rows repeated. It reads rows belonging to other threads'
// blocks, so it too needs an output apart from its input.
class ZVPIPRTask : public ParallelTask {
 public:
  ZVPIPRTask(const ZImage* in, ZImage* out, const float* k, int h) : in(in), out(out), k(k), h(h) {}
  void Run(int first, int count, int) override {
    const int w = in->wid, last = in->hei - 1;
    for (int y = first; y < first + count; ++y) {
      for (int c = 0; c < in->nchan; ++c) {
        float* dst = out->Row(y, c);
        for (int i = h; i >= 1; --i) {
          const float *up = in->Row(std::max(y - i, 0), c), *down = in->Row(std::min(y + i, last), c);
          // The outermost pair assigns rather than adds, which overwrites whatever the output held
          // before. With h at 0 there is no pair, so the centre tap has to assign instead.
          if (i == h)
            for (int x = 0; x < w; ++x) dst[x] = k[i] * (up[x] + down[x]);
          else
            for (int x = 0; x < w; ++x) dst[x] += k[i] * (up[x] + down[x]);
        }
        const float* mid = in->Row(y, c);
        if (h == 0)
          for (int x = 0; x < w; ++x) dst[x] = k[0] * mid[x];
        else
          for (int x = 0; x < w; ++x) dst[x] += k[0] * mid[x];
      }
      ZeroPad(out, y);
    }
  }
  const ZImage* in;
  ZImage* out;
  const float* k;
  int h;
};

// Histogram of weighted differences. Each thread index owns 256 bins of its own, so no locking is
// needed; the index must stay below the count given to the constructor.
class ZHistDiffTask : public ParallelTask {
 public:
  ZHistDiffTask(const ZImage* a, const ZImage* b, int c, double scale, int threads)
      : a(a), b(b), c(c), scale(scale), hist((size_t)threads * 256, 0) {}
  void Run(int first, int count, int t) override {
    long long* h = hist.data() + (size_t)t * 256;
    for (int y = first; y < first + count; ++y)
      for (int x = 0; x < a->wid; ++x) {
        // Equal pixels give 127.5, which rounds to bin 128. Larger differences are clamped to bins
        // 1 to 255, so the index stays inside the thread's slice.
        const double v = 127.5 + scale * (a->Row(y, c)[x] - b->Row(y, c)[x]);
        const int bin = (int)std::lround(std::min(std::max(v, 1.0), 255.0));
        // The weight product is rounded to a whole count, so a pair whose product is under 0.5
        // adds nothing.
        h[bin] += std::lround((double)a->Row(y, 0)[x] * b->Row(y, 0)[x]);
      }
  }
  const ZImage *a, *b;
  int c;
  double scale;
  std::vector<long long> hist;
};

int Threads() { return ThePool && ThePool->threads > 0 ? ThePool->threads : 1; }

}  // namespace

void ZFilterPIPR(ZImage* x, const float* kH, int hH, const float* kV, int hV, ZImage* s) {
  if (!x || x->wid <= 0 || x->hei <= 0) return;
  QM_ASSERT(s->cstride == x->cstride && s->lstride == x->lstride);
  ZHPIPRTask horizontal(x, s, kH, hH);
  ParallelPool::Run(ThePool, &horizontal, 0, x->hei, 4);
  QM_ASSERT(s->cstride == x->cstride && s->lstride == x->lstride);
  ZVPIPRTask vertical(s, x, kV, hV);
  ParallelPool::Run(ThePool, &vertical, 0, x->hei, 4);
}

// Slides a window as wide as plus or minus the threshold over the merged histogram and logs the
// centre of the fullest one. The images are left as they were, so the mask does not depend on the
// result.
void BestOffset(int c, const ZImage* a, const ZImage* b, float t) {
  if (!SameGeometry(a, b) || c < 1 || c >= a->nchan) return;
  const double scale = 255.0 / a->white;
  const int threads = Threads();
  ZHistDiffTask task(a, b, c, scale, threads);
  ParallelPool::Run(ThePool, &task, 0, a->hei, 4);
  long long bins[256] = {};
  for (int k = 0; k < threads; ++k)
    for (int i = 0; i < 256; ++i) bins[i] += task.hist[(size_t)k * 256 + i];
  const int n = (int)std::lround(2 * t * scale);
  DebugLog("BestOffset chan %d thres %lg ithr %d\n", c, (double)t, n);
  // Bin 255 also holds everything clamped from above, which would draw the window to the end.
  bins[0] = bins[255] = 0;
  if (n > 255 || n < 0) return;
  // Starting below zero makes the first window win even when the histogram is empty; ties keep the
  // lowest window.
  long long best = -1;
  int bestK = n;
  for (int k = n; k <= 256; ++k) {
    long long sum = 0;
    for (int i = k - n; i < k; ++i) sum += bins[i];
    if (sum > best) best = sum, bestK = k;
  }
  // The window covers bins bestK - n to bestK - 1, whose middle is bestK - (n + 1) / 2. With n =
  // 61, bestK = 159 and scale 1, the middle is bin 128 and the offset 0.5.
  DebugLog("besti %d bestctr %lg\n", bestK, (bestK - (n + 1) * 0.5 - 127.5) / scale);
}

float ZTailLevel(const float* k, int e, double s) {
  if (e < 0) return 0;
  // tail[j] is the sum of taps j to e, and the extra zero at e + 1 lets the last interval
  // interpolate down to nothing. Taps {0.5, 0.25} give tails {0.75, 0.25, 0}, so s = 0.5 returns
  // 0.5.
  std::vector<double> tail(e + 2, 0.0);
  for (int j = e; j >= 0; --j) tail[j] = tail[j + 1] + k[j];
  for (int j = e; j >= 0; --j)
    if (j <= s && s < j + 1) return (float)(tail[j] + (tail[j + 1] - tail[j]) * (s - j));
  return 0;
}

ZImage* ZGrabPlane(PlanarRun* run, int frame, int w, int h, int rgb) {
  QilI* scene = run->scene;
  Vector rec[4];
  double uv[8];
  int is3D = 0;
  scene->GetPlanarCorners(run->tracker, frame, rec, &is3D, uv);
  run->is3D = is3D;
  double corners[12];
  for (int k = 0; k < 4; ++k) corners[3 * k] = rec[k].x, corners[3 * k + 1] = rec[k].y, corners[3 * k + 2] = rec[k].z;
  int sw = 1, sh = 1;
  ZWarpSize(run->width, run->height, corners, is3D, &sw, &sh, run->aspect, 1.0);
  // Source pixels per pattern pixel. A plane 300 wide going into a pattern of 100 gives 3, hence a
  // kernel width of 1.95 and, after trimming, a half width of 5.
  const float rx = (float)sw / w, ry = (float)sh / h;
  float *kx = nullptr, *ky = nullptr;
  int hx = 0, hy = 0;
  if (rx >= 1.2f || ry >= 1.2f) {
    kx = GaussKernel(0.65 * rx, &hx);
    ky = GaussKernel(0.65 * ry, &hy);
    // Filtering is done on both axes or on neither, since ZFilterRing asserts half widths of at
    // least 1. A strongly squeezed axis, such as a ratio of 0.2, rounds to 0.
    if (hx == 0 || hy == 0) {
      delete[] kx;
      delete[] ky;
      kx = ky = nullptr;
      hx = hy = 0;
    }
  }
  int cmin = 1 << 30, cmax = -(1 << 30), rmin = 1 << 30, rmax = -(1 << 30);
  for (int k = 0; k < 4; ++k) {
    const double col = std::nearbyint((1 + uv[2 * k]) * 0.5 * run->width - 0.5);
    const double row = std::nearbyint((1 + uv[2 * k + 1]) * 0.5 * run->height - 0.5);
    if (!std::isfinite(col) || !std::isfinite(row)) continue;
    // The clamp keeps the cast to int and the margins added later from overflowing when a corner
    // lies extremely far away.
    cmin = (int)std::clamp(std::min<double>(cmin, col), -1e9, 1e9);
    cmax = (int)std::clamp(std::max<double>(cmax, col), -1e9, 1e9);
    rmin = (int)std::clamp(std::min<double>(rmin, row), -1e9, 1e9);
    rmax = (int)std::clamp(std::max<double>(rmax, row), -1e9, 1e9);
  }
  ZImage* out = nullptr;
  ZImage* sample = nullptr;
  if (cmin <= cmax && rmin <= rmax) {
    // The filters shorten each side by the half width, so the rectangle is grown by that much plus
    // a few pixels for the warp's sampling.
    ZRect rect = {cmin - hx - 4, rmin - hy - 4, cmax + hx + 5, rmax + hy + 5};
    if (ImgBuffer* img = PlanarGetFrame(scene, run->shot, frame)) {
      sample = ZSampleImage(img, rgb ? kZChanRGB : run->channel, &rect);
      img->Release();
    }
  }
  if (sample && kx) {
    // Small samples take the ring filter, which runs on the calling thread; larger ones use the
    // pool. If either returns null, no plane is grabbed.
    const bool small = sample->wid <= 31 && sample->hei <= 31;
    ZImage* filtered = small ? ZFilterRing(sample, kx, hx, ky, hy) : ZFilterI2I(sample, kx, hx, ky, hy);
    ZImageFree(sample);
    sample = filtered;
  }
  delete[] kx;
  delete[] ky;
  if (sample) {
    if (ZSampler* s = ZMakeSampler(sample)) {
      ZPickSampler(s);
      out = ZWarp(nullptr, s, corners, is3D, w, h, ZRect{0, 0, w - 1, h - 1});
      std::free(s);
    }
    ZImageFree(sample);
  }
  return out;
}

ZImage* ZMakeAutoMask(PlanarRun* run, int frame, int w, int h) {
  QilI* scene = run->scene;
  const int t = run->tracker;
  const int mainFrame = scene->GetSafeType(A_TRACKER, t, TrkF::PlanarMainFrame) == DT_INT
                            ? scene->GetInt(A_TRACKER, t, TrkF::PlanarMainFrame)
                            : -1;
  if (mainFrame < 0) return nullptr;
  const int src = FindTrackedFrameNear(scene, t, frame);
  if (src < 0 || src == mainFrame) return nullptr;
  const int rgb = run->autoMask == 2;
  ZImage* a = ZGrabPlane(run, mainFrame, w, h, rgb);
  ZImage* b = ZGrabPlane(run, src, w, h, rgb);
  if (!a || !b) {
    ZImageFree(a);
    ZImageFree(b);
    return nullptr;
  }
  auto field = [&](int f, double fallback) {
    return scene->GetSafeType(A_TRACKER, t, f) == DT_DBL ? scene->GetDouble(A_TRACKER, t, f) : fallback;
  };
  // The setting is a fraction of the white level: 0.12 with white at 255 gives 30.6.
  const float threshold = (float)field(TrkF::PlanarAutoThreshold, 0.12) * a->white;
  if (run->lighting != 0) {
    BestOffset(1, a, b, threshold);
    if (a->nchan == 4) BestOffset(2, a, b, threshold), BestOffset(3, a, b, threshold);
  }
  ZImage* d = SameGeometry(a, b) ? ZImageNew(w, h, 1) : nullptr;
  if (d) {
    ZDiffThresTask diff(a, b, d, threshold);
    ParallelPool::Run(ThePool, &diff, 0, h, 4);
  }
  ZImageFree(a);
  ZImageFree(b);
  if (!d) return nullptr;
  ZImage* s = ZImageNew(w, h, 1);
  if (!s) {
    ZImageFree(d);
    return nullptr;
  }
  // Smooths the change map so that isolated pixels drop out: a lone pixel of weight 1 keeps only
  // about 0.098 at its centre, below the default coverage of 0.5.
  ZFilterPIPR(d, kCoverageKernel, 2, kCoverageKernel, 2, s);
  ZThresholdTask over(d, (float)field(TrkF::PlanarAutoCoverage, 0.5), true);
  ParallelPool::Run(ThePool, &over, 0, h, 6);
  const double spread = std::min(w, h) * field(TrkF::PlanarAutoSpread, 0.02);
  int e = 0;
  float* g = GaussKernel(spread, &e);
  // Along a straight edge, the blurred map at distance spread from the changed area equals this
  // tail. For a 100 x 100 mask at the default 0.02, spread is 2 pixels, e is 5 and the level about
  // 0.14.
  const float level = ZTailLevel(g, e, spread);
  // With a shorter kernel the blur is skipped, and the threshold below merely inverts the 0 and 1
  // map.
  if (e >= 2) ZFilterPIPR(d, g, e, g, e, s);
  delete[] g;
  // Pixels under the level become 1, which turns the map of changes into a map of what to keep,
  // with the dropped area widened by about spread.
  ZThresholdTask under(d, level, false);
  ParallelPool::Run(ThePool, &under, 0, h, 6);
  ZImageFree(s);
  return d;
}
