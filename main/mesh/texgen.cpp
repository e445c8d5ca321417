/*
 * Projects meshes into footage frames and accumulates the colour each texel sees. MulTexGen::Frame
 * builds every job's camera-space vertices and facets, draws the blocking jobs into per-pixel
 * surface lists, then walks the participating jobs' texels, tests them against those lists and
 * adds samples to the texture buffers. Both walks share one scheme: facets are scanned into row
 * spans under row locks, rows are sorted and cut into 64-column blocks, and blocks run in parallel
 * without locks because their columns do not overlap. Finish fills the gaps and turns the
 * accumulated records into RGBA.
 */
#include "mesh/texgen.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/kernels.h"
#include "core/parallel.h"
#include "mesh/texgenrow.h"
#include "prep/bilinearpx.h"
#include "prep/resampletab.h"
#include "core/winding.h"
#include "scene/lens/lenseng.h"

namespace {

// A pass body over an index range.
template <class Fn>
class PassTask : public ParallelTask {
public:
  explicit PassTask(Fn& f) : fn(f) {}
  void Run(int first, int count, int threadIndex) override {
    for (int i = first; i < first + count; i++) fn(i, threadIndex);
  }
  // A reference, so the body has to outlive the pass; in RunPass it is that function's own
  // parameter.
  Fn& fn;
};

template <class Fn>
void RunPass(ParallelPool* pool, int count, Fn fn) {
  // Runs fn(i, threadIndex) for i from 0 to count - 1, in no fixed order when a pool is used, so
  // the calls must not depend on one another. Without pool threads it runs in place with thread
  // index 0.
  if (count <= 0) return;
  int n = pool ? pool->threads : 0;
  if (n <= 0) {
    for (int i = 0; i < count; i++) fn(i, 0);
    return;
  }
  PassTask<Fn> task(fn);
  // Aims at about eight pieces per thread, rounded up so the size is at least 1: 100 items on 4
  // threads give (100 + 31) / 32 = 4 items a piece. Small pieces even out facets and blocks of
  // very different cost.
  int quantum = (count + 8 * n - 1) / (8 * n);
  ParallelPool::Run(pool, &task, 0, count, quantum);
}

// Outlines repeat their first point at the end, so 8 values are a triangle, and the winding call
// is given the count without the repeat. Nonzero winding makes the direction of drawing
// irrelevant.
bool InGarbage(const std::vector<std::vector<double>>& outlines, double u, double v) {
  for (const std::vector<double>& o : outlines)
    if (o.size() >= 8 && PolygonWindingNumber(o.data(), int(o.size() / 2) - 1, u, v) != 0) return true;
  return false;
}

// A span packs its first column into bits 0 to 15, its end (one past the last column) into bits 16
// to 31 and its facet into the upper half. Columns must therefore fit 16 bits; Build refuses wider
// frames for this reason.
int SpanStart(uint64_t e) { return int(e & 0xffff); }
int SpanEnd(uint64_t e) { return int((e >> 16) & 0xffff); }
int SpanFacet(uint64_t e) { return int(e >> 32); }

// Equal spans sort by facet, so the order (and every sum built in it) does
// not depend on which thread added a span first.
bool SpanLess(uint64_t a, uint64_t b) {
  if (SpanStart(a) != SpanStart(b)) return SpanStart(a) < SpanStart(b);
  if (SpanEnd(a) != SpanEnd(b)) return SpanEnd(a) < SpanEnd(b);
  return SpanFacet(a) < SpanFacet(b);
}

// x' = M x for a row-major 3 x 4 transform.
void Apply(const double m[12], const double p[3], double out[3]) {
  for (int r = 0; r < 3; r++) out[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
}

// The result applies b first, then a, with an implied last row 0 0 0 1. out must be a different
// array from a and b, which are still read while it is written.
void Compose(const double a[12], const double b[12], double out[12]) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) {
      double s = (c == 3) ? a[4 * r + 3] : 0;
      for (int k = 0; k < 3; k++) s += a[4 * r + k] * b[4 * k + c];
      out[4 * r + c] = s;
    }
}

// The inverse through the transposed cofactors; false when singular.
bool Invert(const double m[12], double out[12]) {
  const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
  double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  // Also refuses a determinant that overflowed or is not a number. Build then gives the mesh up
  // for this frame.
  if (det == 0 || !std::isfinite(det)) return false;
  double r[9] = {e * i - f * h, c * h - b * i, b * f - c * e, f * g - d * i, a * i - c * g,
                 c * d - a * f, d * h - e * g, b * g - a * h, a * e - b * d};
  for (int k = 0; k < 3; k++)
    for (int l = 0; l < 3; l++) out[4 * k + l] = r[3 * k + l] / det;
  // The inverse translation is the inverted 3 x 3 part times the negated translation. It reads m
  // after out has been partly written, so the two must not be the same array.
  for (int k = 0; k < 3; k++)
    out[4 * k + 3] = -(out[4 * k] * m[3] + out[4 * k + 1] * m[7] + out[4 * k + 2] * m[11]);
  return true;
}

// A triangle's outline for point tests. Each edge is held from its lower
// end (by y, then x) to its upper one, so two facets that share an edge
// compute the same side test for it: a point on the shared edge lies in
// exactly one of them.
struct Outline {
  double ax[3], ay[3], bx[3], by[3];
  int sign[3];  // +1: the edge runs up in the triangle's own order

  Outline(const float x[3], const float y[3]) {
    for (int k = 0; k < 3; k++) {
      int a = k, b = (k + 1) % 3;
      sign[k] = 1;
      // Picks the same direction for an edge whichever facet it comes from, and keeps the facet's
      // own direction in sign.
      if (y[b] < y[a] || (y[b] == y[a] && x[b] < x[a])) {
        std::swap(a, b);
        sign[k] = -1;
      }
      ax[k] = x[a], ay[k] = y[a], bx[k] = x[b], by[k] = y[b];
    }
  }
  double Side(int k, double px, double py) const {
    // Twice the signed area of edge and point: positive when the point lies to the left of the
    // edge from a to b.
    return (bx[k] - ax[k]) * (py - ay[k]) - (by[k] - ay[k]) * (px - ax[k]);
  }
  // Nonzero winding: an edge counts where ay <= py < by with the point on
  // its left, up-running edges +1 and down-running ones -1.
  bool Holds(double px, double py) const {
    int wn = 0;
    // The half-open range drops level edges and counts a corner shared by two edges once. For
    // (0,0), (4,0), (0,4) and the point (1,1), the first edge is level, the second has side 8 and
    // adds 1, the third has side -4 and adds nothing, so the sum is 1 and the point is held.
    for (int k = 0; k < 3; k++)
      if (ay[k] <= py && py < by[k] && Side(k, px, py) > 0) wn += sign[k];
    return wn != 0;
  }
  // Inside or on the outline.
  bool Touches(double px, double py) const {
    int pos = 0, neg = 0;
    for (int k = 0; k < 3; k++) {
      // The sign restores the triangle's own order, so an inside point gives three values of one
      // sign for either winding. A point on an edge gives 0 there, which counts for neither side.
      const double c = sign[k] * Side(k, px, py);
      pos += c > 0;
      neg += c < 0;
    }
    return pos == 0 || neg == 0;
  }
};

bool InsideImageFacet(const MTGMesh& m, const MTGFacet& f, double px, double py) {
  // Uses the true image outline, while the surface lists hold facets widened by half a pixel. A
  // listed facet therefore still has to pass this test before it counts as covering a point.
  const MTGVertex& a = m.verts[f.i0];
  const MTGVertex& b = m.verts[f.i1];
  const MTGVertex& c = m.verts[f.i2];
  float x[3] = {a.imageX, b.imageX, c.imageX}, y[3] = {a.imageY, b.imageY, c.imageY};
  return Outline(x, y).Holds(px, py);
}

Outline TextureOutline(const MTGMesh& m, const MTGFacet& f) {
  float x[3] = {m.verts[f.i0].texX, m.verts[f.i1].texX, m.verts[f.i2].texX};
  float y[3] = {m.verts[f.i0].texY, m.verts[f.i1].texY, m.verts[f.i2].texY};
  return Outline(x, y);
}

// Scan-converts a triangle into rows 0 .. rows - 1: calls span(row, xl, xr)
// for every row whose centre lies inside (xl <= xr are the edge positions
// there). Rows outside are never visited, so a vertex projected near the
// camera plane (far off the image) costs no more than the image's rows.
template <class Fn>
void ScanTriangle(float x[3], float y[3], int rows, Fn span) {
  // Widens the corner arrays in place, so callers pass copies.
  ExpandTriangle(x, y);
  int o[3] = {0, 1, 2};
  std::sort(o, o + 3, [&](int a, int b) { return y[a] < y[b]; });
  double tx = x[o[0]], ty = y[o[0]], mx = x[o[1]], my = y[o[1]], bx = x[o[2]], by = y[o[2]];
  if (!(by > ty)) return;  // no height (or not finite)
  // The long edge's position at the middle corner's height splits the triangle into an upper and a
  // lower part. With widened corners (0,0), (8,4) and (0,8) the long edge is at 0 there, so row 2
  // spans 0 to 4 and row 4 spans 0 to 8.
  double xLong = tx + (bx - tx) * (my - ty) / (by - ty);
  double left = std::min(xLong, mx), right = std::max(xLong, mx);
  double r = std::max(std::ceil(ty), 0.0);
  // When the top is level, my equals ty and this loop does not run, so the division below has a
  // nonzero height. The lower loop is protected in the same way by r < by.
  for (; r < my && r < rows; r++) {
    double t = (r - ty) / (my - ty);
    span(r, tx + t * (left - tx), tx + t * (right - tx));
  }
  for (; r < by && r < rows; r++) {
    double t = (r - my) / (by - my);
    span(r, left + t * (bx - left), right + t * (bx - right));
  }
}

// Clamps a column before it becomes an int, so huge positions stay defined.
int ClampCol(double v, int limit) {
  // Written as a negated comparison so that NaN ends here too. The limits -2 and limit + 2 stay
  // outside the columns even after a caller adds 1, so a far-off span is clipped away later.
  if (!(v > -2)) return -2;
  if (v > limit + 2.0) return limit + 2;
  return int(v);
}

}  // namespace

void MTGImageBuffer::Reset(int w, int h) {
  if (w != width || h != height) {
    lists.assign(size_t(w) * size_t(h), {});
    width = w;
    height = h;
    count = w * h;
  } else {
    // Clears the lists but keeps their storage, which saves allocations when frames have equal
    // size.
    for (auto& l : lists) l.clear();
  }
  // The number of jobs drawn into the lists this frame; while it is 0 the texel loop skips its
  // visibility tests.
  blocking = 0;
}

void MTGRowLock::Lock() {
  int expected = 0;
  while (!held.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
    // A failed exchange writes the value it found into expected. Without this reset the next try
    // would compare against 1 and take a lock another thread holds.
    expected = 0;
    _mm_pause();
  }
}

bool MTGTextureBuffer::SizeOk(int width, int height, int64_t budgetBytes, std::string* error) {
  if (width < 1 || height < 1 || width > 32768 || height > 32768) {
    *error = "The texture size must be 1 to 32768 texels on each side.";
    return false;
  }
  // Widened to 64 bits before multiplying: the largest texture has 2^30 texels, and its byte count
  // does not fit an int.
  if (int64_t(width) * height * kBytesPerTexel > budgetBytes) {
    *error = "The texture is too large for the memory available.";
    return false;
  }
  return true;
}

void MTGTextureBuffer::Create(int w, int h, int m, int alpha) {
  width = w;
  height = h;
  count = w * h;
  mode = m;
  useAlpha = (m == 1) ? 0 : alpha;
  // Eight doubles per texel, with the total weight or best score in slot 7. Zero in that slot is
  // how Net and Expand recognise a texel without samples.
  rec.assign(size_t(count) * 8, 0.0);
}

void MTGTextureBuffer::AddRGB(int x, int y, const float c[3], int alpha, float w) {
  // Takes no lock. Parallel blocks cover separate columns, so two threads do not reach the same
  // record during a pass.
  double* a = &rec[(size_t(y) * width + x) * 8];
  float ap = float(alpha) * 0.003921569f;
  // Mode 1 keeps weighted sums in slots 0 to 2 and weighted squares in 4 to 6, from which Net
  // derives mean and spread.
  if (mode == 1) {
    for (int k = 0; k < 3; k++) {
      a[k] += w * c[k];
      a[4 + k] += w * c[k] * c[k];
    }
    a[7] += w;
  } else if (mode == 2) {
    // Mode 2 keeps one sample, the one with the highest score. The strict comparison leaves the
    // earlier of two equal scores in place, and a sample scoring 0 is not stored.
    float score = useAlpha ? w * ap : w;
    if (score > a[7]) {
      for (int k = 0; k < 3; k++) a[k] = c[k];
      if (useAlpha) a[3] = ap;
      a[7] = score;
    }
  } else if (useAlpha) {
    // Colour is weighted by alpha too and slot 3 holds that weight, while slot 7 holds the plain
    // weight. A texel seen only through alpha 0 thus counts as sampled but has no colour to divide
    // out.
    float wa = w * ap;
    for (int k = 0; k < 3; k++) a[k] += wa * c[k];
    a[3] += wa;
    a[7] += w;
  } else {
    for (int k = 0; k < 3; k++) a[k] += w * c[k];
    a[7] += w;
  }
}

void MTGTextureBuffer::Net(int x, int y, float out[4]) const {
  const double* a = &rec[(size_t(y) * width + x) * 8];
  double w = a[7];
  if (w == 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  if (mode == 1) {
    // Rounding can take W a4 - a0^2 a hair below 0 when samples agree.
    double var = 0;
    // Sums the variance of the three channels, scaled by W squared. Samples 0.2 and 0.4 of weight
    // 1 in one channel give 2 * 0.20 - 0.36 = 0.04; divided by 4 that is 0.01, a spread of 0.1.
    for (int k = 0; k < 3; k++) var += std::max(0.0, w * a[4 + k] - a[k] * a[k]);
    for (int k = 0; k < 3; k++) out[k] = float(a[k] / w);
    // In this mode the fourth channel is the spread, not an alpha.
    out[3] = float(std::sqrt(var / (w * w)));
  } else if (mode == 2) {
    if (useAlpha && a[3] == 0) {
      out[0] = out[1] = out[2] = out[3] = 0;
      return;
    }
    for (int k = 0; k < 3; k++) out[k] = float(a[k]);
    out[3] = useAlpha ? float(a[3]) : 1.0f;
  } else if (useAlpha) {
    // Samples exist but were fully transparent. The texel stays empty, and Expand leaves it so
    // because its slot 7 is not 0.
    if (a[3] == 0) {
      out[0] = out[1] = out[2] = out[3] = 0;
      return;
    }
    for (int k = 0; k < 3; k++) out[k] = float(a[k] / a[3]);
    out[3] = 1;
  } else {
    for (int k = 0; k < 3; k++) out[k] = float(a[k] / w);
    out[3] = 1;
  }
}

void MTGTextureBuffer::Expand() {
  // Fills are collected first and written after the scan. Written at once, a filled texel would
  // feed the next one and the colours would run on across the texture instead of growing by one
  // texel.
  std::vector<std::pair<int, std::array<double, 8>>> fills;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      if (rec[(size_t(y) * width + x) * 8 + 7] != 0) continue;
      std::array<double, 8> sum{};
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          int nx = x + dx, ny = y + dy;
          if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const double* n = &rec[(size_t(ny) * width + nx) * 8];
          if (n[7] == 0) continue;
          if (mode == 2) {
            // A record holds one sample: take the best-scoring neighbour's.
            if (n[7] > sum[7]) std::copy(n, n + 8, sum.begin());
          } else {
            // Whole records are added, weights included, so Net later yields the neighbours'
            // weighted mean rather than a mean of means.
            for (int k = 0; k < 8; k++) sum[k] += n[k];
          }
        }
      if (sum[7] != 0) fills.push_back({y * width + x, sum});
    }
  for (auto& f : fills) std::copy(f.second.begin(), f.second.end(), &rec[size_t(f.first) * 8]);
}

namespace {

// The kernel's weighted sum over taps x taps pixels from (x0, y0); rows and
// columns clamped into the image only where the kernel reaches past it.
template <int T>
void KernelSum(const MTGFrameImage& im, const float* wt, int x0, int y0, bool useAlpha, double c[3], double* a) {
  const int W = im.width, H = im.height;
  // Away from the border the taps are contiguous in each image row and can be read in place,
  // stepping 3 * W floats per row; otherwise they are copied into a small block with a step of 3 *
  // T.
  const bool inside = x0 >= 0 && y0 >= 0 && x0 + T <= W && y0 + T <= H;
  int cols[T], rows[T];
  for (int i = 0; i < T; i++) {
    cols[i] = inside ? x0 + i : std::clamp(x0 + i, 0, W - 1);
    rows[i] = inside ? y0 + i : std::clamp(y0 + i, 0, H - 1);
  }
  // The colour: taps read in place when none is clamped, else gathered.
  if (inside) {
    TapSumRGBFloatProducts(im.rgb + (size_t(y0) * W + x0) * 3, 3 * W, wt, T, c);
  } else {
    float taps[3 * T * T];
    for (int j = 0; j < T; j++)
      for (int i = 0; i < T; i++)
        std::memcpy(taps + 3 * (T * j + i), im.rgb + (size_t(rows[j]) * W + cols[i]) * 3, 3 * sizeof(float));
    TapSumRGBFloatProducts(taps, 3 * T, wt, T, c);
  }
  double al = 0;
  if (useAlpha)
    for (int j = 0; j < T; j++) {
      const uint8_t* arow = im.alpha + size_t(rows[j]) * W;
      const float* w = wt + T * j;
      for (int i = 0; i < T; i++) al += w[i] * arow[cols[i]];
    }
  *a = al;
}

// Where a taps x taps kernel reads at (px, py): its first column and row
// (unclamped) and its weights at the sub-pixel phase; false when it lies
// wholly past the image.
inline bool KernelPlace(const MTGFrameImage& im, int taps, const float* table, int entry, double px, double py,
                        int* x0, int* y0, const float** wt) {
  // Snaps the position to 1/64 pixel, the step of the weight table. With 4 taps, px = 10.5 gives X
  // = 672, base column 10, phase 32 and first column 9, so columns 9 to 12 are read.
  double X = std::rint(64 * px), Y = std::rint(64 * py);
  int reach = 64 * (taps / 2);
  if (X < -reach || Y < -reach) return false;
  // Floor rather than truncation keeps the phase within 0 to 63 left of and above the image as
  // well.
  double Lf = std::floor(X / 64), Mf = std::floor(Y / 64);
  int back = taps / 2 - 1;  // taps left of / above the base pixel
  if (Lf - back >= im.width || Mf - back >= im.height) return false;
  // The conversions to int come after the range tests, so a huge position has been turned away
  // before it could overflow.
  int phx = int(X - 64.0 * Lf), phy = int(Y - 64.0 * Mf);
  *wt = table + (64 * phy + phx) * entry;
  *x0 = int(Lf) - back;
  *y0 = int(Mf) - back;
  return true;
}

bool KernelSample(const MTGFrameImage& im, int taps, const float* table, int entry, int useAlpha, double px,
                  double py, float colour[3], int* alpha) {
  int x0, y0;
  const float* wt;
  if (!KernelPlace(im, taps, table, entry, px, py, &x0, &y0, &wt)) return false;
  const bool withAlpha = useAlpha && im.alpha;
  double c[3], a;
  if (taps == 6)
    KernelSum<6>(im, wt, x0, y0, withAlpha, c, &a);
  else
    KernelSum<4>(im, wt, x0, y0, withAlpha, c, &a);
  // Filters with negative weights can undershoot next to a bright edge, so colour is held at 0 or
  // above. It has no upper limit, which keeps values over 1.
  for (int k = 0; k < 3; k++) colour[k] = float(std::max(0.0, c[k]));
  *alpha = withAlpha ? int(std::clamp(std::rint(a), 0.0, 255.0)) : 255;
  return true;
}

// The base sample and fraction along one axis of the bilinear filter.
inline bool BilinearAxis(double p, int n, int* k, float* f) {
  // floor(p) < -1 exactly when p < -1, floor(p) >= n when p >= n; inside,
  // the floor without the library call.
  if (!(p >= -1) || p >= n) return false;
  // The conversion truncates towards zero, so the next line steps negative fractions down: -0.5
  // gives 0, then -1.
  const int i = int(p);
  const double fl = p < i ? i - 1 : i;
  // With two or more pixels, k and k + 1 are both inside the image. For n = 10, p = 3.25 gives k =
  // 3 and f = 0.25, p = -0.5 gives k = 0 and f = 0, and p = 9.3 gives k = 8 and f = 1, the last
  // pixel alone.
  if (n < 2) {
    *k = 0;
    *f = 0;
  } else if (fl == -1) {
    *k = 0;
    *f = 0;
  } else if (fl < n - 1) {
    *k = int(fl);
    *f = float(p - fl);
  } else {
    *k = n - 2;
    *f = 1;
  }
  return true;
}

// The weight table of a kernel filter; false for the bilinear one.
inline bool KernelOf(int filter, int* taps, const float** table, int* entry) {
  switch (filter) {
    case kMTGLanczos2:
      *taps = 4, *table = Lanczos2TableF, *entry = kTaps4Entry;
      return true;
    case kMTGMitchell:
      *taps = 4, *table = MitchellTableF, *entry = kTaps4Entry;
      return true;
    case kMTGLanczos3:
      *taps = 6, *table = Lanczos3TableF, *entry = kTaps6Entry;
      return true;
    // A filter value without a table falls back to bilinear sampling.
    default:
      return false;
  }
}

// Calls tap(x, y) for every pixel the filter gives a nonzero weight at
// (px, py), edge pixels standing in for those past the image as the
// sampler reads them; true at the first call that answers true.
template <class Fn>
bool AnyTap(const MTGFrameImage& im, int filter, double px, double py, Fn tap) {
  // Has to place its taps exactly as SampleAt does: FootprintBlocked uses it to learn which pixels
  // a sample would mix, so a change to one placement must be made in both.
  const int W = im.width, H = im.height;
  if (W < 1 || H < 1 || !std::isfinite(px) || !std::isfinite(py)) return false;
  int taps, entry;
  const float* table;
  if (KernelOf(filter, &taps, &table, &entry)) {
    int x0, y0;
    const float* wt;
    if (!KernelPlace(im, taps, table, entry, px, py, &x0, &y0, &wt)) return false;
    for (int j = 0; j < taps; j++)
      for (int i = 0; i < taps; i++)
        if (wt[taps * j + i] != 0 && tap(std::clamp(x0 + i, 0, W - 1), std::clamp(y0 + j, 0, H - 1))) return true;
    return false;
  }
  int K, L;
  float fx, fy;
  if (!BilinearAxis(py, H, &K, &fy) || !BilinearAxis(px, W, &L, &fx)) return false;
  for (int j = 0; j < 2; j++)
    for (int i = 0; i < 2; i++)
      if ((j ? fy : 1 - fy) != 0 && (i ? fx : 1 - fx) != 0 && tap(L + i, K + j)) return true;
  return false;
}

// MTGSample, inlined into the texel loop.
inline bool SampleAt(const MTGFrameImage& im, int filter, int useAlpha, double px, double py, float colour[3],
                     int* alpha) {
  // False means no sample, and the caller adds nothing to the texel; it is not the same as a black
  // sample.
  if (im.width < 1 || im.height < 1 || !std::isfinite(px) || !std::isfinite(py)) return false;
  int taps, entry;
  const float* table;
  if (KernelOf(filter, &taps, &table, &entry))
    return KernelSample(im, taps, table, entry, useAlpha, px, py, colour, alpha);
  int K, L;
  float fx, fy;
  if (!BilinearAxis(py, im.height, &K, &fy) || !BilinearAxis(px, im.width, &L, &fx)) return false;
  if (im.width >= 2 && im.height >= 2) {
    // The four taps are the pixels at (L, K) .. (L + 1, K + 1): the warp's
    // blend of them, the same operations as the formula below.
    const size_t at = size_t(K) * im.width + L;
    const bool withAlpha = useAlpha && im.alpha;
    const __m128 v = BilinearRGBA(im.rgb + 3 * at, withAlpha ? im.alpha + at : nullptr, im.width, fx, fy);
    // Writes two floats and then one, since colour has room for three and a full four-float store
    // would run past its end.
    _mm_storel_pi(reinterpret_cast<__m64*>(colour), v);
    _mm_store_ss(colour + 2, _mm_movehl_ps(v, v));
    *alpha = withAlpha ? _mm_cvtss_si32(_mm_shuffle_ps(v, v, 3)) : 255;
    return true;
  }
  // Reached by images one pixel wide or high, where the second tap falls back onto the first.
  int K1 = std::min(K + 1, im.height - 1), L1 = std::min(L + 1, im.width - 1);
  auto pix = [&](int x, int y) { return im.rgb + (size_t(y) * im.width + x) * 3; };
  for (int k = 0; k < 3; k++)
    colour[k] = ((1 - fx) * pix(L, K)[k] + fx * pix(L1, K)[k]) * (1 - fy) +
                fy * ((1 - fx) * pix(L, K1)[k] + fx * pix(L1, K1)[k]);
  if (useAlpha && im.alpha) {
    auto al = [&](int x, int y) { return float(im.alpha[size_t(y) * im.width + x]); };
    *alpha = int(std::rint(((1 - fx) * al(L, K) + fx * al(L1, K)) * (1 - fy) +
                           fy * ((1 - fx) * al(L, K1) + fx * al(L1, K1))));
  } else {
    *alpha = 255;
  }
  return true;
}

}  // namespace

bool MTGSample(const MTGFrameImage& im, int filter, int useAlpha, double px, double py, float colour[3],
               int* alpha) {
  return SampleAt(im, filter, useAlpha, px, py, colour, alpha);
}

void ExpandTriangle(float x[3], float y[3]) {
  // Pushes each edge half a unit away from the centre and moves the corners to where the pushed
  // edges meet. For (0,0), (4,0), (0,4) the first corner becomes (-0.5,-0.5) and the second about
  // (5.21,-0.5); a sharp corner travels much further than half a unit.
  double cx = (double(x[0]) + x[1] + x[2]) / 3, cy = (double(y[0]) + y[1] + y[2]) / 3;
  // Each moved edge as a point and direction.
  double ex[3], ey[3], ux[3], uy[3];
  // The three edges are computed before a corner is overwritten, as each corner belongs to two of
  // them.
  for (int k = 0; k < 3; k++) {
    double ax = x[k], ay = y[k], bx = x[(k + 1) % 3], by = y[(k + 1) % 3];
    double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
    if (len != 0) {
      dx /= len;
      dy /= len;
    }
    double mx = (ax + bx) / 2, my = (ay + by) / 2;
    // Tells on which side of the edge the centre lies, so the normal points outwards for either
    // winding.
    double side = dx * (cy - my) - dy * (cx - mx);
    double nx = side > 0 ? dy : -dy, ny = side > 0 ? -dx : dx;
    ex[k] = ax + 0.5 * nx;
    ey[k] = ay + 0.5 * ny;
    ux[k] = dx;
    uy[k] = dy;
  }
  // Corner k is where edge k-1 (ending at k) meets edge k.
  for (int k = 0; k < 3; k++) {
    int p = (k + 2) % 3;
    double den = ux[p] * uy[k] - uy[p] * ux[k];
    // Also catches an edge of zero length, whose direction stays 0 0.
    if (den == 0) continue;  // parallel edges: leave the corner
    double t = ((ex[k] - ex[p]) * uy[k] - (ey[k] - ey[p]) * ux[k]) / den;
    x[k] = float(ex[p] + t * ux[p]);
    y[k] = float(ey[p] + t * uy[p]);
  }
}

void AddRowSpan(MTGRowSpans* row, int a, int b, int facet) {
  auto put = [&](int s, int e) {
    row->spans.push_back(uint64_t(uint32_t(s)) | (uint64_t(uint32_t(e)) << 16) | (uint64_t(uint32_t(facet)) << 32));
  };
  // Cuts the span at multiples of 64, so that none crosses a block border: 50 to 200 becomes
  // 50-64, 64-128, 128-192 and 192-200. The lock-free block passes depend on this. Callers hold
  // the row's lock and pass a < b.
  int d = (a | 63) + 1;
  while (d < b) {
    put(a, d);
    a = d;
    d += 64;
  }
  put(a, b);
}

bool MTGMesh::Project(const double p[3], double* u, double* v) const {
  // The camera looks along -z and v grows downwards. Straight ahead gives u = 0 and v = 0, and
  // straight up gives v = -1.
  if (camera.spherical) {
    *u = 2 * ((std::atan2(p[0], -p[2]) + M_PI) / (2 * M_PI)) - 1;
    *v = 2 * ((M_PI / 2 - std::atan2(p[1], std::sqrt(p[0] * p[0] + p[2] * p[2]))) / M_PI) - 1;
    return true;
  }
  double w = -p[2];
  // A point level with the camera or behind it has no image. The anamorphic distance enters the
  // vertical divisor alone, so both divisors are tested.
  if (w <= 0 || w + camera.anamorphic <= 0) return false;
  *u = focal * p[0] / w;
  *v = -focal * camera.aspect * p[1] / (w + camera.anamorphic);
  // Distorts comes last because it gets finite values only and replaces u and v in place.
  return std::isfinite(*u) && std::isfinite(*v) && Distorts(u, v);
}

bool MTGMesh::Distorts(double* u, double* v) const {
  if (!camera.lens || camera.lens->identity) return true;
  int valid = 1;
  double seen[2];
  camera.lens->Distort(&valid, *u, *v, focal, seen);
  *u = seen[0], *v = seen[1];
  return valid != 0 && std::isfinite(seen[0]) && std::isfinite(seen[1]);
}

void MTGMesh::DistortTexelRun(int n, MTGTexelRun* run) const {
  if (!camera.lens || camera.lens->identity) return;
  for (int i = 0; i < n; i++) {
    if (!run->seen[i]) continue;
    double u = run->u[i], v = run->v[i];
    run->seen[i] = Distorts(&u, &v);
    run->u[i] = u, run->v[i] = v;
    // The pixel position was computed from the undistorted point and has to follow the change.
    run->px[i] = (1 + u) / 2 * image.width - 0.5;
    run->py[i] = (1 + v) / 2 * image.height - 0.5;
  }
}

int MTGMesh::Build(const MTGMeshInput& mesh, const MTGCamera& cam, const MTGFrameImage& frame) {
  // Cleared before the early returns, so a job that is not built this frame keeps no facets of the
  // last one.
  facets.clear();
  if (!mesh.enabled || !cam.valid || frame.width < 1 || frame.height < 1 || frame.width > 65535 ||
      frame.height > 65535)
    return 0;
  camera = cam;
  // Puts u = 1 at the edge of the field of view: 90 degrees gives focal 1, and a point one to the
  // right and one ahead lands on u = 1.
  focal = 1 / std::tan(cam.fovRad / 2);
  double worldToCam[12];
  if (!std::isfinite(focal) || !Invert(cam.camToWorld, worldToCam)) return 0;
  Compose(worldToCam, mesh.meshToWorld, meshToCam);
  // Copies the descriptor, not the pixels, so the caller's pixel buffers have to stay in place
  // until the frame is done.
  image = frame;
  verts.resize(mesh.nverts);
  for (int i = 0; i < mesh.nverts; i++) {
    const double* s = mesh.verts + 3 * i;
    double v[3] = {mesh.scale[0] * s[0], mesh.scale[1] * s[1], mesh.scale[2] * s[2]}, p[3];
    Apply(meshToCam, v, p);
    MTGVertex& o = verts[i];
    o.x = float(p[0]);
    o.y = float(p[1]);
    o.z = float(p[2]);
    double u, vv;
    o.visible = Project(p, &u, &vv) ? 1 : 0;
    // The image and texture positions of such a vertex are left as they were. Facets using it are
    // dropped below, so they are not read.
    if (!o.visible) continue;
    // Pixel centres lie on whole numbers: u = -1 maps to -0.5 and u = 1 to width - 0.5.
    o.imageX = float((u + 1) / 2 * frame.width - 0.5);
    o.imageY = float((vv + 1) / 2 * frame.height - 0.5);
    // Without texture coordinates the texture takes the layout of the frame itself, so the
    // vertex's place in the image is used.
    double st[2] = {(u + 1) / 2, (vv + 1) / 2};
    if (mesh.texCoords) {
      st[0] = mesh.texCoords[2 * i];
      st[1] = mesh.texCoords[2 * i + 1];
    }
    o.texX = float(st[0] * texWidth);
    o.texY = float(st[1] * texHeight);
  }
  for (int f = 0; f < mesh.nfaces; f++) {
    const int* idx = mesh.faces + 3 * f;
    if (idx[0] < 0 || idx[1] < 0 || idx[2] < 0 || idx[0] >= mesh.nverts || idx[1] >= mesh.nverts ||
        idx[2] >= mesh.nverts)
      continue;
    const MTGVertex &a = verts[idx[0]], &b = verts[idx[1]], &c = verts[idx[2]];
    // A facet with a single unprojectable corner is left out whole; it is not clipped at the
    // camera plane.
    if (!a.visible || !b.visible || !c.visible) continue;
    MTGFacet o{idx[0], idx[1], idx[2], 0, 0, 0, 0, 0};
    float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    // A facet without area keeps a zero normal, which gives tilt 0 and makes ray tests against its
    // plane come out as parallel.
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len != 0) {
      o.nx = n[0] / len;
      o.ny = n[1] / len;
      o.nz = n[2] / len;
    }
    // The sum of the corners is three times the centroid, which serves as the viewing direction
    // since only its direction matters for the angle.
    double s[3] = {double(a.x) + b.x + c.x, double(a.y) + b.y + c.y, double(a.z) + b.z + c.z};
    double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    double cosA = sl == 0 ? 0 : (o.nx * s[0] + o.ny * s[1] + o.nz * s[2]) / sl;
    // The absolute value treats both sides of a facet alike, so winding does not decide whether it
    // is textured.
    o.tilt = float(std::fabs(cosA));
    // Falls with the squared sine of the viewing angle: head-on gives 1, and 45 degrees with
    // falloff 2 gives exp(-1), about 0.37.
    o.weight = float(std::exp(-(1 - cosA * cosA) * falloff));
    if (distanceWeighting && 3 * worldSize != 0) {
      double depth = camera.spherical ? sl : -s[2];
      // The 3 cancels the tripled centroid. With worldSize 5 and the centroid 10 ahead, the factor
      // is 3 * 5 / 30 = 0.5, so nearer views weigh more.
      if (depth != 0) o.weight = float(o.weight * 3 * worldSize / depth);
    }
    facets.push_back(o);
  }
  return 1;
}

void MTGMesh::ResetRows(int rows) {
  if (int(rowSpans.size()) < rows) {
    rowSpans.resize(rows);
    // Locks hold an atomic and cannot be moved one by one, so a new vector replaces the old. This
    // must not happen while a pass is running.
    rowLocks = std::vector<MTGRowLock>(rows);
  }
  for (auto& r : rowSpans) {
    r.spans.clear();
    r.blocks.clear();
  }
}

void MTGMesh::IndexRow(MTGRowSpans* row) {
  row->blocks.clear();
  if (row->spans.empty()) return;
  // Spans arrive in whatever order the threads added them. Sorting makes the result repeatable and
  // gives the early exits in the block loops their order.
  std::sort(row->spans.begin(), row->spans.end(), SpanLess);
  row->blocks.push_back(0);
  // Opens a block at the first span of each occupied 64-column cell. Spans starting at 5, 40, 70
  // and 130 give blocks at indices 0, 2 and 3.
  int next = (SpanStart(row->spans[0]) | 63) + 1;
  for (size_t i = 0; i < row->spans.size(); i++)
    if (SpanStart(row->spans[i]) >= next) {
      row->blocks.push_back(int32_t(i));
      next = (SpanStart(row->spans[i]) | 63) + 1;
    }
}

void MTGMesh::BuildWork(int rows) {
  work.clear();
  // A work item holds the row in its low half and the block number in its high half. Rows without
  // spans add none, so an empty list means nothing was scanned.
  for (int r = 0; r < rows; r++)
    for (size_t b = 0; b < rowSpans[r].blocks.size(); b++) work.push_back(uint64_t(uint32_t(r)) | (uint64_t(b) << 32));
}

void MTGMesh::AddImageSpan(int start, int end, int row, int facet) {
  int W = image.width;
  if (row < 0 || row >= image.height) return;
  int a = std::max(start, 0), b = std::min(end, W);
  if (a >= b) return;
  MTGRowLock& lock = rowLocks[row];
  lock.Lock();
  // On a spherical image a span of half the width or more is taken as a facet crossing the seam,
  // whose corners lie at opposite borders. The outer parts are stored instead of the middle: with
  // width 1000, 20 to 981 becomes 980-1000 and 0-19.
  if (camera.spherical && b - a >= W / 2) {
    AddRowSpan(&rowSpans[row], b - 1, W, facet);
    if (start > 0 && a - 1 > 0) AddRowSpan(&rowSpans[row], 0, a - 1, facet);
  } else {
    AddRowSpan(&rowSpans[row], a, b, facet);
  }
  lock.Unlock();
}

void MTGMesh::ScanImageFacet(int facet) {
  const MTGFacet& f = facets[facet];
  float x[3] = {verts[f.i0].imageX, verts[f.i1].imageX, verts[f.i2].imageX};
  float y[3] = {verts[f.i0].imageY, verts[f.i1].imageY, verts[f.i2].imageY};
  ScanTriangle(x, y, image.height, [&](double r, double xl, double xr) {
    if (r < 0 || r >= image.height) return;
    // Rounds to pixel centres and adds 1 for the open end: edges at 2.6 and 5.2 give columns 3 to
    // 5.
    AddImageSpan(ClampCol(std::rint(xl), image.width), ClampCol(std::rint(xr), image.width) + 1, int(r), facet);
  });
}

void MTGMesh::PixelRay(int x, int y, double d[3]) const {
  // Undoes the pixel mapping of Build at the pixel's centre. The ray has unit length, so a plane's
  // hit parameter is directly its distance from the camera.
  double u = 2 * (x + 0.5) / image.width - 1, v = 2 * (y + 0.5) / image.height - 1;
  if (camera.spherical) {
    double lon = (u + 1) * M_PI - M_PI, lat = (v + 1) * M_PI / 2 - M_PI / 2;
    d[0] = std::cos(lat) * std::sin(lon);
    d[1] = -std::sin(lat);
    d[2] = -std::cos(lat) * std::cos(lon);
  } else {
    if (camera.lens && !camera.lens->identity) {
      double ideal[2];
      // The ray is cast in the ideal image, so the lens distortion is removed first; Project goes
      // the other way.
      camera.lens->Undistort(nullptr, u, v, focal, ideal);
      u = ideal[0], v = ideal[1];
    }
    double qx = u / focal, qy = -v / (focal * camera.aspect), l = std::sqrt(qx * qx + qy * qy + 1);
    d[0] = qx / l;
    d[1] = qy / l;
    d[2] = -1 / l;
  }
}

void MTGMesh::RunImageBlock(int row, int block, int job, MTGImageBuffer* surfaces) {
  const MTGRowSpans& rs = rowSpans[row];
  size_t first = size_t(rs.blocks[block]);
  // The block ends with its 64-column cell. Other blocks lie in other cells or rows, so the lists
  // can be changed here without a lock.
  int blockLast = SpanStart(rs.spans[first]) | 63;
  for (size_t e = first; e < rs.spans.size() && SpanStart(rs.spans[e]) <= blockLast; e++) {
    const MTGFacet& f = facets[SpanFacet(rs.spans[e])];
    const MTGVertex& p0 = verts[f.i0];
    for (int x = SpanStart(rs.spans[e]); x < SpanEnd(rs.spans[e]) && x < image.width; x++) {
      double d[3];
      PixelRay(x, row, d);
      double den = f.nx * d[0] + f.ny * d[1] + f.nz * d[2];
      if (den == 0) continue;
      // Where the ray meets the facet's plane. In the half-pixel margin this is the plane
      // continued past the facet's edge.
      double dist = (f.nx * p0.x + f.ny * p0.y + f.nz * p0.z) / den;
      // Written so that NaN is skipped along with hits behind the camera.
      if (!(dist > 0)) continue;
      auto& list = surfaces->lists[size_t(row) * surfaces->width + x];
      MTGSurface s{job, SpanFacet(rs.spans[e]), float(dist)};
      // Keeps the list nearest first, which FootprintBlocked relies on; equal distances stay in
      // span order.
      auto at = std::upper_bound(list.begin(), list.end(), s.distance,
                                 [](float d0, const MTGSurface& o) { return d0 < o.distance; });
      list.insert(at, s);
    }
  }
}

void MTGMesh::Accumulate(int job, MTGImageBuffer* surfaces, ParallelPool* pool) {
  // Image and texture passes share the row storage, so it is sized for the larger of the two.
  int rows = std::max(image.height, texHeight);
  ResetRows(rows);
  // The passes build on each other: the spans must be complete before rows are indexed, and the
  // rows indexed before the work list is made.
  RunPass(pool, int(facets.size()), [&](int i, int) { ScanImageFacet(i); });
  RunPass(pool, image.height, [&](int r, int) { IndexRow(&rowSpans[r]); });
  BuildWork(image.height);
  RunPass(pool, int(work.size()), [&](int i, int) {
    RunImageBlock(int(work[i] & 0xffffffffu), int(work[i] >> 32), job, surfaces);
  });
  if (!work.empty()) surfaces->blocking++;
}

void MTGMesh::ScanTextureFacet(int facet) {
  const MTGFacet& f = facets[facet];
  // Leaves out facets seen at too flat an angle: with a limit of 0.707, a facet of tilt 0.5 gets
  // no samples from this frame.
  if (tiltCos > f.tilt) return;
  float x[3] = {verts[f.i0].texX, verts[f.i1].texX, verts[f.i2].texX};
  float y[3] = {verts[f.i0].texY, verts[f.i1].texY, verts[f.i2].texY};
  ScanTriangle(x, y, texHeight, [&](double r, double xl, double xr) {
    if (r < 0 || r >= texHeight) return;
    // Takes the whole columns between the widened edges: 2.3 to 5.8 gives first 3 and end 6.
    int first = std::max(ClampCol(std::ceil(xl), texWidth), 0);
    int end = std::min(ClampCol(std::floor(xr), texWidth) + 1, texWidth);
    if (first >= end) return;
    MTGRowLock& lock = rowLocks[int(r)];
    lock.Lock();
    AddRowSpan(&rowSpans[int(r)], first, end, facet);
    lock.Unlock();
  });
}

namespace {

void Gather(const MTGImageBuffer& s, int x, int y, int k, std::vector<MTGOccluder>* list) {
  // A corner pixel outside the image adds nothing and leaves its distance at -1, so the facet
  // cannot count as covering all four corners.
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
  for (const MTGSurface& surf : s.lists[size_t(y) * s.width + x]) {
    MTGOccluder* rec = nullptr;
    // One record per facet, so its distances at the four surrounding pixels can be compared
    // together. On a whole pixel position the same pixel fills several corners.
    for (auto& o : *list)
      if (o.job == surf.job && o.facet == surf.facet) rec = &o;
    if (!rec) {
      list->push_back({surf.job, surf.facet, {-1, -1, -1, -1}});
      rec = &list->back();
    }
    rec->corner[k] = surf.distance;
  }
}

// True when a blocking facet lies in front of the texel's point.
bool Hidden(const MTGImageBuffer& s, const MTGMesh* const* jobs, int job, int facet, double px, double py,
            double dist, const double d[3], std::vector<MTGOccluder>* list) {
  // The list holds only this texel's candidates, so the answer does not
  // depend on what a thread saw before.
  list->clear();
  int fx = int(std::floor(px)), fy = int(std::floor(py)), cx = int(std::ceil(px)), cy = int(std::ceil(py));
  Gather(s, fx, fy, 0, list);
  Gather(s, fx, cy, 1, list);
  Gather(s, cx, fy, 2, list);
  Gather(s, cx, cy, 3, list);
  for (const MTGOccluder& o : *list) {
    if (o.job == job && o.facet == facet) continue;
    double nearD = 1e10, farD = -1e10;
    bool all4 = true;
    for (float c : o.corner) {
      if (c > 0) {
        nearD = std::min(nearD, double(c));
        farD = std::max(farD, double(c));
      } else {
        all4 = false;
      }
    }
    // The facet is behind the point at all four pixels, so the exact test is not needed.
    if (all4 && nearD > dist) continue;
    const MTGMesh& m = *jobs[o.job];
    const MTGFacet& f = m.facets[o.facet];
    if (!InsideImageFacet(m, f, px, py)) continue;
    // Nearer at all four pixels and covering the point: hidden. Mixed or incomplete corners go on
    // to the exact plane test.
    if (all4 && farD < dist) return true;
    // A plane parallel to the ray, or met behind the camera, cannot hide
    // the point; the next candidate still may.
    double den = f.nx * d[0] + f.ny * d[1] + f.nz * d[2];
    if (den == 0) continue;
    const MTGVertex& q0 = m.verts[f.i0];
    double hit = (f.nx * q0.x + f.ny * q0.y + f.nz * q0.z) / den;
    if (hit <= 0) continue;
    // The margin is relative, 0.001 at distance 100. It keeps a neighbouring facet that meets the
    // point at a shared edge from hiding it through rounding.
    if (hit < dist - 0.00001 * std::max(dist, hit)) return true;
  }
  return false;
}

// True when a surface other than the texel's own facet lies in front of
// that facet's plane along the ray of a pixel the filter reads at
// (px, py): the sample would mix in that surface's colour. The lists hold
// facets widened by half a pixel, so a pixel that an occluder's outline
// only crosses counts too.
bool FootprintBlocked(const MTGMesh& m, const MTGImageBuffer& s, int job, int facet, double px, double py) {
  const MTGFacet& f = m.facets[facet];
  const MTGVertex& q0 = m.verts[f.i0];
  const double plane = f.nx * q0.x + f.ny * q0.y + f.nz * q0.z;
  return AnyTap(m.image, m.filter, px, py, [&](int x, int y) {
    for (const MTGSurface& o : s.lists[size_t(y) * s.width + x]) {  // nearest first
      // The texel's own facet cannot block it.
      if (o.job == job && o.facet == facet) continue;
      double d[3];
      m.PixelRay(x, y, d);
      const double den = f.nx * d[0] + f.ny * d[1] + f.nz * d[2];
      const double own = den != 0 ? plane / den : -1;
      // The facet's plane not met along this ray: whatever is there shows.
      if (!(own > 0)) return true;
      // The list is sorted by distance, so the first other surface settles this pixel: if it is
      // not in front, the later ones are not either.
      return o.distance < own - 0.00001 * std::max(own, double(o.distance));
    }
    return false;
  });
}

// True when texel (col, row), on span entry e of the block from `first`
// but outside that entry's facet, is another facet's: one that holds it,
// or else the first span over it. The half-texel margins of neighbouring
// facets overlap, so without this a texel there would count twice.
bool ClaimedElsewhere(const MTGMesh& m, const MTGRowSpans& rs, size_t first, size_t e, int col, int row) {
  // Spans are sorted by start, so the search can end at the first one beyond the column.
  for (size_t o = first; o < rs.spans.size() && SpanStart(rs.spans[o]) <= col; o++) {
    if (o == e || SpanEnd(rs.spans[o]) <= col) continue;
    // An earlier span wins over this one even when the texel lies in its margin; a later span wins
    // only by holding the texel. Exactly one of several overlapping margins therefore takes it.
    if (o < e) return true;  // holds it, or claims it first
    if (TextureOutline(m, m.facets[SpanFacet(rs.spans[o])]).Holds(col, row)) return true;
  }
  return false;
}

}  // namespace

void MTGSpanSetup::Set(const MTGVertex& v0, const MTGVertex& v1, const MTGVertex& v2, int row, double f,
                       double aspect, double anam, int imageWidth, int imageHeight) {
  texX0 = v0.texX;
  const double e1tx = double(v1.texX) - v0.texX, e2tx = double(v2.texX) - v0.texX;
  e1ty = double(v1.texY) - v0.texY;
  e2ty = double(v2.texY) - v0.texY;
  // Twice the signed area of the facet in texel space, the divisor when a texel is expressed
  // through the two edges. RunTextureBlock skips the span when it is 0.
  det = e1tx * e2ty - e1ty * e2tx;
  const double dy = double(float(row) - v0.texY);
  // The parts of that solution that depend on the row alone, worked out once for the span.
  r1 = dy * e2tx;
  r2 = e1tx * dy;
  const float a[3] = {v0.x, v0.y, v0.z}, b[3] = {v1.x, v1.y, v1.z}, c[3] = {v2.x, v2.y, v2.z};
  for (int k = 0; k < 3; k++) {
    p0[k] = a[k];
    e1[k] = double(b[k]) - a[k];
    e2[k] = double(c[k]) - a[k];
  }
  focal = f;
  vScale = -f * aspect;
  anamorphic = anam;
  width = imageWidth;
  height = imageHeight;
}

void plain::ProjectTexelRun(const MTGSpanSetup& s, int x0, int n, MTGTexelRun* out) {
  for (int i = 0; i < n; i++) ProjectTexel(s, x0 + i, i, out);
}

void MTGMesh::RunTextureBlock(int row, int block, int job, const MTGImageBuffer& surfaces,
                              const MTGMesh* const* jobs, std::vector<MTGOccluder>* candidates) {
  const MTGRowSpans& rs = rowSpans[row];
  size_t first = size_t(rs.blocks[block]);
  int blockLast = SpanStart(rs.spans[first]) | 63;
  // Needs accum to be set, which AccumulateTexture checks. For each span it projects the texels in
  // runs, drops those claimed by another facet, masked by garbage or hidden, and adds a sample for
  // the rest.
  MTGTexelRun texels;
  MTGTexelRun* run = &texels;
  for (size_t e = first; e < rs.spans.size() && SpanStart(rs.spans[e]) <= blockLast; e++) {
    int facet = SpanFacet(rs.spans[e]);
    const MTGFacet& f = facets[facet];
    const MTGVertex &v0 = verts[f.i0], &v1 = verts[f.i1], &v2 = verts[f.i2];
    if (row >= texHeight) continue;
    MTGSpanSetup setup;
    setup.Set(v0, v1, v2, row, focal, camera.aspect, camera.anamorphic, image.width, image.height);
    if (setup.det == 0) continue;
    const Outline outline = TextureOutline(*this, f);
    const int end = std::min(SpanEnd(rs.spans[e]), texWidth);
    // The texels the facet holds form one run of the span (a row meets two
    // edges, and each edge's side test falls monotonically along it).
    int heldFrom = SpanStart(rs.spans[e]), heldTo = end;
    while (heldFrom < end && !outline.Holds(heldFrom, row)) heldFrom++;
    while (heldTo > heldFrom && !outline.Holds(heldTo - 1, row)) heldTo--;
    for (int x0 = SpanStart(rs.spans[e]); x0 < end; x0 += kMTGRun) {
      const int n = std::min(kMTGRun, end - x0);
      if (camera.spherical)
        SphericalTexelRun(setup, x0, n, run);
      else {
        ProjectTexelRun(setup, x0, n, run);
        DistortTexelRun(n, run);
      }
      for (int i = 0; i < n; i++) {
        if (!run->seen[i]) continue;
        const int col = x0 + i;
        const bool holds = col >= heldFrom && col < heldTo;
        // A margin texel is used when no other facet has a claim, which extends the colour
        // slightly past the borders of the texture's islands.
        if (!holds && ClaimedElsewhere(*this, rs, first, e, col, row)) continue;
        const double u = run->u[i], v = run->v[i], px = run->px[i], py = run->py[i];
        // The outlines are compared with u scaled by the aspect, so u has to be scaled here as
        // well.
        if (ignoreGarbage && garbage && InGarbage(*garbage, u * camera.aspect, v)) continue;
        if (surfaces.blocking != 0) {
          // A texel on the facet lies in its image; one of the half-texel
          // margin must be seen there, not beside the facet.
          if (!holds && !outline.Touches(col, row) && !InsideImageFacet(*this, f, px, py)) continue;
          const double P[3] = {run->x[i], run->y[i], run->z[i]};
          const double dist = std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2]);
          const double d[3] = {P[0] / dist, P[1] / dist, P[2] / dist};
          // Tests the point itself; the next line tests the pixels the filter would read, which
          // can touch an occluder although the point is clear.
          if (Hidden(surfaces, jobs, job, facet, px, py, dist, d, candidates)) continue;
          if (FootprintBlocked(*this, surfaces, job, facet, px, py)) continue;
        }
        float colour[3];
        int alpha;
        // A position the filter cannot reach adds nothing, so the texel is left to other frames.
        if (!SampleAt(image, filter, accum->useAlpha, px, py, colour, &alpha)) continue;
        accum->AddRGB(col, row, colour, alpha, f.weight);
      }
    }
  }
}

// The texel runs of a spherical camera: the points as for a pinhole one,
// projected by Project one at a time.
void MTGMesh::SphericalTexelRun(const MTGSpanSetup& s, int x0, int n, MTGTexelRun* run) const {
  // Borrowed for the camera-space points. The visibility and image position it computes for a
  // pinhole camera are replaced below, since a spherical camera also sees what lies behind it.
  plain::ProjectTexelRun(s, x0, n, run);
  for (int i = 0; i < n; i++) {
    const double P[3] = {run->x[i], run->y[i], run->z[i]};
    double u = 0, v = 0;
    // A point at the camera itself has no direction and is not seen.
    run->seen[i] = P[0] * P[0] + P[1] * P[1] + P[2] * P[2] > 0 && Project(P, &u, &v);
    run->u[i] = u, run->v[i] = v;
    run->px[i] = (1 + u) / 2 * image.width - 0.5;
    run->py[i] = (1 + v) / 2 * image.height - 0.5;
  }
}

void MTGMesh::AccumulateTexture(int job, const MTGImageBuffer& surfaces, const MTGMesh* const* jobs,
                                ParallelPool* pool) {
  if (!accum) return;
  int rows = std::max(image.height, texHeight);
  ResetRows(rows);
  RunPass(pool, int(facets.size()), [&](int i, int) { ScanTextureFacet(i); });
  RunPass(pool, texHeight, [&](int r, int) { IndexRow(&rowSpans[r]); });
  BuildWork(texHeight);
  int threads = std::max(1, pool ? pool->threads : 1);
  // One scratch list per thread index, so Hidden can reuse its storage without sharing it between
  // threads.
  std::vector<std::vector<MTGOccluder>> lists(threads);
  RunPass(pool, int(work.size()), [&](int i, int t) {
    RunTextureBlock(int(work[i] & 0xffffffffu), int(work[i] >> 32), job, surfaces, jobs, &lists[t]);
  });
}

bool MulTexGen::Begin(int njobs, const int* participate, int mode, int useAlpha, int64_t budgetBytes,
                      std::string* error) {
  jobs.resize(njobs);
  buffers.assign(njobs, MTGTextureBuffer());
  // The sizes are checked against what earlier textures left of the budget, and all of them pass
  // before the first buffer is allocated.
  int64_t total = 0;
  for (int i = 0; i < njobs; i++) {
    jobs[i].accum = nullptr;
    if (!participate[i]) continue;
    if (!MTGTextureBuffer::SizeOk(jobs[i].texWidth, jobs[i].texHeight, budgetBytes - total, error)) return false;
    total += int64_t(jobs[i].texWidth) * jobs[i].texHeight * MTGTextureBuffer::kBytesPerTexel;
  }
  for (int i = 0; i < njobs; i++)
    if (participate[i]) {
      buffers[i].Create(jobs[i].texWidth, jobs[i].texHeight, mode, useAlpha);
      // Points into buffers, which must not be resized while the jobs use it.
      jobs[i].accum = &buffers[i];
    }
  return true;
}

void MulTexGen::Frame(const MTGJobSpec* specs, const MTGCamera& cam, const MTGFrameImage& image,
                      ParallelPool* pool) {
  if (!cam.valid) return;
  int n = int(jobs.size());
  std::vector<int> built(n);
  std::vector<const MTGMesh*> table(n);
  // Jobs are built before any is drawn, since the hidden test looks up facets of other jobs
  // through the table.
  for (int i = 0; i < n; i++) {
    built[i] = jobs[i].Build(specs[i].mesh, cam, image);
    table[i] = &jobs[i];
  }
  surfaces.Reset(image.width, image.height);
  // The blocking jobs are drawn first. Sampling starts when the lists are complete, so the order
  // of the jobs does not decide who hides whom.
  for (int i = 0; i < n; i++)
    if (built[i] && specs[i].blocking) jobs[i].Accumulate(i, &surfaces, pool);
  for (int i = 0; i < n; i++)
    if (built[i] && specs[i].participate) jobs[i].AccumulateTexture(i, surfaces, table.data(), pool);
}

void MulTexGen::Finish(int job, float* out) {
  MTGTextureBuffer& b = buffers[job];
  // Changes the records themselves, so a second Finish on the same job would grow the filled
  // border by another texel.
  b.Expand();
  for (int y = 0; y < b.height; y++)
    for (int x = 0; x < b.width; x++) b.Net(x, y, out + (size_t(y) * b.width + x) * 4);
}

int MTGExtract(MulTexGen* run, int nframes, const MTGFrameSource& source, const std::atomic<int>* stop,
               ParallelPool* pool, std::vector<std::vector<float>>* outs) {
  std::vector<MTGJobSpec> specs(run->jobs.size());
  for (int f = 0; f < nframes; f++) {
    if (stop && stop->load()) return 0;
    MTGCamera cam;
    MTGFrameImage image;
    // A frame the source cannot deliver is skipped and the run goes on; the same holds when the
    // specs no longer match the jobs.
    if (!source(f, &specs, &cam, &image) || specs.size() != run->jobs.size()) continue;
    run->Frame(specs.data(), cam, image, pool);
  }
  // Catches a stop raised during the last frame, before outs is touched.
  if (stop && stop->load()) return 0;
  outs->resize(run->jobs.size());
  for (size_t j = 0; j < run->jobs.size(); j++) {
    if (!run->jobs[j].accum) continue;
    const MTGTextureBuffer& b = run->buffers[j];
    (*outs)[j].assign(size_t(b.width) * b.height * 4, 0.f);
    run->Finish(int(j), (*outs)[j].data());
  }
  return 1;
}
