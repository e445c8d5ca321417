#include "tracker/patsearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "core/cpufeatures.h"

namespace {

// Component index copied into all three by a single-colour channel, or -1.
int SourceComponent(int channel) {
  if (channel >= kChannelRed && channel <= kChannelBlue) return channel - kChannelRed;
  return -1;
}

template <typename T>
void ConvertPixel(T* p, int channel) {
  int c = SourceComponent(channel);
  if (c >= 0) {
    p[0] = p[1] = p[2] = p[c];
  } else if (channel == kChannelLuma) {
    T luma = static_cast<T>((static_cast<uint32_t>(p[0]) + 2u * p[1] + p[2]) / 4u);
    p[0] = p[1] = p[2] = luma;
  }
}

bool ChangesPixels(int channel) { return SourceComponent(channel) >= 0 || channel == kChannelLuma; }

// Candidate `index` of a score table (w x h, row by row) and its sub-pixel
// refinement. Offsets on the table's border are returned as whole pixels.
template <typename Score>
SADMatch RefineCandidate(const Score* scores, int w, int h, double divisor, size_t index) {
  SADMatch m;
  int bx = static_cast<int>(index % w), by = static_cast<int>(index / w);
  m.dx = bx;
  m.dy = by;
  m.merit = static_cast<double>(scores[index]) / divisor;
  bool inside = bx > 0 && bx < w - 1 && by > 0 && by < h - 1;
  if (!inside) {
    m.code = 2;
    return m;
  }
  auto s = [&](int x, int y) {
    return static_cast<double>(scores[static_cast<size_t>(y) * w + x]);
  };
  m.dx += SubPixelStep(s(bx - 1, by), s(bx, by), s(bx + 1, by));
  m.dy += SubPixelStep(s(bx, by - 1), s(bx, by), s(bx, by + 1));
  m.code = 1;
  return m;
}

// The index of the table's least score, the first on ties.
template <typename Score>
size_t LeastOf(const Score* scores, int w, int h) {
  size_t best = 0, n = static_cast<size_t>(w) * h;
  for (size_t i = 1; i < n; ++i)
    if (scores[i] < scores[best]) best = i;
  return best;
}

// The best candidate of a score table and its sub-pixel refinement.
template <typename Score>
SADMatch PickBest(const Score* scores, int w, int h, double divisor) {
  if (w <= 0 || h <= 0) return {};
  return RefineCandidate(scores, w, h, divisor, LeastOf(scores, w, h));
}

using BlockSAD8Fn = uint64_t (*)(const uint8_t*, int, const uint8_t*, int, int, int);
using BlockSAD16Fn = uint64_t (*)(const uint16_t*, int, const uint16_t*, int, int, int);

// `rows` 16-bit rows summed by a row form; strides in pixels.
template <uint64_t (*Row)(const uint16_t*, const uint16_t*, int)>
uint64_t RowsOf16(const uint16_t* a, int aStride, const uint16_t* b, int bStride, int pixels,
                  int rows) {
  uint64_t sum = 0;
  for (int y = 0; y < rows; ++y, a += 4 * static_cast<ptrdiff_t>(aStride),
           b += 4 * static_cast<ptrdiff_t>(bStride))
    sum += Row(a, b, pixels);
  return sum;
}

// The block sums this processor runs, chosen once a search.
BlockSAD8Fn BlockSAD8() {
#if defined(__x86_64__) || defined(__i386__)
  if (ProcessorFeatures() & PF_AVX2) return patsearch_pvt::BlockSAD8Avx2;
  return patsearch_pvt::BlockSAD8Sse2;
#else
  return patsearch_pvt::BlockSAD8Plain;
#endif
}

BlockSAD16Fn BlockSAD16() {
#if defined(__x86_64__) || defined(__i386__)
  if (ProcessorFeatures() & PF_AVX2) return patsearch_pvt::BlockSAD16Avx2;
  return RowsOf16<patsearch_pvt::RowSAD16Sse2>;
#else
  return patsearch_pvt::BlockSAD16Plain;
#endif
}

}  // namespace

namespace patsearch_pvt {

MirrorSAD16Fn MirrorSAD16() {
#if defined(__x86_64__) || defined(__i386__)
  if (ProcessorFeatures() & PF_AVX2) return MirrorSAD16Avx2;
#endif
  return MirrorSAD16Plain;
}

uint64_t MirrorSAD16Plain(const uint16_t* a, int aStride, const uint16_t* b, int bStride,
                          int pixels, int rows) {
  uint64_t sum = 0;
  for (int y = 0; y < rows; ++y, a += 4 * static_cast<ptrdiff_t>(aStride),
           b += 4 * static_cast<ptrdiff_t>(bStride))
    for (int l = 0; l < pixels; ++l)
      for (int c = 0; c < 3; ++c) sum += static_cast<uint64_t>(std::abs(a[4 * l + c] - b[c - 4 * l]));
  return sum;
}

uint64_t RowSAD16Plain(const uint16_t* a, const uint16_t* b, int pixels) {
  uint64_t sum = 0;
  for (int x = 0; x < pixels; ++x, a += 4, b += 4)
    for (int c = 0; c < 3; ++c) sum += static_cast<uint64_t>(std::abs(a[c] - b[c]));
  return sum;
}

uint64_t BlockSAD16Plain(const uint16_t* a, int aStride, const uint16_t* b, int bStride,
                         int pixels, int rows) {
  return RowsOf16<RowSAD16Plain>(a, aStride, b, bStride, pixels, rows);
}

uint32_t RowSAD8Plain(const uint8_t* a, const uint8_t* b, int n) {
  uint32_t sum = 0;
  for (int i = 0; i < n; ++i) sum += static_cast<uint32_t>(std::abs(a[i] - b[i]));
  return sum;
}

uint64_t BlockSAD8Plain(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int n,
                        int rows) {
  uint64_t sum = 0;
  for (int y = 0; y < rows; ++y, a += aStride, b += bStride) sum += RowSAD8Plain(a, b, n);
  return sum;
}

void PackRGB16Plain(const uint16_t* p, int pixels, uint16_t* out) {
  for (int x = 0; x < pixels; ++x, p += 4, out += 3) out[0] = p[0], out[1] = p[1], out[2] = p[2];
}

uint64_t BlockSADPacked16Plain(const uint16_t* a, int aStride, const uint16_t* b, int bStride,
                               int samples, int rows) {
  uint64_t sum = 0;
  for (int y = 0; y < rows; ++y, a += aStride, b += bStride)
    for (int i = 0; i < samples; ++i) sum += static_cast<uint64_t>(std::abs(a[i] - b[i]));
  return sum;
}

void ScanRing8Plain(const RingCandidate* order, int count, const uint8_t* a, int aStride,
                    const uint8_t* b, int bStride, int n, int rows, uint64_t* best, int* bestIndex) {
  for (int k = 0; k < count; ++k) {
    const RingCandidate& c = order[k];
    const uint8_t* s0 = b + static_cast<ptrdiff_t>(c.y) * bStride + 3 * c.x;
    uint64_t s = 0;
    for (int y = 0, step = 2; y < rows && s <= *best; y += step, step = 4)
      s += BlockSAD8Plain(a + static_cast<ptrdiff_t>(y) * aStride, aStride,
                          s0 + static_cast<ptrdiff_t>(y) * bStride, bStride, n, std::min(step, rows - y));
    if (s < *best || (s == *best && c.index < *bestIndex)) *best = s, *bestIndex = c.index;
  }
}

bool GreyRow8Plain(const uint8_t* rgb, int pixels, uint8_t* out) {
  int odd = 0;
  for (int x = 0; x < pixels; ++x, rgb += 3) {
    odd |= (rgb[1] ^ rgb[0]) | (rgb[2] ^ rgb[0]);
    out[x] = rgb[0];
  }
  return odd == 0;
}

void TableGrey8Plain(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int n, int rows,
                     int cw, int ch, uint32_t* out) {
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x)
      out[y * ((cw + 7) & ~7) + x] = static_cast<uint32_t>(
          BlockSAD8Plain(a, aStride, b + static_cast<ptrdiff_t>(y) * bStride + x, bStride, n, rows));
}

namespace {
constexpr int kBoundPixels = 5;  // pixels a block of the bound

// r[x] = the sum of the three samples of each of the first x pixels, for
// x = 0 .. pixels: a block's sum is then one difference.
void RunningPixelSums(const uint16_t* p, int pixels, int32_t* r) {
  r[0] = 0;
  for (int x = 0; x < pixels; ++x, p += 3) r[x + 1] = r[x] + (p[0] + p[1] + p[2]);
}
}  // namespace

void FormPatternBound16(const uint16_t* a, int aStride, int samples, int rows, std::vector<int32_t>* out) {
  const int blocks = std::min(16, samples / 3 / kBoundPixels);
  out->assign(16 * static_cast<size_t>(rows), 0);
  if (blocks == 0) return;
  int32_t r[kBoundPixels * 16 + 1];
  for (int y = 0; y < rows; ++y, a += aStride) {
    RunningPixelSums(a, kBoundPixels * blocks, r);
    for (int k = 0; k < blocks; ++k) (*out)[16 * static_cast<size_t>(y) + k] = r[kBoundPixels * (k + 1)] - r[kBoundPixels * k];
  }
}

void FormBlockBound16(const std::vector<int32_t>& patternSums, int samples, int rows, const uint16_t* b,
                      int bStride, int searchSamples, int searchRows, BlockBound16* out) {
  const int searchPixels = searchSamples / 3;
  out->blocks = std::min(16, samples / 3 / kBoundPixels);
  out->residueStride = searchPixels / kBoundPixels + 17;
  out->pattern.assign(patternSums.begin(), patternSums.begin() + 16 * static_cast<size_t>(rows));
  // Sums past a row's last start are never counted (the scans mask them):
  // the room is only resized, not cleared.
  out->search.resize(static_cast<size_t>(out->residueStride) * kBoundPixels * searchRows);
  if (out->blocks == 0) return;
  // Each row's running pixel sums, then each start residue's block sums in
  // turn, so that the stores run along its row.
  thread_local std::vector<int32_t> running;
  running.resize(static_cast<size_t>(searchPixels) + 1);
  int32_t* r = running.data();
  for (int y = 0; y < searchRows; ++y, b += bStride) {
    int32_t* row = out->search.data() + static_cast<size_t>(y) * kBoundPixels * out->residueStride;
    RunningPixelSums(b, searchPixels, r);
    for (int m = 0; m < kBoundPixels; ++m, row += out->residueStride)
      for (int x = m, q = 0; x + kBoundPixels <= searchPixels; x += kBoundPixels, ++q)
        row[q] = r[x + kBoundPixels] - r[x];
  }
}

void FormBlockBound16(const uint16_t* a, int aStride, int samples, int rows, const uint16_t* b,
                      int bStride, int searchSamples, int searchRows, BlockBound16* out) {
  thread_local std::vector<int32_t> patternSums;
  FormPatternBound16(a, aStride, samples, rows, &patternSums);
  FormBlockBound16(patternSums, samples, rows, b, bStride, searchSamples, searchRows, out);
}

// The bound of candidate c over all its rows, checked against the limit
// every eight rows: false once it passes the limit.
static bool WithinBoundPlain(const BlockBound16& bound, const RingCandidate& c, int rows, uint64_t limit) {
  uint64_t lb = 0;
  for (int y = 0; y < rows;) {
    for (const int end = std::min(y + 8, rows); y < end; ++y) {
      const int32_t* p = bound.pattern.data() + 16 * static_cast<size_t>(y);
      const int32_t* s = bound.search.data() +
                         (static_cast<size_t>(c.y + y) * kBoundPixels + c.x % kBoundPixels) * bound.residueStride +
                         c.x / kBoundPixels;
      for (int k = 0; k < bound.blocks; ++k) lb += static_cast<uint64_t>(std::abs(p[k] - s[k]));
    }
    if (lb > limit) return false;
  }
  return true;
}

void ScanPacked16Plain(const RingCandidate* order, int count, const uint16_t* a, int aStride,
                       const uint16_t* b, int bStride, int samples, int rows, uint64_t* best,
                       int* bestIndex, uint64_t* full, const BlockBound16* bound) {
  for (int k = 0; k < count; ++k) {
    const RingCandidate& c = order[k];
    if (bound && !WithinBoundPlain(*bound, c, rows, *best)) continue;
    const uint16_t* s0 = b + static_cast<ptrdiff_t>(c.y) * bStride + 3 * c.x;
    uint64_t s = 0;
    int y = 0;
    for (; y < rows && s <= *best; y += 4)
      s += BlockSADPacked16Plain(a + static_cast<ptrdiff_t>(y) * aStride, aStride,
                                 s0 + static_cast<ptrdiff_t>(y) * bStride, bStride, samples,
                                 std::min(4, rows - y));
    if (full && y >= rows) full[c.index] = s;
    if (s < *best || (s == *best && c.index < *bestIndex)) *best = s, *bestIndex = c.index;
  }
}

}  // namespace patsearch_pvt

void ExtractChannel8(ImageRegion8* region, int channel) {
  if (!ChangesPixels(channel)) return;
  for (int y = region->y0; y < region->y1; ++y) {
    uint8_t* row = region->Row(y);
    for (int x = 0; x < region->Width(); ++x) ConvertPixel(row + 3 * x, channel);
  }
}

ImageRegion16* ExtractChannel16(ImageRegion16* region, int channel) {
  if (!ChangesPixels(channel)) return region;
  for (int y = region->y0; y < region->y1; ++y)
    for (int x = region->x0; x < region->x1; ++x) ConvertPixel(region->At(x, y), channel);
  return region;
}

double SubPixelStep(double sm, double s0, double sp) {
  double a = sm - s0, b = sp - s0;
  if (a + b == 0) return 0;
  return (a - b) * 0.5 / (a + b);
}

namespace {

// The candidates of a w x h table in rings around its centre, the centre
// first: the search region is laid around the predicted place, so a good
// best comes early and most other candidates are abandoned after a few
// rows. The coarse and fine stages alternate two sizes, so each thread
// keeps the last few orders it built. Each candidate carries its column
// and row, so the scan divides nothing.
using patsearch_pvt::RingCandidate;
const std::vector<RingCandidate>& RingOrder(int w, int h) {
  struct Entry {
    int w = -1, h = -1;
    std::vector<RingCandidate> order;
  };
  thread_local Entry cache[4];
  thread_local int next = 0;
  for (Entry& e : cache)
    if (e.w == w && e.h == h) return e.order;
  Entry& e = cache[next];
  next = (next + 1) % 4;
  e.w = w, e.h = h;
  e.order.clear();
  e.order.reserve(static_cast<size_t>(w) * h);
  const int cx = (w - 1) / 2, cy = (h - 1) / 2;
  const int rings = std::max(std::max(cx, w - 1 - cx), std::max(cy, h - 1 - cy));
  for (int r = 0; r <= rings; ++r)
    for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y) {
      const bool edgeRow = y == cy - r || y == cy + r;
      for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
        if (edgeRow || x == cx - r || x == cx + r) e.order.push_back({y * w + x, x, y});
    }
  return e.order;
}

// The scan of a table through a candidate's `sum(dx, dy, limit)`, which
// may stop early once it exceeds `limit`.
template <typename Sum>
auto ScanBy(Sum& sum) {
  return [&sum](const std::vector<RingCandidate>& order, uint64_t* best, int* bestIndex) {
    for (const RingCandidate& c : order) {
      uint64_t s = sum(c.x, c.y, *best);
      if (s < *best || (s == *best && c.index < *bestIndex)) *best = s, *bestIndex = c.index;
    }
  };
}

// A best further than `prefer.hopPx` from the preferred place hopped off
// the track when a place within `prefer.nearPx` of it fits within
// `prefer.alike` of the best and is a minimum of its neighbours: the
// nearest such place, else the best. `sum(x, y, limit)` gives a
// candidate's score, or any score above `limit` once it passes it.
template <typename Sum>
int NearestAlike(int w, int h, int bestIndex, double best, const Preference& prefer, Sum sum) {
  auto away = [&prefer](int x, int y) { return std::hypot(x - prefer.at[0], y - prefer.at[1]); };
  const double bestAway = away(bestIndex % w, bestIndex / w);
  if (bestAway <= prefer.hopPx) return bestIndex;
  thread_local std::vector<std::pair<double, int>> near;
  near.clear();
  const int r = static_cast<int>(std::ceil(prefer.nearPx));
  const int cx = static_cast<int>(std::lround(prefer.at[0]));
  const int cy = static_cast<int>(std::lround(prefer.at[1]));
  for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y)
    for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
      if (const double d = away(x, y); d <= prefer.nearPx && d < bestAway)
        near.push_back({d, y * w + x});
  std::sort(near.begin(), near.end());
  const double limit = best * (1 + prefer.alike);
  for (const auto& [d, index] : near) {
    const int x = index % w, y = index / w;
    const double s = sum(x, y, limit);
    if (s > limit) continue;
    bool least = true;
    for (int ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1) && least; ++ny)
      for (int nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1) && least; ++nx)
        if (nx != x || ny != y) least = sum(nx, ny, s) >= s;
    if (least) return index;
  }
  return bestIndex;
}

// The best candidate of a w x h table: `scan` finds it, `sum` sums any
// candidate in full. A candidate is abandoned once its sum passes the best
// so far, and equal sums go to the lower row-major index, so the result is
// the full table's: the best is summed in full, and so are its neighbours
// for the sub-pixel step.
template <typename Sum, typename Scan>
SADMatch BestOfTable(int w, int h, double divisor, Sum sum, Scan scan,
                     const Preference* prefer = nullptr) {
  uint64_t best = std::numeric_limits<uint64_t>::max();
  int bestIndex = 0;
  scan(RingOrder(w, h), &best, &bestIndex);
  if (prefer) {
    auto score = [&](int x, int y, double limit) {
      return static_cast<double>(sum(x, y, static_cast<uint64_t>(limit)));
    };
    bestIndex = NearestAlike(w, h, bestIndex, static_cast<double>(best), *prefer, score);
    best = sum(bestIndex % w, bestIndex / w, std::numeric_limits<uint64_t>::max());
  }
  const int bx = bestIndex % w, by = bestIndex / w;
  SADMatch m;
  m.dx = bx;
  m.dy = by;
  m.merit = static_cast<double>(best) / divisor;
  if (bx <= 0 || bx >= w - 1 || by <= 0 || by >= h - 1) {
    m.code = 2;
    return m;
  }
  const uint64_t all = std::numeric_limits<uint64_t>::max();
  auto full = [&](int x, int y) { return static_cast<double>(sum(x, y, all)); };
  m.dx += SubPixelStep(full(bx - 1, by), static_cast<double>(best), full(bx + 1, by));
  m.dy += SubPixelStep(full(bx, by - 1), static_cast<double>(best), full(bx, by + 1));
  m.code = 1;
  return m;
}

// True when every pixel of the region has the first pixel's three
// components. Over such an area every offset scores the same, so its "best"
// is only the scan's first candidate: no match at all.
bool Uniform8(const ImageRegion8& r) {
  const int w = r.Width();
  const uint8_t* first = r.Row(r.y0);
  // A row is uniform when it equals itself shifted by one pixel.
  if (w > 1 && std::memcmp(first, first + 3, 3 * static_cast<size_t>(w - 1)) != 0) return false;
  for (int y = r.y0 + 1; y < r.y1; ++y)
    if (std::memcmp(r.Row(y), first, 3 * static_cast<size_t>(w)) != 0) return false;
  return true;
}

// The same for a 16-bit region, whose fourth sample no metric reads.
bool Uniform16(const ImageRegion16& r) {
  const uint16_t* p0 = r.At(r.x0, r.y0);
  for (int y = r.y0; y < r.y0 + r.height; ++y) {
    const uint16_t* p = r.At(r.x0, y);
    for (int x = 0; x < r.width; ++x, p += 4)
      if (p[0] != p0[0] || p[1] != p0[1] || p[2] != p0[2]) return false;
  }
  return true;
}

#if defined(__x86_64__) || defined(__i386__)
// The first component of each pixel of a grey region (every pixel's three
// components equal), row after row, with 32 bytes of room past the last
// row for the table's reads; false for any other region.
bool PackGrey8(const ImageRegion8& r, std::vector<uint8_t>* out) {
  const int w = r.Width(), h = r.Height();
  out->resize(static_cast<size_t>(w) * h + 32);
  uint8_t* to = out->data();
  for (int y = r.y0; y < r.y1; ++y, to += w)
    if (!patsearch_pvt::GreyRow8Avx2(r.Row(y), w, to)) return false;
  std::memset(to, 0, 32);
  return true;
}
#endif

}  // namespace

uint64_t CandidateSAD8(const ImageRegion8& search, const ImageRegion8& pattern, int dx, int dy) {
  return BlockSAD8()(pattern.Row(pattern.y0), 3 * pattern.stride,
                     search.Row(search.y0 + dy) + 3 * dx, 3 * search.stride, 3 * pattern.Width(),
                     pattern.Height());
}

void PackGreyRegion8(const ImageRegion8& region, GreyPack8* out) {
  out->bytes.clear();
  out->width = region.Width();
  out->height = region.Height();
#if defined(__x86_64__) || defined(__i386__)
  if ((ProcessorFeatures() & PF_AVX2) && !PackGrey8(region, &out->bytes)) out->bytes.clear();
#endif
}

void SADTable8(const ImageRegion8& search, const ImageRegion8& pattern, std::vector<double>* sums) {
  GreyPack8 packed;
  PackGreyRegion8(search, &packed);
  SADTable8(search, packed, pattern, 0, 0, search.Width() - pattern.Width(),
            search.Height() - pattern.Height(), sums);
}

void SADTable8(const ImageRegion8& search, const GreyPack8& packed, const ImageRegion8& pattern,
               int x0, int y0, int cw, int ch, std::vector<double>* sums) {
  const int pw = pattern.Width(), ph = pattern.Height();
  if (pw <= 0 || ph <= 0 || cw <= 0 || ch <= 0) {
    sums->clear();
    return;
  }
  sums->resize(static_cast<size_t>(cw) * ch);
#if defined(__x86_64__) || defined(__i386__)
  thread_local std::vector<uint8_t> greyPattern;
  thread_local std::vector<uint32_t> table;
  // The packing's room past the last row covers the table's reads past a
  // candidate row's end from any (x0, y0).
  if (!packed.bytes.empty() && pw >= 4 && pw <= 64 && PackGrey8(pattern, &greyPattern)) {
    const int stride = (cw + 7) & ~7;
    table.resize(static_cast<size_t>(stride) * ch);
    patsearch_pvt::TableGrey8Avx2(greyPattern.data(), pw,
                                  packed.bytes.data() + static_cast<size_t>(y0) * packed.width + x0,
                                  packed.width, pw, ph, cw, ch, table.data());
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x)
        (*sums)[static_cast<size_t>(y) * cw + x] = 3.0 * table[static_cast<size_t>(y) * stride + x];
    return;
  }
#endif
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x)
      (*sums)[static_cast<size_t>(y) * cw + x] = double(CandidateSAD8(search, pattern, x0 + x, y0 + y));
}

SADMatch MatchSAD8(const ImageRegion8& search, const ImageRegion8& pattern) {
  return MatchSAD8(search, pattern, Preference{});
}

SADMatch MatchSAD8(const ImageRegion8& search, const ImageRegion8& pattern,
                   const Preference& given) {
  const Preference* prefer = given.on ? &given : nullptr;
  int pw = pattern.Width(), ph = pattern.Height();
  int cw = search.Width() - pw, ch = search.Height() - ph;
  if (pw <= 0 || ph <= 0 || cw <= 0 || ch <= 0 || Uniform8(search)) return {};
  const int rowBytes = 3 * pw, pStride = 3 * pattern.stride, sStride = 3 * search.stride;
  const uint8_t* p0 = pattern.Row(pattern.y0);
  const BlockSAD8Fn block = BlockSAD8();
  // Two rows, then four at a time, between checks against the limit: most
  // candidates are abandoned at the first check, and two rows of a poor
  // one mostly pass the best already.
  auto sum = [&](int dx, int dy, uint64_t limit) {
    const uint8_t* s0 = search.Row(search.y0 + dy) + 3 * dx;
    uint64_t s = 0;
    for (int y = 0, step = 2; y < ph && s <= limit; y += step, step = 4) {
      int rows = std::min(step, ph - y);
      s += block(p0 + static_cast<ptrdiff_t>(y) * pStride, pStride,
                     s0 + static_cast<ptrdiff_t>(y) * sStride, sStride, rowBytes, rows);
    }
    return s;
  };
#if defined(__x86_64__) || defined(__i386__)
  if (ProcessorFeatures() & PF_AVX2) {
    // Grey regions (every single-colour and luma channel makes them) are
    // summed a byte a pixel, the whole table at once: each sum is a third
    // of the three-byte one, so the least and the tie rule are the same.
    // Eight candidates a step cost less than the ring's early stops.
    thread_local std::vector<uint8_t> greyPattern, greySearch;
    thread_local std::vector<uint32_t> table;
    if (pw >= 4 && pw <= 64 && PackGrey8(pattern, &greyPattern) && PackGrey8(search, &greySearch)) {
      auto scan = [&](const std::vector<RingCandidate>&, uint64_t* best, int* bestIndex) {
        const int stride = (cw + 7) & ~7;
        table.resize(static_cast<size_t>(stride) * ch);
        patsearch_pvt::TableGrey8Avx2(greyPattern.data(), pw, greySearch.data(), search.Width(),
                                      pw, ph, cw, ch, table.data());
        uint32_t least = std::numeric_limits<uint32_t>::max();
        for (int y = 0; y < ch; ++y)
          for (int x = 0; x < cw; ++x)
            if (table[y * stride + x] < least) least = table[y * stride + x], *bestIndex = y * cw + x;
        *best = 3 * uint64_t(least);
      };
      // The table holds every sum: the choice reads them there.
      const int stride = (cw + 7) & ~7;
      auto fromTable = [&](int dx, int dy, uint64_t) {
        return 3 * uint64_t(table[static_cast<size_t>(dy) * stride + dx]);
      };
      return BestOfTable(cw, ch, 765.0 * pw * ph, fromTable, scan, prefer);
    }
    auto scan = [&](const std::vector<RingCandidate>& order, uint64_t* best, int* bestIndex) {
      patsearch_pvt::ScanRing8Avx2(order.data(), static_cast<int>(order.size()), p0, pStride,
                                   search.Row(search.y0), sStride, rowBytes, ph, best, bestIndex);
    };
    return BestOfTable(cw, ch, 765.0 * pw * ph, sum, scan, prefer);
  }
#endif
  return BestOfTable(cw, ch, 765.0 * pw * ph, sum, ScanBy(sum), prefer);
}

#if defined(__x86_64__) || defined(__i386__)
// The fine search over both regions packed to their red, green and blue
// samples: the fourth sample of each pixel no longer takes a quarter of
// every step. The sums are the four-sample sums, so the outcome is too.
// The rows of a region packed one after another into `out`, with room
// past the last row for the packing's and the sums' reads.
static void PackRows16(const ImageRegion16& r, std::vector<uint16_t>* out) {
  const size_t row = 3 * static_cast<size_t>(r.width);
  out->resize(row * r.height + 16);
  for (int y = 0; y < r.height; ++y)
    patsearch_pvt::PackRGB16Avx2(r.At(r.x0, r.y0 + y), r.width, out->data() + y * row);
}

SADMatch MatchPacked16(const ImageRegion16& search, const ImageRegion16& pattern,
                       const PackedPattern16* packed, int cw, int ch, const Preference* prefer) {
  const int pw = pattern.width, ph = pattern.height;
  const int pRow = 3 * pw, sRow = 3 * search.width;
  thread_local std::vector<uint16_t> packedPattern, packedSearch;
  const uint16_t* p0;
  if (packed && packed->width == pw && packed->height == ph && !packed->samples.empty()) {
    p0 = packed->samples.data();
  } else {
    PackRows16(pattern, &packedPattern);
    p0 = packedPattern.data();
  }
  PackRows16(search, &packedSearch);
  const uint16_t* q0 = packedSearch.data();
  // The neighbours of the best, summed in full for the sub-pixel step:
  // most were scanned before the best was found, so never abandoned, and
  // the scan keeps their sums.
  constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max();
  thread_local std::vector<uint64_t> fullSums;
  fullSums.assign(static_cast<size_t>(cw) * ch, kUnknown);
  auto scanSums = (ProcessorFeatures() & PF_AVX512) ? patsearch_pvt::ScanPacked16Avx512
                                                    : patsearch_pvt::ScanPacked16Avx2;
  thread_local patsearch_pvt::BlockBound16 bound;
  if (packed && p0 == packed->samples.data() && packed->blockSums.size() == 16 * static_cast<size_t>(ph))
    patsearch_pvt::FormBlockBound16(packed->blockSums, pRow, ph, q0, sRow, sRow, search.height, &bound);
  else
    patsearch_pvt::FormBlockBound16(p0, pRow, pRow, ph, q0, sRow, sRow, search.height, &bound);
  // One candidate scanned alone against `limit`: its sum, or (bounded or
  // abandoned past the limit) limit + 1, which every choice made with that
  // limit reads as the sum itself (the sums only grow).
  auto sum = [&](int dx, int dy, uint64_t limit) {
    const int index = dy * cw + dx;
    const uint64_t known = fullSums[index];
    if (known != kUnknown) return known;
    const patsearch_pvt::RingCandidate one{index, dx, dy};
    uint64_t s = limit;
    int at = std::numeric_limits<int>::max();
    scanSums(&one, 1, p0, pRow, q0, sRow, pRow, ph, &s, &at, fullSums.data(),
             bound.blocks ? &bound : nullptr);
    return at == index ? s : limit + 1;
  };
  auto scan = [&](const std::vector<RingCandidate>& order, uint64_t* best, int* bestIndex) {
    scanSums(order.data(), static_cast<int>(order.size()), p0, pRow, q0, sRow, pRow, ph, best,
             bestIndex, fullSums.data(), bound.blocks ? &bound : nullptr);
  };
  return BestOfTable(cw, ch, 196605.0 * pw * ph, sum, scan, prefer);
}
#endif

void PackPattern16(const ImageRegion16& pattern, PackedPattern16* out) {
  out->samples.clear();
  out->blockSums.clear();
  out->width = pattern.width;
  out->height = pattern.height;
#if defined(__x86_64__) || defined(__i386__)
  if (ProcessorFeatures() & PF_AVX2) {
    PackRows16(pattern, &out->samples);
    const int row = 3 * pattern.width;
    patsearch_pvt::FormPatternBound16(out->samples.data(), row, row, pattern.height, &out->blockSums);
  }
#endif
}

SADMatch MatchSAD16(const ImageRegion16& search, const ImageRegion16& pattern) {
  return MatchSAD16(search, pattern, nullptr);
}

SADMatch MatchSAD16(const ImageRegion16& search, const ImageRegion16& pattern,
                    const PackedPattern16* packed) {
  return MatchSAD16(search, pattern, packed, Preference{});
}

SADMatch MatchSAD16(const ImageRegion16& search, const ImageRegion16& pattern,
                    [[maybe_unused]] const PackedPattern16* packed, const Preference& given) {
  const Preference* prefer = given.on ? &given : nullptr;
  int pw = pattern.width, ph = pattern.height;
  int cw = search.width - pw, ch = search.height - ph;
  if (pw <= 0 || ph <= 0 || cw <= 0 || ch <= 0 || Uniform16(search)) return {};
#if defined(__x86_64__) || defined(__i386__)
  if (ProcessorFeatures() & PF_AVX2) return MatchPacked16(search, pattern, packed, cw, ch, prefer);
#endif
  const uint16_t* p0 = pattern.At(pattern.x0, pattern.y0);
  const BlockSAD16Fn block = BlockSAD16();
  // Four rows at a time between checks against the limit (two first
  // measured no faster here).
  auto sum = [&](int dx, int dy, uint64_t limit) {
    const uint16_t* s0 = search.At(search.x0 + dx, search.y0 + dy);
    uint64_t s = 0;
    for (int y = 0; y < ph && s <= limit; y += 4)
      s += block(p0 + 4 * static_cast<ptrdiff_t>(y) * pattern.stride, pattern.stride,
                 s0 + 4 * static_cast<ptrdiff_t>(y) * search.stride, search.stride, pw,
                 std::min(4, ph - y));
    return s;
  };
  return BestOfTable(cw, ch, 196605.0 * pw * ph, sum, ScanBy(sum), prefer);
}

double AlikeShare(double samples) {
  return samples > 0 ? kAlikeSpreads * 0.756 * std::sqrt(2 / samples) : 0;
}

SADMatch PickBestCandidate(const double* scores, int w, int h, double divisor,
                           const Preference& prefer) {
  if (w <= 0 || h <= 0) return {};
  return PickCandidate(scores, w, h, divisor, LeastOf(scores, w, h), prefer);
}

SADMatch PickCandidate(const double* scores, int w, int h, double divisor, size_t best,
                       const Preference& prefer) {
  auto score = [&](int x, int y, double) { return scores[static_cast<size_t>(y) * w + x]; };
  const int chosen = NearestAlike(w, h, static_cast<int>(best), scores[best], prefer, score);
  return RefineCandidate(scores, w, h, divisor, static_cast<size_t>(chosen));
}

SADMatch PickBestCandidate(const double* scores, int w, int h, double divisor) {
  return PickBest(scores, w, h, divisor);
}
