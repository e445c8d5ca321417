/*
 * Turns a shot's frame into 16-bit grey samples, smooths them with a separable Gaussian, and
 * measures blips with ring sums and a sub-pixel peak fit. GetBlipSourceImage makes the grey image,
 * and FilterForBlips draws each output row from BlipFilterRows, which needs Begin first and then
 * rows in ascending order. The horizontal pass is kept in a small ring of rows inside the
 * BlipFilterCache, and the vertical pass sums over that ring. Since Row writes to the cache, two
 * threads must not filter with the same one at once. The kernel choice and the peak matrix are
 * shared by the whole process.
 */
#include "tracker/blipfilt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/base/alloc.h"
#include "core/usagerecord.h"
#include "core/base/globals.h"
#include "core/base/errorlog.h"
#include "core/matrix.h"
#include "image/imgbuffer.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/blipaxs.h"
#include "tracker/blipfilt_pvt.h"

BlipKernelKind gBlipKernel = kBlipKernelBest;

namespace {

// 13 becomes 16, and 16 stays 16.
int RoundUp8(int n) { return (n + 7) & ~7; }

void* Zeroed(size_t bytes) {
  void* p = RetryMalloc(bytes);
  std::memset(p, 0, bytes);
  return p;
}

// Only kBlipKernelBest consults the processor; a kind named outright is returned unchanged.
BlipKernelKind Resolve(BlipKernelKind kind) {
  if (kind != kBlipKernelBest) return kind;
  // Asked once: the ring sum resolves at every extremum.
  static const BlipKernelKind best = BlipKernelAvailable(kBlipKernelAvx2)   ? kBlipKernelAvx2
                                     : BlipKernelAvailable(kBlipKernelSse2) ? kBlipKernelSse2
                                                                            : kBlipKernelPlain;
  return best;
}

// The peak-test matrix (A^T A)^-1 A^T, 6 x 25.
double gPeakMatrix[6][25];
std::once_flag gPeakOnce;

// Least-squares fit of a x^2 + 2b xy + c y^2 + 2d x + 2e y + f to a 5 x 5 patch. The samples run
// row by row from the top left, and BlipPeakTest must gather its patch in the same order.
void BuildPeakMatrix() {
  Matrix a(25, 6), at(6, 25), ata(6, 6), inv(6, 6), out(6, 25);
  int row = 0;
  for (int y = -2; y <= 2; ++y)
    for (int x = -2; x <= 2; ++x, ++row) {
      // For x = 1, y = -2 the row is 1, -4, 4, 2, -4, 1. The factors of 2 make half the gradient
      // simply a x + b y + d and b x + c y + e.
      const double r[6] = {double(x * x), 2.0 * x * y, double(y * y), 2.0 * x, 2.0 * y, 1};
      for (int c = 0; c < 6; ++c) a.At(row, c) = at.At(c, row) = r[c];
    }
  Matrix::MultiplyInto(ata, at, a);
  Matrix::InvertLocal(inv, ata, -1e-10);
  Matrix::MultiplyInto(out, inv, at);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 25; ++c) gPeakMatrix[r][c] = out.At(r, c);
}

}  // namespace

bool BlipKernelAvailable(BlipKernelKind kind) {
  switch (kind) {
    case kBlipKernelPlain: return true;
    case kBlipKernelSse2: return __builtin_cpu_supports("sse2");
    case kBlipKernelAvx2: return __builtin_cpu_supports("avx2");
    // kBlipKernelBest counts as available because Resolve can always fall back to the plain
    // kernel.
    default: return true;
  }
}

void BlipMulHiSum(BlipKernelKind kind, const uint16_t* const* srcs, const uint16_t* taps, int ntaps,
                  uint16_t* out, int n) {
  switch (Resolve(kind)) {
    case kBlipKernelAvx2: BlipMulHiSumAvx2(srcs, taps, ntaps, out, n); return;
    case kBlipKernelSse2: BlipMulHiSumSse2(srcs, taps, ntaps, out, n); return;
    default: break;
  }
  BlipMulHiSumPlain(srcs, taps, ntaps, out, 0, n);
}

uint32_t BlipMulHiDot(BlipKernelKind kind, const uint16_t* a, const uint16_t* b, int n) {
  switch (Resolve(kind)) {
    case kBlipKernelAvx2: return BlipMulHiDotAvx2(a, b, n);
    case kBlipKernelSse2: return BlipMulHiDotSse2(a, b, n);
    default: break;
  }
  uint32_t sum = 0;
  // Each product loses its low 16 bits before it is added. Three products of 40000 give 0, where
  // shifting their sum would give 1, so the order of shift and sum matters to the result.
  for (int x = 0; x < n; ++x) sum += (uint32_t{a[x]} * b[x]) >> 16;
  return sum;
}

BlipImage* NewBlipImage(int w, int h) {
  auto* image = new BlipImage;
  image->w = w;
  image->h = h;
  image->rowLen = RoundUp8(w);
  // Rows are padded to a multiple of 8, so a width of 1917 takes 1920 samples. Padding and spare
  // samples start at zero.
  image->px = static_cast<uint16_t*>(Zeroed((static_cast<size_t>(image->rowLen) * h + 8) * sizeof(uint16_t)));
  return image;
}

void FreeBlipImage(BlipImage* image) {
  if (!image) return;
  std::free(image->px);
  delete image;
}

// Frees what the cache holds but not the cache itself. The reset also clears the tap counts, so
// the cache can then serve another size or frame format.
void FreeBlipFilterCache(BlipFilterCache* cache) {
  FreeBlipImage(cache->out);
  FreeBlipImage(cache->band);
  std::free(cache->ring);
  *cache = BlipFilterCache{};
}

// Fills taps with 2r + 1 weights in units of 1/65536 and returns their number. Size 5 gives sigma
// 2 and radius 6 for either value of f, so 13 taps; size 6 gives the same, as the shift drops the
// odd half.
int BlipGaussianTaps(int s, int f, uint16_t* taps) {
  const double sigma = (((s - 1) >> 1) + 1) * 2.0 / 3.0;
  int r = static_cast<int>(f != 0 ? std::rint(3.1 * sigma) : std::rint(2.8 * sigma + 0.499));
  r = std::clamp(r, 0, 31);  // 64 taps hold sizes up to 27 (8-bit) or 29
  double g[63], sum = 0;
  for (int i = -r; i <= r; ++i) sum += g[i + r] = std::exp(-(i / sigma) * (i / sigma));
  int64_t total = 0;
  for (int i = 0; i < 2 * r + 1; ++i) {
    taps[i] = static_cast<uint16_t>(std::min(65535.0, std::rint(65536 * g[i] / sum)));
    total += taps[i];
  }
  // Rounding can carry the total past 65536. Taking the excess off the centre tap keeps the
  // weights' sum at 1 or below, so a filtered sample cannot overflow 16 bits.
  if (total > 65536) taps[r] = static_cast<uint16_t>(taps[r] - (total - 65536));
  return 2 * r + 1;
}

bool BlipFilterRows::Begin(const BlipImage* in, int sx, int sy, int f, BlipFilterCache* cache, bool quiet) {
  image = in;
  c = cache;
  // Taps are computed only while their count is 0. A cache therefore stays tied to the sx, sy and
  // f of its first use until FreeBlipFilterCache resets it.
  if (c->nh == 0) c->nh = BlipGaussianTaps(sx, f, c->tapsH);
  if (c->nv == 0) c->nv = BlipGaussianTaps(sy, f, c->tapsV);
  const int w = image->w, h = image->h;
  hh = c->nh / 2;
  hv = c->nv / 2;
  // Only columns with the whole kernel inside the frame are filtered: 1920 pixels with 13 taps
  // leave 1920 - 12 = 1908.
  netw = w - 2 * hh;
  if (netw <= 0 || h - 2 * hv <= 0) {
    if (!quiet) BlipLog("Blip filter: a size of %d x %d leaves nothing of a %d x %d frame", sx, sy, w, h);
    return false;
  }
  // A power of two lets a mask stand in for the modulo, and at least nv rows keep the whole
  // vertical window in the ring: 13 taps take 16 rows.
  int rows = 1;
  while (rows < c->nv) rows *= 2;
  if (c->ringRows != rows || c->ringLen < netw) {
    std::free(c->ring);
    c->ringRows = rows;
    c->ringLen = RoundUp8(netw);
    c->ring = static_cast<uint16_t*>(Zeroed(static_cast<size_t>(rows) * c->ringLen * sizeof(uint16_t)));
  }
  ringMask = rows - 1;
  // Forgets the ring's rows from an earlier frame, so that they are filtered again from this
  // image.
  nextSource = 0;
  return true;
}

// Writes output row y, w samples wide. Calls may skip rows forward but must not go back, since the
// ring may already have overwritten the rows an earlier y needs.
void BlipFilterRows::Row(int y, uint16_t* o) {
  const int w = image->w, h = image->h;
  // Rows too near the top or bottom for the full vertical kernel are black, like the hh columns at
  // each side.
  if (y < hv || y >= h - hv) {
    std::memset(o, 0, static_cast<size_t>(w) * sizeof(uint16_t));
    return;
  }
  const uint16_t* srcs[64];
  // Output row y needs the horizontal pass of source rows y - hv to y + hv;
  // rows above them are never read again.
  nextSource = std::max(nextSource, y - hv);
  for (; nextSource <= y + hv; ++nextSource) {
    const uint16_t* in = image->Row(nextSource);
    // Source j is the same row shifted by j, so sample x of the sum is centred on column x + hh.
    // That is why the vertical pass writes from o + hh.
    for (int j = 0; j < c->nh; ++j) srcs[j] = in + j;
    // With 16 ring rows and hv = 6, output row 14 brings in source row 20, which replaces row 4 in
    // slot 4; the window then starts at row 8.
    BlipMulHiSum(gBlipKernel, srcs, c->tapsH, c->nh, c->ring + static_cast<size_t>(nextSource & ringMask) * c->ringLen,
                 netw);
  }
  for (int k = 0; k < c->nv; ++k) srcs[k] = c->ring + static_cast<size_t>((y - hv + k) & ringMask) * c->ringLen;
  std::memset(o, 0, static_cast<size_t>(hh) * sizeof(uint16_t));
  std::memset(o + hh + netw, 0, static_cast<size_t>(hh) * sizeof(uint16_t));
  BlipMulHiSum(gBlipKernel, srcs, c->tapsV, c->nv, o + hh, netw);
}

// Without a cache the caller owns the result and frees it. With one the cache owns it, and the
// next call overwrites it. Null means that the size leaves nothing of the frame or that the cached
// output has other dimensions.
BlipImage* FilterForBlips(const BlipImage* image, int sx, int sy, int f, BlipFilterCache* cache) {
  BlipFilterCache local;
  BlipFilterRows rows;
  if (!rows.Begin(image, sx, sy, f, cache ? cache : &local)) return nullptr;
  const int w = image->w, h = image->h;
  if (cache && cache->out && (cache->out->w != w || cache->out->h != h)) {
    BlipLog("Blip filter: the cached output is %d x %d, the frame %d x %d", cache->out->w, cache->out->h, w, h);
    return nullptr;
  }
  BlipImage* out = cache ? cache->out : nullptr;
  if (!out) out = NewBlipImage(w, h);
  if (cache) cache->out = out;
  for (int y = 0; y < h; ++y) rows.Row(y, out->Row(y));
  if (!cache) std::free(local.ring);
  return out;
}

// Weights for a ring around the centre, where q is the distance scaled to the kernel's half axes.
// They rise from 0 at q = 0.5 to 32767 at 0.75 and fall to 0 at q = 1.
BlipRing* BlipRingKernel(int w, int h) {
  auto* ring = new BlipRing;
  ring->w = w;
  ring->h = h;
  ring->rowLen = RoundUp8(w);
  ring->weights = static_cast<uint16_t*>(Zeroed(static_cast<size_t>(ring->rowLen) * h * sizeof(uint16_t)));
  double sum = 0;
  for (int i = 0; i < h; ++i)
    for (int k = 0; k < w; ++k) {
      const double a = (2.0 * k + 2) / (w + 1) - 1, b = (2.0 * i + 2) / (h + 1) - 1;
      const double q = std::sqrt(a * a + b * b);
      const double wt = (q >= 0.5 && q <= 1) ? std::rint(std::sin(-2 * M_PI * q) * 32767) : 0;
      ring->weights[i * ring->rowLen + k] = static_cast<uint16_t>(std::max(0.0, wt));
      sum += ring->weights[i * ring->rowLen + k];
    }
  // Undoes the shift by 16 and the weights' sum: an even area of value v gives a ring sum near v *
  // sum / 65536, and times scale that is about v again. A kernel with no weight, such as 1 x 1,
  // gets 0 instead of a division by zero.
  ring->scale = sum > 0 ? 65536 / sum : 0;
  return ring;
}

void FreeBlipRing(BlipRing* ring) {
  if (!ring) return;
  std::free(ring->weights);
  delete ring;
}

// Rows are read across the kernel's padded width; the image's own row
// padding and its 8 spare samples keep that inside the allocation.
uint32_t BlipRingSum(const BlipImage* image, const BlipRing* ring, int x, int y) {
  // Nothing is clamped here, so the caller must keep the ring centred at (x, y) inside the image.
  // A ring 9 wide at x = 20 starts at column 16.
  const int x0 = x - ring->w / 2, y0 = y - ring->h / 2;
  // One call for the whole kernel: the scan sums a ring at every extremum.
  if (Resolve(gBlipKernel) == kBlipKernelAvx2)
    return BlipRingSumAvx2(image->Row(y0) + x0, image->rowLen, ring->weights, ring->rowLen, ring->h);
  uint32_t sum = 0;
  for (int i = 0; i < ring->h; ++i)
    sum += BlipMulHiDot(gBlipKernel, image->Row(y0 + i) + x0, ring->weights + i * ring->rowLen, ring->rowLen);
  return sum;
}

// Threads that arrive during the first build wait for it, so none reads a half-filled matrix.
void BuildBlipTables() { std::call_once(gPeakOnce, BuildPeakMatrix); }

// Returns 1 with the peak's position in out, scaled so that the frame spans -1 to 1, or 0 with out
// untouched. In a frame 100 wide the centre of pixel 0 is at -0.99.
int BlipPeakTest(const uint16_t* pixel, int x, int y, int rowLen, int w, int h, float* out) {
  // Within two pixels of the border there is no 5 x 5 patch, so the pixel is accepted unfitted at
  // its own centre.
  if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) {
    out[0] = static_cast<float>((x + 0.5) * 2 / w - 1);
    out[1] = static_cast<float>((y + 0.5) * 2 / h - 1);
    return 1;
  }
  BuildBlipTables();
  double s[25];
  for (int r = 0, k = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c, ++k) s[k] = pixel[(r - 2) * static_cast<int64_t>(rowLen) + (c - 2)];
  double co[6];
  for (int r = 0; r < 6; ++r) {
    double v = 0;
    for (int k = 0; k < 25; ++k) v += gPeakMatrix[r][k] * s[k];
    co[r] = v;
  }
  const double a = co[0], b = co[1], c = co[2], d = co[3], e = co[4];
  const double det = a * c - b * b;
  if (det == 0) return 0;
  // The point where both halves of the gradient vanish. With a = c = -2, b = 0, d = 1, e = 0 the
  // determinant is 4 and the offset is 0.5 across, 0 down.
  const double ox = (b * e - c * d) / det, oy = (b * d - a * e) / det;
  // A peak outside the patch is extrapolation. The negated test turns away NaN offsets too.
  if (!(std::fabs(ox) < 2 && std::fabs(oy) < 2)) return 0;
  // l1 and l2 are the eigenvalues of the matrix (a b; b c), the curvatures along the fitted
  // surface's two axes.
  const double mean = 0.5 * (a + c), diff = std::sqrt(0.25 * (a - c) * (a - c) + b * b);
  const double l1 = mean + diff, l2 = mean - diff;
  // Opposite signs mean a saddle and a zero means a ridge. Equal signs pass whether the spot is
  // bright or dark.
  if (l1 * l2 <= 0) return 0;
  const double big = std::max(std::fabs(l1), std::fabs(l2)), small = std::min(std::fabs(l1), std::fabs(l2));
  // Rejects stretched shapes: curvatures of -5 and -0.9 have a ratio of 0.18 and fail.
  if (small / big < 0.2) return 0;
  out[0] = static_cast<float>((x + ox + 0.5) * 2 / w - 1);
  out[1] = static_cast<float>((y + oy + 0.5) * 2 / h - 1);
  return 1;
}

namespace {

// Row y of the frame in grey: a single-channel image's own samples, else
// (R + 2G + B) / 4 of its 16-bit colour. `rgba` holds 4 w samples.
void GreyRow(ImgBuffer* buffer, int y, int w, uint16_t* rgba, uint16_t* out) {
  if (buffer->IsMono()) {
    buffer->GetGrayRow16(0, y, w, out);
    return;
  }
  buffer->GetRow16(0, y, w, rgba);
  for (int x = 0; x < w; ++x)
    out[x] = static_cast<uint16_t>((uint32_t{rgba[4 * x]} + 2u * rgba[4 * x + 1] + rgba[4 * x + 2]) >> 2);
}

// A row of the other field: the mean of its neighbours, over the sums
// R + 2G + B of both for a colour image.
void OtherFieldRow(ImgBuffer* buffer, int y, int w, uint16_t* rgba, uint16_t* scratch, uint16_t* out) {
  // At the first and last rows the missing neighbour is replaced by the row itself, so row 0 is
  // the mean of rows 0 and 1.
  const int above = std::max(y - 1, 0), below = std::min(y + 1, buffer->Hei() - 1);
  if (buffer->IsMono()) {
    buffer->GetGrayRow16(0, above, w, scratch);
    buffer->GetGrayRow16(0, below, w, out);
    for (int x = 0; x < w; ++x) out[x] = static_cast<uint16_t>((uint32_t{scratch[x]} + out[x]) / 2);
    return;
  }
  // The second row goes into the upper half of rgba, which must therefore hold 8 w samples here.
  uint16_t* b = rgba + 4 * static_cast<size_t>(w);
  buffer->GetRow16(0, above, w, rgba);
  buffer->GetRow16(0, below, w, b);
  for (int x = 0; x < w; ++x) {
    const uint32_t sa = uint32_t{rgba[4 * x]} + 2u * rgba[4 * x + 1] + rgba[4 * x + 2];
    const uint32_t sb = uint32_t{b[4 * x]} + 2u * b[4 * x + 1] + b[4 * x + 2];
    // The shift by 3 divides by 4 for the colour weights and by 2 for the mean of the rows.
    out[x] = static_cast<uint16_t>((sa + sb) >> 3);
  }
}

// The first mismatch of the process, and those less than two minutes
// after it, go to the usage statistics; every one to the log.
void NoteSizeMismatch(QilI* scene, int shot, int frame, const BlipImage* image, int w, int h) {
  char text[160];
  std::snprintf(text, sizeof text, "*** GetBWImage mismatch frm %d prealloc %dx%d img %dx%d", frame, image->w,
                image->h, w, h);
  ErrorLog::Message(TheErrorLog, text);
  static std::mutex clock;
  static bool reported = false;
  static uint64_t firstTicks = 0;
  {
    // Guards the two statics, so that only one thread counts as the first. The lock is released
    // before the scene queries and the usage record below.
    std::lock_guard<std::mutex> hold(clock);
    const uint64_t now = MonotonicTicks();
    if (!reported) {
      reported = true;
      firstTicks = now;
    } else if (static_cast<double>(now - firstTicks) * SecondsPerTick() >= 120) {
      return;
    }
  }
  ShotImages* images = scene->GetShotImages(shot);
  Str cacheText;
  const bool diskCache = images && images->GetDiskCacheStatus(&cacheText);
  // With its dot; none where only digits (a frame number) follow it.
  Str extension;
  if (images) extension.ExtensionOf(images->imagePath.Text(), 1);
  AnalyticsFields f;
  f.Add("Extension", extension.Text());
  f.AddInt("FailureFrame", frame);
  f.AddInt("CurrentFrame", scene->currentFrame);
  f.AddInt("ShotLength", scene->GetShotReaderLength(shot));
  f.AddInt("ShotW", image->w);
  f.AddInt("ShotH", image->h);
  f.AddInt("ImgW", w);
  f.AddInt("ImgH", h);
  f.AddInt("DiskCacheStatus", diskCache ? 1 : 0);
  f.Add("DiskCacheMessage", diskCache ? cacheText.Text() : "");
  RecordUsage("BWImageMismatch", f);
}

}  // namespace

// Fills the given image, or a new one that the caller frees when none is given. Null means that
// the shot has no images or the frame could not be had.
BlipImage* GetBlipSourceImage(QilI* scene, int shot, int frame, BlipImage* image) {
  ShotImages* images = scene->GetShotImages(shot);
  if (!images) return nullptr;
  ImgBuffer* buffer = images->GetFrame(frame, 0);
  if (!buffer) return nullptr;
  const int w = buffer->Wid(), h = buffer->Hei();
  if (image && (image->w != w || image->h != h)) {
    NoteSizeMismatch(scene, shot, frame, image, w, h);
    buffer->Release();
    // A frame of the wrong size yields a black image, not null, so the caller's preallocated
    // buffer stays in use and holds no samples of an earlier frame.
    std::memset(image->px, 0, static_cast<size_t>(image->rowLen) * image->h * sizeof(uint16_t));
    return image;
  }
  BlipImage* out = image ? image : NewBlipImage(w, h);
  // A negative parity takes each row as it is. With parity 1, rows 1 and 3 are read directly and
  // row 2 becomes their mean.
  const int parity = images->FieldParity(frame);
  auto* rgba = static_cast<uint16_t*>(RetryMalloc(static_cast<size_t>(w) * 8 * sizeof(uint16_t)));
  auto* scratch = static_cast<uint16_t*>(RetryMalloc(static_cast<size_t>(w) * sizeof(uint16_t)));
  for (int y = 0; y < h; ++y) {
    if (parity < 0 || (y & 1) == parity)
      GreyRow(buffer, y, w, rgba, out->Row(y));
    else
      OtherFieldRow(buffer, y, w, rgba, scratch, out->Row(y));
  }
  std::free(scratch);
  std::free(rgba);
  buffer->Release();
  return out;
}

// Returns a malloc'd picture that the caller frees.
uint8_t* BlipImageToDib(const BlipImage* image, BITMAPINFOHEADER* header) {
  std::memset(header, 0, sizeof *header);
  header->biSize = 40;
  header->biWidth = image->w;
  header->biHeight = image->h;
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biCompression = 0;  // uncompressed
  // DIB rows end on a 4-byte boundary: 5 pixels take 15 bytes, padded to 16.
  const int stride = (3 * image->w + 3) & ~3;
  auto* pixels = static_cast<uint8_t*>(Zeroed(static_cast<size_t>(stride) * image->h));
  for (int y = 0; y < image->h; ++y) {
    const uint16_t* in = image->Row(y);
    // A positive biHeight means bottom-up, so image row 0 goes to the last row in memory.
    uint8_t* o = pixels + static_cast<size_t>(image->h - 1 - y) * stride;
    for (int x = 0; x < image->w; ++x) o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = static_cast<uint8_t>(in[x] >> 8);
  }
  return pixels;
}
