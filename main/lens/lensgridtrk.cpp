/*
 * Finds the dots or checker corners of a lens grid in one frame and makes trackers on them. A
 * checkerboard is first turned by FilterCheckeredCorners into dark spots on white, so both kinds
 * of grid pass through FindLensGridSpots. CreateLensGridTrackers then places trackers on the
 * spots, refines them in parallel with LGFindTask, moves checker corners onto their edge crossing
 * with LGPolishTask, writes the keys back and deletes trackers that met on one spot. The tasks
 * collect positions in arrays by row, and the keys are written after they end. Positions run from
 * -1 to 1, but the polish works in pixels.
 */
#include "lens/lensgridtrk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/kernels.h"
#include "core/parallel.h"
#include "image/imgbuffer.h"
#include "image/pixbuf.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "scene/shots/shotimages.h"
#include "tracker/blipfilt.h"
#include "tracker/access/trackeraxs.h"
#include "tracker/trackframe.h"
#include "tracker/trackimages.h"
#include "image/region16.h"

namespace {

constexpr int kChunk = 128;           // source pixels read at a time
constexpr int kBins = 384;            // contrast histogram, 64 levels a bin
constexpr uint32_t kMinContrast = 257;
constexpr uint32_t kTrackerContrast = 2560;  // bin 40 and up
constexpr int kSymmetricSpot = 3;
// The polish window's half as a part of the grid step: a board's outer row
// cut to half a square puts its border half a step from the corner, and a
// window reaching that far settles between the two.
constexpr double kPolishReach = 0.3;

struct AlignedFree {
  void operator()(float* p) const { std::free(p); }
};
using FloatRow = std::unique_ptr<float[], AlignedFree>;
// aligned_alloc wants a size that is a multiple of the alignment, hence the rounding to 16 floats:
// 100 floats become 112, or 448 bytes, plus 64 = 512. The memory is not cleared, and it has to go
// back through free, as AlignedFree does.
FloatRow NewRow(int n) {
  return FloatRow(static_cast<float*>(std::aligned_alloc(64, static_cast<size_t>((n + 15) / 16) * 16 * sizeof(float) + 64)));
}

// Rows of the corner response: the two quadrant kernels A, B correlated with
// the grey rows, the response A^2 + B^2.
class LGCheckerTask : public ParallelTask {
 public:
  LGCheckerTask(ImgBuffer* src, MonoFloat* out, float mid, const std::vector<float>& a, const std::vector<float>& b,
                int hx, int hy, int threads)
      : src(src), out(out), W(src->Wid()), mid(mid), a(a), b(b), hx(hx), hy(hy), maxima(threads, 0.0f) {
    // Each thread number has its own buffers and its own maximum, so rows can run at once without
    // a lock.
    for (int t = 0; t < threads; ++t) {
      grey.push_back(NewRow(W + 2 * hx));
      accA.push_back(NewRow(W));
      accB.push_back(NewRow(W));
    }
  }
  void Run(int first, int count, int thread) override {
    float* g = grey[thread].get();
    float* A = accA[thread].get();
    float* B = accB[thread].get();
    const int span = W - 2 * hx;  // the columns hx .. W - hx - 1
    float rgb[3 * kChunk];
    std::vector<float> row(W);
    for (int y = first; y < first + count; ++y) {
      std::memset(A, 0, sizeof(float) * W);
      std::memset(B, 0, sizeof(float) * W);
      // Rows y - hy to y + hy are read, so the caller may hand out only rows hy to H - hy - 1.
      for (int i = -hy; i <= hy; ++i) {
        for (int x = 0; x < W; x += kChunk) {
          const int n = std::min(kChunk, W - x);
          src->GetRowFloat(x, y + i, n, rgb);
          // With mid taken off, bright and dark squares lie at about +half and -half, which the
          // division by half built into the kernels brings to +1 and -1.
          for (int k = 0; k < n; ++k) g[x + k] = 0.5f * rgb[3 * k + 1] + 0.25f * (rgb[3 * k] + rgb[3 * k + 2]) - mid;
        }
        const int ki = (i + hy) * (2 * hx + 1);
        for (int j = -hx; j <= hx; ++j) {
          // Output column c reads grey column c + j, for c in hx .. W - hx - 1.
          VecAddScaled(A + hx, g + hx + j, span, a[ki + j + hx]);
          VecAddScaled(B + hx, g + hx + j, span, b[ki + j + hx]);
        }
      }
      float top = maxima[thread];
      for (int c = 0; c < W; ++c) {
        const bool inside = c >= hx && c < W - hx;
        const float v = inside ? std::max(0.0f, A[c] * A[c] + B[c] * B[c]) : 0.0f;
        row[c] = v;
        top = std::max(top, v);
      }
      maxima[thread] = top;
      out->PutGrayRowFloat(0, y, W, row.data());
    }
  }
  float Maximum() const { return *std::max_element(maxima.begin(), maxima.end()); }

 private:
  ImgBuffer* src;
  MonoFloat* out;
  int W;
  float mid;
  const std::vector<float>& a;
  const std::vector<float>& b;
  int hx, hy;
  std::vector<FloatRow> grey, accA, accB;
  std::vector<float> maxima;
};

// The level statistics of the central window: mid level and half contrast.
void Levels(ImgBuffer* src, float* mid, float* half) {
  const int W = src->Wid(), H = src->Hei();
  const int x0 = 3 * W / 8, x1 = 5 * W / 8, y0 = 3 * H / 8, y1 = 5 * H / 8;
  const int n = x1 - x0 + 1;
  std::vector<float> rgb(3 * static_cast<size_t>(n));
  auto grey = [&](int y, std::vector<float>* g) {
    src->GetRowFloat(x0, y, n, rgb.data());
    g->resize(n);
    for (int k = 0; k < n; ++k) (*g)[k] = 0.5f * rgb[3 * k + 1] + 0.25f * (rgb[3 * k] + rgb[3 * k + 2]);
  };
  std::vector<float> g;
  double sum = 0;
  long count = 0;
  for (int y = y0; y <= y1; y += 3) {
    grey(y, &g);
    for (float v : g) sum += v, ++count;
  }
  // This mean, from a third of the rows, only splits the pixels. The means of the two sides then
  // give the levels: bright 0.8 and dark 0.2 make mid 0.5 and half 0.3.
  const double mean = count ? sum / count : 0;
  double bright = 0, dark = 0;
  long nb = 0, nd = 0;
  for (int y = y0; y <= y1; ++y) {
    grey(y, &g);
    for (float v : g) {
      if (v >= mean) bright += v, ++nb;
      else dark += v, ++nd;
    }
  }
  // A side with no pixels falls back to the mean, so an even window gives a half of about 0.
  bright = nb ? bright / nb : mean;
  dark = nd ? dark / nd : mean;
  *mid = static_cast<float>((dark + bright) / 2);
  *half = static_cast<float>((bright - dark) / 2);
}

// Rounds up to about four blocks per thread, at least one item each: 200 items on 8 threads give
// 7. Returns 0 without a pool or threads, and CreateLensGridTrackers then passes no pool at all.
int BlockSize(int n, ParallelPool* pool) {
  const int threads = pool ? pool->threads : 0;
  return threads > 0 ? std::max(1, (n + 4 * threads - 1) / (4 * threads)) : 0;
}

}  // namespace

// The kernels follow the cosine and sine of twice the angle, so like the squares round a corner
// they change sign every quarter turn, while a straight edge through the centre sums to about
// nothing. The sum of the two squared results stays nearly the same however the board is turned.
// The caller owns the returned image; null means the frame is too small, with the reason in *error
// if given.
MonoFloat* FilterCheckeredCorners(ImgBuffer* image, double s, double aspect, ParallelPool* pool,
                                  std::string* error) {
  const int W = image->Wid(), H = image->Hei();
  const double pa = H * aspect / W;
  // With s = 4 the half width is rint(11.2) = 11 columns, a kernel 23 wide. Further out the weight
  // is nearly gone: at 2.8 s it is about 0.001, against 0.43 at its peak.
  const int hx = std::max(1, static_cast<int>(std::rint(2.8 * s)));
  const int hy = std::max(1, static_cast<int>(std::rint(2.8 * s / pa)));
  if (W <= 2 * hx || H <= 2 * hy) {
    if (error) *error = "The frame is smaller than the corner filter";
    return nullptr;
  }
  const double sx = 1 / s, sy = pa / s;
  auto* out = new MonoFloat(W, H, nullptr, 1, 1.0f);
  std::vector<float> zero(W, 0.0f);
  // The task leaves the hy rows at top and bottom alone, and the last loop reads each row, so they
  // must be zeroed here.
  for (int y = 0; y < hy; ++y) out->PutGrayRowFloat(0, y, W, zero.data());
  for (int y = H - hy; y < H; ++y) out->PutGrayRowFloat(0, y, W, zero.data());
  float mid, half;
  Levels(image, &mid, &half);
  const int kw = 2 * hx + 1, kh = 2 * hy + 1;
  std::vector<float> a(static_cast<size_t>(kw) * kh), b(a.size());
  double sa = 0, sb = 0;
  for (int i = -hy; i <= hy; ++i)
    for (int j = -hx; j <= hx; ++j) {
      const double x = j * sx, y = i * sy, th = std::atan2(y, x), r2 = x * x + y * y;
      const double w = std::sqrt(r2) * std::exp(-r2);
      const size_t k = static_cast<size_t>(i + hy) * kw + (j + hx);
      a[k] = static_cast<float>(std::cos(2 * th) * w);
      b[k] = static_cast<float>(std::sin(2 * th) * w);
      sa += std::fabs(a[k]), sb += std::fabs(b[k]);
    }
  // Without contrast (h = 0) the kernels would divide by zero: the response
  // is then 0 everywhere and the output white.
  const bool flat = !(half > 0);
  // Dividing by the sum of absolute weights and by half makes the response independent of kernel
  // size and of image contrast.
  for (size_t k = 0; k < a.size(); ++k) {
    a[k] = flat ? 0.0f : static_cast<float>(a[k] / (sa * half));
    b[k] = flat ? 0.0f : static_cast<float>(b[k] / (sb * half));
  }
  const int threads = pool ? std::max(1, pool->threads) : 1;
  LGCheckerTask task(image, out, mid, a, b, hx, hy, threads);
  ParallelPool::Run(pool, &task, hy, H - 2 * hy, 1);
  const float M = task.Maximum();
  std::vector<float> row(W);
  for (int y = 0; y < H; ++y) {
    out->GetGrayRowFloat(0, y, W, row.data());
    // Strong corners become dark, because FindLensGridSpots looks for minima. Half the maximum
    // gives 0.4, and anything from five sixths of the maximum up is cut to 0.
    for (float& v : row) v = M > 0 ? std::max(0.0f, 1.0f - 1.2f * v / M) : 1.0f;
    out->PutGrayRowFloat(0, y, W, row.data());
  }
  return out;
}

// Each pixel with a gradient says that an edge line runs through it at right angles to that
// gradient; the weighted least squares point nearest to these lines is the crossing. The point is
// in pixels, with whole numbers at pixel centres, and it is changed only when true is returned.
bool PolishCheckerCorner(const TrackImages& images, int frame, int half, double point[2]) {
  int W = 0, H = 0;
  images.Size(&W, &H);
  if (half < 2 || !images.source.fetch) return false;
  const int cx = static_cast<int>(std::lround(point[0])), cy = static_cast<int>(std::lround(point[1]));
  // The window may drift half a window; one more pixel each way for the
  // central differences.
  const int reach = half + half / 2 + 2;
  const RECT rect = {cx - reach, cy - reach, cx + reach + 1, cy + reach + 1};
  if (rect.left < 0 || rect.top < 0 || rect.right > W || rect.bottom > H) return false;
  ImageRegion16* region = images.source.fetch(images.source.context, frame, &rect);
  if (!region) return false;
  const int n = 2 * reach + 1;
  std::vector<double> grey(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const uint16_t* p = region->At(rect.left + x, rect.top + y);
      grey[static_cast<size_t>(y) * n + x] = 0.5 * p[1] + 0.25 * (p[0] + p[2]);
    }
  // The grey copy is complete, so the region goes back here and the returns below have nothing to
  // release.
  ReleaseImageRegion16(region);
  auto at = [&](int x, int y) { return grey[static_cast<size_t>(y - rect.top) * n + (x - rect.left)]; };
  // inv makes the weight fall to exp(-1), about 0.37, at half pixels from the point along one
  // axis.
  const double x0 = point[0], y0 = point[1], inv = 1.0 / (static_cast<double>(half) * half);
  double px = x0, py = y0;
  std::vector<double> wcol(2 * static_cast<size_t>(half) + 1), wrow(wcol.size());
  for (int iter = 0; iter < 20; ++iter) {
    const int wx = static_cast<int>(std::lround(px)), wy = static_cast<int>(std::lround(py));
    // With half = 10 the reach is 17, so the window may move 6 pixels; the extra 1 is the
    // neighbour read by the differences.
    if (std::abs(wx - cx) + half + 1 > reach || std::abs(wy - cy) + half + 1 > reach) return false;
    // The Gaussian window is separable: one weight per column and per row.
    for (int k = -half; k <= half; ++k) {
      const double dx = wx + k - px, dy = wy + k - py;
      wcol[k + half] = std::exp(-dx * dx * inv);
      wrow[k + half] = std::exp(-dy * dy * inv);
    }
    double a = 0, b = 0, c = 0, bx = 0, by = 0;
    for (int y = wy - half; y <= wy + half; ++y)
      for (int x = wx - half; x <= wx + half; ++x) {
        const double gx = 0.5 * (at(x + 1, y) - at(x - 1, y)), gy = 0.5 * (at(x, y + 1) - at(x, y - 1));
        const double w = wcol[x - wx + half] * wrow[y - wy + half];
        const double xx = w * gx * gx, xy = w * gx * gy, yy = w * gy * gy;
        a += xx, b += xy, c += yy;
        bx += xx * x + xy * y;
        by += xy * x + yy * y;
      }
    // One edge direction only (or none): no crossing to find.
    const double det = a * c - b * b;
    // The test is relative to the gradient strength, so the brightness scale does not matter: two
    // equal edges at right angles give a ratio of 0.25, a single edge about 0. Written as a
    // negation it also refuses a flat window and NaN.
    if (!(det > 1e-6 * (a + c) * (a + c))) return false;
    const double nx = (c * bx - b * by) / det, ny = (a * by - b * bx) / det;
    const double step = std::hypot(nx - px, ny - py);
    px = nx, py = ny;
    if (step < 1e-3) break;
  }
  // With half = 10 a result more than 5 pixels from the start is refused, and so is NaN. Running
  // out of the 20 passes is no failure in itself; this test decides.
  if (!(std::hypot(px - x0, py - y0) <= 0.5 * half)) return false;
  point[0] = px, point[1] = py;
  return true;
}

// Gives each point three tenths of the distance to its nearest neighbour, kept between 3 (or
// widest, if less) and widest. With widest 33, a neighbour 45 pixels away gives 13. A point
// without a neighbour or without a position gets widest.
std::vector<int> CheckerPolishHalves(const std::vector<double>& xy, int widest, double apart) {
  const size_t n = xy.size() / 2;
  // Nearest neighbour by a sweep each way over the points sorted on y. A
  // point without a position (NaN) would spoil the order: it is left out.
  std::vector<size_t> order;
  order.reserve(n);
  for (size_t i = 0; i < n; ++i)
    if (std::isfinite(xy[2 * i]) && std::isfinite(xy[2 * i + 1])) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return xy[2 * a + 1] < xy[2 * b + 1]; });
  std::vector<double> nearest(n, 1e30);
  for (size_t a = 0; a < order.size(); ++a) {
    const size_t i = order[a];
    double& best = nearest[i];
    // Returns false once the y distance alone reaches the best distance: points further along the
    // sorted order lie at least as far off in y, so the sweep can stop that way.
    auto consider = [&](size_t j) {
      const double dx = xy[2 * j] - xy[2 * i], dy = xy[2 * j + 1] - xy[2 * i + 1], d2 = dx * dx + dy * dy;
      if (d2 >= apart * apart) best = std::min(best, d2);  // nearer: one corner twice, merged later
      return dy * dy < best;
    };
    for (size_t b = a + 1; b < order.size() && consider(order[b]); ++b) {
    }
    for (size_t b = a; b-- > 0 && consider(order[b]);) {
    }
  }
  std::vector<int> half(n, widest);
  for (size_t i = 0; i < n; ++i)
    if (nearest[i] < 1e30)
      // Capped before the cast: a far neighbour overflows an int.
      half[i] = std::max(std::min(3, widest),
                         static_cast<int>(std::min<double>(kPolishReach * std::sqrt(nearest[i]), widest)));
  return half;
}

// One neighbour may equal C, none may be lower: C = 100 passes with seven neighbours at 120 and
// one at 100, and fails with two at 100. Two touching pixels of equal depth can therefore both
// pass, and MergeGridSpots joins those that get through.
bool GridSpotCandidate(uint16_t C, const uint16_t nb[8]) {
  // The plain minimum test first: most pixels fail it at once.
  for (int i = 0; i < 8; ++i)
    if (nb[i] < C) return false;
  int above = 0;
  for (int i = 0; i < 8; ++i) above += C < nb[i];
  return above >= 7;
}

// Joins spots within dx and dy into the first of them, which keeps its contrast and trackerId and
// takes the mean position. The returned indices refer to the list as it was passed in, not to the
// shortened one.
std::vector<int> MergeGridSpots(std::vector<GridSpot>* spots, double dx, double dy) {
  std::vector<int> removed;
  std::vector<uint8_t> gone(spots->size(), 0);
  for (size_t i = 0; i < spots->size(); ++i) {
    if (gone[i]) continue;
    GridSpot& a = (*spots)[i];
    int n = 1;
    for (size_t j = i + 1; j < spots->size() && (*spots)[j].y - a.y <= dy; ++j) {
      if (gone[j]) continue;
      const GridSpot& b = (*spots)[j];
      if (std::fabs(b.x - a.x) < dx && std::fabs(b.y - a.y) < dy) {
        // Running mean over n spots: 0.10 from two spots joined with 0.13 gives 0.11. Later spots
        // are compared with this moved position.
        a.x = (n * a.x + b.x) / (n + 1);
        a.y = (n * a.y + b.y) / (n + 1);
        ++n;
        gone[j] = 1;
        removed.push_back(static_cast<int>(j));
      }
    }
    a.merged = static_cast<uint16_t>(n);
  }
  std::vector<GridSpot> kept;
  for (size_t i = 0; i < spots->size(); ++i)
    if (!gone[i]) kept.push_back((*spots)[i]);
  spots->swap(kept);
  return removed;
}

bool FindLensGridSpots(const BlipImage* source, double aspect, std::vector<GridSpot>* spots,
                       std::vector<int>* histogram, std::string* error) {
  const int W = source->w, H = source->h;
  const double pa = H * aspect / W;
  // At a width of 1920, d is 12. Setting the low bit makes the filter 13 wide, since an odd size
  // has a centre pixel, and mx becomes 13 + 3 - 1 = 15.
  const int d = static_cast<int>(std::rint(W * 12.0 / 1920));
  const int ex = std::max(3, d | 1);
  const int ey = std::max(3, static_cast<int>(std::rint((d | 1) / pa)) | 1);
  const int mx = ex + (ex - 1) / 4 - 1, my = ey + (ey - 1) / 4 - 1;
  if (W <= 2 * mx + 1 || H <= 2 * my + 1 || W <= ex || H <= ey) {
    if (error) *error = "The frame is smaller than the dot filter";
    return false;
  }
  BlipImage* S = FilterForBlips(source, ex, ey, 0, nullptr);
  if (!S) {
    if (error) *error = "The frame is smaller than the dot filter";
    return false;
  }
  BlipRing* ring = BlipRingKernel(2 * mx + 1, 2 * my + 1);
  std::vector<int> bins(kBins, 0);
  spots->clear();
  spots->reserve(2000);
  // The margin keeps the ring of 2 * mx + 1 by 2 * my + 1 pixels inside the frame.
  for (int y = my; y < H - my; ++y) {
    const uint16_t* up = S->Row(y - 1);
    const uint16_t* row = S->Row(y);
    const uint16_t* down = S->Row(y + 1);
    for (int x = mx; x < W - mx; ++x) {
      const uint16_t C = row[x];
      const uint16_t nb[8] = {up[x - 1], up[x], up[x + 1], row[x - 1], row[x + 1], down[x - 1], down[x], down[x + 1]};
      if (!GridSpotCandidate(C, nb)) continue;
      const double mean = std::rint(BlipRingSum(source, ring, x, y) * ring->scale);
      const uint32_t P = static_cast<uint32_t>(std::fabs(mean - C));
      if (P < kMinContrast) continue;
      float peak[2];
      if (!BlipPeakTest(S->Row(y) + x, x, y, S->rowLen, W, H, peak)) continue;
      // Counted before merging and before the tracker threshold, so the histogram also shows the
      // weak spots. Values start at 257 / 64 = bin 4, and the last bin takes everything from 24512
      // up.
      ++bins[std::min<uint32_t>(P / 64, kBins - 1)];
      GridSpot g;
      // The half puts the position at the pixel's centre: column 0 of 1920 is -0.9995.
      // LGPolishTask undoes this with its matching - 0.5.
      g.x = static_cast<float>((x + 0.5) * 2 / W - 1);
      g.y = static_cast<float>((y + 0.5) * 2 / H - 1);
      g.contrast = static_cast<uint16_t>(std::min<uint32_t>(P, 65535));
      spots->push_back(g);
    }
  }
  FreeBlipRing(ring);
  FreeBlipImage(S);
  MergeGridSpots(spots, 4 * pa / H, 4.0 / H);
  DebugLog("Amplitude histogram:\n");
  for (int i = 0; i < kBins; ++i) DebugLog("   %d %6d\n", i, bins[i]);
  DebugLog("Threshold at slot %ld\n", 40L);
  // A merged spot is judged by the contrast of its first member, the one that merging kept.
  spots->erase(std::remove_if(spots->begin(), spots->end(), [](const GridSpot& g) { return g.contrast < kTrackerContrast; }),
               spots->end());
  if (histogram) *histogram = bins;
  return true;
}

namespace {

// Snaps every new tracker onto its dot, in parallel.
class LGFindTask : public ParallelTask {
 public:
  LGFindTask(QilI* scene, int frame, const std::vector<int>& rows, const TrackImages* images)
      : scene(scene), frame(frame), rows(rows), images(images), pos(2 * rows.size()), merit(rows.size()),
        ok(rows.size(), 0) {}
  // Item i writes only its own elements, so no lock is needed. ok holds bytes because two threads
  // could not write neighbouring bits of a packed vector of bool at once.
  void Run(int first, int count, int) override {
    for (int i = first; i < first + count; ++i) {
      double p[2];
      scene->GetPos2DRaw(rows[i], frame, &p[0], &p[1], true);
      pos[2 * i] = p[0], pos[2 * i + 1] = p[1];
      ok[i] = 0;
      double m = 0;
      if (RefineFrame(scene, rows[i], frame, p, &m, 3.0, images)) {
        pos[2 * i] = p[0], pos[2 * i + 1] = p[1], merit[i] = m;
        ok[i] = 1;
      }
    }
  }
  QilI* scene;
  int frame;
  const std::vector<int>& rows;
  const TrackImages* images;
  std::vector<double> pos, merit;
  std::vector<uint8_t> ok;
};

// The symmetric spot's fit leaves checker corners about a fifth of a pixel
// out; the edge crossing puts them within a few hundredths. Each corner
// gets its own window half (pixels), in parallel.
class LGPolishTask : public ParallelTask {
 public:
  LGPolishTask(const TrackImages* corners, int frame, const std::vector<int>& half, std::vector<double>* pos,
               std::vector<uint8_t>* ok)
      : corners(corners), frame(frame), half(half), pos(*pos), ok(*ok) {
    corners->Size(&W, &H);
  }
  void Run(int first, int count, int) override {
    for (int i = first; i < first + count; ++i) {
      // pos and ok belong to the find task, so this has to run after it. A corner whose refinement
      // failed is passed over, and one whose polish fails keeps its refined position.
      if (!ok[i]) continue;
      double* p = &pos[2 * i];
      double q[2] = {(p[0] + 1) * W / 2 - 0.5, (p[1] + 1) * H / 2 - 0.5};
      if (!PolishCheckerCorner(*corners, frame, half[i], q)) continue;
      p[0] = (q[0] + 0.5) * 2 / W - 1;
      p[1] = (q[1] + 0.5) * 2 / H - 1;
    }
  }

 private:
  const TrackImages* corners;
  int frame, W = 0, H = 0;
  const std::vector<int>& half;
  std::vector<double>& pos;
  std::vector<uint8_t>& ok;
};

int64_t UniqueId(QilI* s, int t) {
  int64_t id = 0;
  s->Get(DT_LONG, &id, sizeof id, A_TRACKER, t, TrkF::UniqueId);
  return id;
}

// Null with no reason in *error means that no image could be fetched for the frame. The caller
// frees the result with FreeBlipImage.
BlipImage* CheckerSource(QilI* s, int shot, int frame, double aspect, std::string* error) {
  ShotImages* images = s->GetShotImages(shot);
  ImgBuffer* buffer = images ? images->GetFrame(frame, 0) : nullptr;
  if (!buffer) return nullptr;
  MonoFloat* corners = FilterCheckeredCorners(buffer, 4.0, aspect, ThePool, error);
  buffer->Release();
  if (!corners) return nullptr;
  BlipImage* out = NewBlipImage(corners->Wid(), corners->Hei());
  for (int y = 0; y < out->h; ++y) corners->GetGrayRow16(0, y, out->w, out->Row(y));
  delete corners;
  return out;
}

}  // namespace

int CreateLensGridTrackers(QilI* s, int object, int f, int checkerboard, const BlipImage* source,
                           const TrackImages* images, std::string* error) {
  const int shot = s->GetInt(A_OBJ, object, ObjF::Shot);
  const double aspect = s->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL
                            ? s->GetDouble(A_SHOT, shot, ShotF::ImageAspect)
                            : 16.0 / 9.0;
  std::string why;
  BlipImage* own = nullptr;
  if (!source) {
    own = checkerboard ? CheckerSource(s, shot, f, aspect, &why) : GetBlipSourceImage(s, shot, f, nullptr);
    source = own;
  }
  std::vector<GridSpot> spots;
  const bool found = source && FindLensGridSpots(source, aspect, &spots, nullptr, &why);
  // The size is copied out now because own, which source may point to, is freed next.
  const int W = source ? source->w : 0, H = source ? source->h : 0;
  if (own) FreeBlipImage(own);
  if (!found) {
    if (!why.empty()) DebugLog("Lens grid trackers: %s\n", why.c_str());
    if (error) *error = why;
    return 1;
  }
  const double pa = H * aspect / W;
  const int d = static_cast<int>(std::rint(W * 12.0 / 1920));
  s->DeselectAll();
  std::vector<int> rows;
  for (GridSpot& g : spots) {
    const int t = s->CreateTracker(object);
    s->SetType(t, kSymmetricSpot);
    s->SetSizeAndAspect(t, f, 2.0 * d / W, 1.0);
    s->SetSearchSize(t, f, 0.015, 0.02);
    s->SetEnable(t, f, true);
    s->SetKey(t, f, g.x, g.y, true);
    s->SetPos2D(t, f, 15, g.x, g.y, true, 0);
    g.trackerId = UniqueId(s, t);
    rows.push_back(t);
  }
  s->RebuildObjectTrackerLists();
  // Checker corners are polished on the frame the trackers refine on.
  TrackImages shotImages{};
  const TrackImages* frames = images;
  if (checkerboard && !frames) {
    // shotImages is declared outside this block because frames may point to it until the polish
    // has run.
    if (ShotImages* si = s->GetShotImages(shot)) shotImages = ShotTrackImages(si), frames = &shotImages;
  }
  LGFindTask task(s, f, rows, images);
  const int block = BlockSize(static_cast<int>(rows.size()), ThePool);
  ParallelPool::Run(block ? ThePool : nullptr, &task, 0, static_cast<int>(rows.size()), block);
  if (checkerboard && frames) {
    std::vector<double> px(task.pos.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      px[2 * i] = (task.pos[2 * i] + 1) * W / 2 - 0.5;
      px[2 * i + 1] = (task.pos[2 * i + 1] + 1) * H / 2 - 0.5;
    }
    // At a width of 1920, d = 12 gives a widest half of 134 / 4 = 33 pixels, and corners less than
    // 12 pixels apart count as one found twice.
    const std::vector<int> half = CheckerPolishHalves(px, std::max(3, (11 * d + 2) / 4), d);
    LGPolishTask polish(frames, f, half, &task.pos, &task.ok);
    ParallelPool::Run(block ? ThePool : nullptr, &polish, 0, static_cast<int>(rows.size()), block);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    // A tracker that could not be refined keeps the key set at its spot.
    if (!task.ok[i]) continue;
    // Taken before SetKey, so that SetPos2D passes on the flags as they stood.
    const int flags = s->GetKeyFlags(rows[i], f);
    s->SetKey(rows[i], f, task.pos[2 * i], task.pos[2 * i + 1], true);
    s->SetPos2D(rows[i], f, flags, task.pos[2 * i], task.pos[2 * i + 1], true, task.merit[i]);
  }
  // Two spots that refined onto one dot: the later tracker goes.
  for (GridSpot& g : spots) {
    double u, v;
    s->GetPos2DRaw(s->FindByUniqueID(g.trackerId), f, &u, &v, true);
    g.x = static_cast<float>(u), g.y = static_cast<float>(v);
  }
  // Merged on a copy: removed indexes the full list, whose trackerId is needed below.
  std::vector<GridSpot> merged = spots;
  const size_t before = merged.size();
  std::vector<int> removed = MergeGridSpots(&merged, 4 * pa / H, 4.0 / H);
  if (!removed.empty()) {
    Tab<int> doomed;
    // The rows are looked up before the single DeleteTrackers call, so no id is resolved halfway
    // through a deletion.
    for (int i : removed) doomed.Append(s->FindByUniqueID(spots[i].trackerId));
    DeleteTrackers(s, &doomed);
  }
  DebugLog("Lens grid trackers: %d created, %d duplicates removed\n", static_cast<int>(before),
           static_cast<int>(removed.size()));
  return 1;
}
