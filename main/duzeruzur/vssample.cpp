// The renderer's pixel services: source resampling with the start-up
// kernel tables (positions quantised to 1/64 pixel), edge anti-aliasing on
// a sub-pixel grid, and laying the output over a background.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/base/globals.h"
#include "core/cpufeatures.h"
#include "core/kernels.h"
#include "core/parallel.h"
#include "duzeruzur/vsrender.h"
#include "duzeruzur/vssample_pvt.h"
#include "image/imgbuffer.h"
#include "image/reader.h"
#include "image/readparams.h"
#include "prep/resampletab.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

// Alpha 0 is what marks a sample as empty: FindEdgePixels tests it, AntiAliasPixel averages it in
// and the background blend weighs by it. The colour is zeroed too, so an empty sample adds nothing
// to a sum.
void Transparent(float c[4]) { c[0] = c[1] = c[2] = c[3] = 0; }

// Sources under 2 x 2 pixels have no neighbour to blend with: every filter
// answers transparent for them rather than reading past the image.
bool TooSmall(const DuzeRuzurer* vs) {
  // The empty test is needed besides the sizes, because UseSource with a null image clears the
  // pixels but leaves sourceSize as it was.
  return vs->sourceRGB.empty() || vs->sourceSize[0] < 2 || vs->sourceSize[1] < 2;
}

// The n x n table filters; `table` holds 64 x 64 entries of `stride` floats.
void SampleTable(const DuzeRuzurer* vs, float c[4], double px, double py, int n, int stride, const float* table) {
  if (TooSmall(vs)) return Transparent(c);
  const int w = vs->sourceSize[0], h = vs->sourceSize[1];
  // Rounding to 1/64 pixel comes before the split, so the whole part and the fraction always
  // agree. The shift floors negatives too: px = -0.25 gives X = -16, ix = -1 and fx = 48.
  const long X = std::lrint(px * 64), Y = std::lrint(py * 64);
  const long ix = X >> 6, iy = Y >> 6;
  const int fx = static_cast<int>(X & 63), fy = static_cast<int>(Y & 63);
  // Rejects a position only when no tap falls on the image. With n = 4 the taps run from ix - 1 to
  // ix + 2, so ix = -2 still reaches column 0 and ix = w still reaches column w - 1.
  if (n == 4 ? (ix < -2 || iy < -2 || ix > w || iy > h) : (ix < -3 || iy < -3 || ix - 2 >= w || iy - 2 >= h))
    return Transparent(c);
  // The vertical fraction picks the group of 64 entries and the horizontal one the entry in it: fx
  // = 0, fy = 1 is entry 64.
  const float* wt = table + (64 * fy + fx) * stride;
  const int back = n / 2 - 1;
  const long x0 = ix - back, y0 = iy - back;
  int cols[6];
  // Taps beyond the border repeat the edge pixel: with w = 100 and ix = 99, a 4-tap row reads
  // columns 98, 99, 99, 99.
  for (int k = 0; k < n; ++k) cols[k] = static_cast<int>(std::clamp<long>(x0 + k, 0, w - 1));
  double sum[4] = {0, 0, 0, 0};
  const float* rgb = vs->sourceRGB.data();
  const uint8_t* alpha = vs->sourceHasAlpha ? vs->sourceAlpha.data() : nullptr;
  // The colour: taps read in place when none is clamped, else gathered.
  if (x0 >= 0 && y0 >= 0 && x0 + n <= w && y0 + n <= h) {
    TapSumRGB(rgb + 3 * (static_cast<size_t>(y0) * w + x0), 3 * w, wt, n, sum);
  } else {
    float taps[3 * 6 * 6];
    for (int r = 0; r < n; ++r) {
      const float* row = rgb + 3 * static_cast<size_t>(std::clamp<long>(y0 + r, 0, h - 1)) * w;
      for (int k = 0; k < n; ++k) std::memcpy(taps + 3 * (n * r + k), row + 3 * cols[k], 3 * sizeof(float));
    }
    TapSumRGB(taps, 3 * n, wt, n, sum);
  }
  if (alpha)
    for (int r = 0; r < n; ++r) {
      const size_t y = static_cast<size_t>(std::clamp<long>(y0 + r, 0, h - 1)) * w;
      const float* wr = wt + r * n;
      for (int k = 0; k < n; ++k) sum[3] += wr[k] * alpha[y + cols[k]];
    }
  // Negative kernel lobes can push a sum below zero next to a strong edge, so colour is cut at 0
  // but keeps any overshoot above. Alpha is held to 0 .. 255 and, unlike the bilinear filter's,
  // not rounded.
  for (int k = 0; k < 3; ++k) c[k] = static_cast<float>(std::max(0.0, sum[k]));
  c[3] = vs->sourceHasAlpha ? static_cast<float>(std::clamp(sum[3], 0.0, 255.0)) : 255.0f;
}

// One bilinear sample of a source of at least 2 x 2 pixels; the point and
// the row forms both come here, so they agree bit for bit.
inline void BilinearAt(const BilinearSource& s, float c[4], double px, double py) {
  int ix, iy;
  double tx, ty;
  // ix, iy and the weights are set only when both axes succeed. They then satisfy ix <= w - 2 and
  // iy <= h - 2, so the right and lower taps are inside the source.
  if (!BilinearAxis(py, s.h, &iy, &ty) || !BilinearAxis(px, s.w, &ix, &tx)) return Transparent(c);
  const size_t w = s.w, at = static_cast<size_t>(iy) * w + ix;
  PrefetchRowBelow(s.rgb + 3 * (at + w), w);
  BilinearBlend(s, at, tx, ty, c);
}

// Runs AntiAliasPixel over a range of the edge list. FindEdgePixels lists a pixel at most once, so
// no two ranges write the same pixel, and the list must not change while the task runs.
class DuzeRuzurerAATask : public ParallelTask {
public:
  explicit DuzeRuzurerAATask(DuzeRuzurer* vs) : vs(vs) {}
  void Run(int first, int count, int) override {
    for (int i = first; i < first + count; ++i) {
      const int64_t e = vs->edgePixels[i];
      DuzeRuzurer::AntiAliasPixel(vs, static_cast<int>(e & 0xffffffff), static_cast<int>(e >> 32));
    }
  }
  DuzeRuzurer* vs;
};

// Pixels per step, which bounds the stack buffers below. The last step of a row is shorter: a
// width of 150 goes as 64, 64 and 22.
constexpr int kChunk = 64;

// Background compositing of whole rows, by the output's sample type.
class VSCompBkgFlt : public ParallelTask {
public:
  VSCompBkgFlt(ImgBuffer* bg, ImgBuffer* out, int width) : bg(bg), out(out), width(width) {}
  void Run(int first, int count, int) override {
    float b[3 * kChunk], o[3 * kChunk];
    uint8_t a[kChunk];
    for (int y = first; y < first + count; ++y) {
      for (int x = 0; x < width; x += kChunk) {
        const int n = std::min(kChunk, width - x);
        bg->GetRowFloat(x, y, n, b);
        out->GetRowFloat(x, y, n, o);
        out->GetAlphaRow(x, y, n, a);
        for (int i = 0; i < n; ++i) {
          // The factor is 1/255, so alpha becomes a weight from 0 to 1. With alpha 51, output 1.0
          // and background 0.5 the result is 0.5 + 0.5 * 0.2 = 0.6.
          const float f = a[i] * 0.003921569f;
          for (int k = 0; k < 3; ++k) o[3 * i + k] = (o[3 * i + k] - b[3 * i + k]) * f + b[3 * i + k];
          // The blended pixel is opaque; the old alpha has been used up and must not weigh the
          // colour again.
          a[i] = 255;
        }
        out->PutRowFloat(x, y, n, o);
        out->PutAlphaRow(x, y, n, a);
      }
    }
  }
  ImgBuffer *bg, *out;
  int width;
};

// The integer blend: e = a + (a >> 7), so 255 weighs 256.
template <class T, int kChannels>
class VSCompBkgInt : public ParallelTask {
public:
  VSCompBkgInt(ImgBuffer* bg, ImgBuffer* out, int width) : bg(bg), out(out), width(width) {}
  void Run(int first, int count, int) override {
    T b[kChannels * kChunk], o[kChannels * kChunk];
    uint8_t a[kChunk];
    for (int y = first; y < first + count; ++y) {
      for (int x = 0; x < width; x += kChunk) {
        const int n = std::min(kChunk, width - x);
        Get(bg, x, y, n, b);
        Get(out, x, y, n, o);
        out->GetAlphaRow(x, y, n, a);
        for (int i = 0; i < n; ++i) {
          // With weights adding to 256 the shift replaces a division, and both ends are exact:
          // alpha 0 keeps the background, 255 the output. Alpha 128 gives e = 129, so 200 over 100
          // is (25800 + 12700) >> 8 = 150. Even 16-bit samples stay below 2^24 before the shift.
          const unsigned e = a[i] + (a[i] >> 7);
          for (int k = 0; k < kChannels; ++k)
            o[kChannels * i + k] = static_cast<T>((e * o[kChannels * i + k] + (256 - e) * b[kChannels * i + k]) >> 8);
          a[i] = 255;
        }
        Put(out, x, y, n, o);
        out->PutAlphaRow(x, y, n, a);
      }
    }
  }
  // The overloads pick the 8-bit or 16-bit row access from the buffer's type, so T must match the
  // sample type of the output.
  static void Get(ImgBuffer* img, int x, int y, int n, uint8_t* row) { img->GetRow8(x, y, n, row); }
  static void Get(ImgBuffer* img, int x, int y, int n, uint16_t* row) { img->GetRow16(x, y, n, row); }
  static void Put(ImgBuffer* img, int x, int y, int n, const uint8_t* row) { img->PutRow8(x, y, n, row); }
  static void Put(ImgBuffer* img, int x, int y, int n, const uint16_t* row) { img->PutRow16(x, y, n, row); }
  ImgBuffer *bg, *out;
  int width;
};
using VSCompBkg8 = VSCompBkgInt<uint8_t, 3>;
using VSCompBkg16 = VSCompBkgInt<uint16_t, 4>;

// Callers keep the task on their stack and release the background soon after, so every row has to
// be finished when this returns. Without pool threads the calling thread does all rows itself.
void RunRows(ParallelTask* task, int height) {
  if (ThePool && ThePool->threads > 0)
    ParallelPool::Run(ThePool, task, 0, height, 1);
  else
    task->Run(0, height, 0);
}

}  // namespace

void DuzeRuzurer::SampleLanczos2(const DuzeRuzurer* vs, float c[4], double px, double py) {
  SampleTable(vs, c, px, py, 4, kTaps4Entry, Lanczos2TableF);
}
void DuzeRuzurer::SampleMitchell2(const DuzeRuzurer* vs, float c[4], double px, double py) {
  SampleTable(vs, c, px, py, 4, kTaps4Entry, MitchellTableF);
}
// Six taps a side, from ix - 2 to ix + 3. The tap count, entry stride and table belong together
// and must be changed together.
void DuzeRuzurer::SampleLanczos3(const DuzeRuzurer* vs, float c[4], double px, double py) {
  SampleTable(vs, c, px, py, 6, kTaps6Entry, Lanczos3TableF);
}

// The size test has to come first: for a size of 1, BilinearAxis would answer pixel -1 at position
// 0.
void DuzeRuzurer::SampleBilinear(const DuzeRuzurer* vs, float c[4], double px, double py) {
  if (TooSmall(vs)) return Transparent(c);
  BilinearAt(BilinearSource(vs), c, px, py);
}

namespace {

// Fills 4 * n floats whatever the positions are. The AVX2 form needs both the processor feature
// and a source its 32-bit indices can address; 30000 x 24000 pixels make 2.16 billion floats, over
// the 2^31 limit, and take the AVX form. Both give the same bits.
template <class Coord>
void BilinearRowOf(const DuzeRuzurer* vs, float* colours, const Coord* px, const Coord* py, int n) {
  if (TooSmall(vs)) {
    for (int i = 0; i < n; ++i) Transparent(colours + 4 * i);
    return;
  }
  const BilinearSource s(vs);
  if ((ProcessorFeatures() & PF_AVX2) && BilinearRowsFitAVX2(s))
    BilinearRowAVX2(s, colours, px, py, n);
  else
    BilinearRowAVX(s, colours, px, py, n);
}

}  // namespace

void DuzeRuzurer::SampleBilinearRow(const DuzeRuzurer* vs, float* colours, const double* px, const double* py,
                                    int n) {
  BilinearRowOf(vs, colours, px, py, n);
}
void DuzeRuzurer::SampleBilinearRow(const DuzeRuzurer* vs, float* colours, const float* px, const float* py,
                                    int n) {
  BilinearRowOf(vs, colours, px, py, n);
}

// The image held before is released first, so passing the one already held needs a further
// reference. A null image leaves no pixels, and the filters then answer transparent.
void DuzeRuzurer::UseSource(DuzeRuzurer* vs, ImgBuffer* image) {
  if (vs->sourceImage) vs->sourceImage->Release();
  vs->sourceImage = image;
  vs->sourceRGB.clear();
  vs->sourceAlpha.clear();
  vs->sourceHasAlpha = 0;
  if (!image) return;
  const int w = image->Wid(), h = image->Hei();
  vs->sourceSize[0] = w, vs->sourceSize[1] = h;
  vs->sourceHasAlpha = image->GetAlphaFormat() == 1;
  if (w <= 0 || h <= 0) return;
  // Rows are packed without padding, which the samplers rely on when they step 3 * w floats a row.
  // The size_t cast keeps the product from overflowing int.
  vs->sourceRGB.resize(3 * static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) image->GetRowFloat(0, y, w, vs->sourceRGB.data() + 3 * static_cast<size_t>(y) * w);
  if (vs->sourceHasAlpha) {
    vs->sourceAlpha.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) image->GetAlphaRow(0, y, w, vs->sourceAlpha.data() + static_cast<size_t>(y) * w);
  }
}

// Lists the pixels whose 3 x 3 neighbourhood mixes empty and non-empty alpha. The whole list must
// be made before AntiAliasEdges starts, since that rewrites the alpha tested here.
void DuzeRuzurer::FindEdgePixels(DuzeRuzurer* vs) {
  vs->edgePixels.Clear();
  ImgBuffer* img = vs->outputImage;
  const int w = vs->outputSize[0], h = vs->outputSize[1];
  if (!img || w <= 0 || h <= 0) return;
  std::vector<uint8_t> rows[3];
  for (auto& r : rows) r.resize(w);
  img->GetAlphaRow(0, 0, w, rows[0].data());
  // The first row stands in for the one above it, as the last does below, so the image border
  // alone never counts as an edge.
  rows[1] = rows[0];
  for (int y = 0; y < h; ++y) {
    // rows[0] above, rows[1] current, rows[2] below.
    if (y + 1 < h)
      img->GetAlphaRow(0, y + 1, w, rows[2].data());
    else
      rows[2] = rows[1];
    for (int x = 0; x < w; ++x) {
      int lit = 0;
      for (const auto& r : rows)
        for (int dx = -1; dx <= 1; ++dx) lit += r[std::clamp(x + dx, 0, w - 1)] != 0;
      // A count of 0 is all empty and 9 all covered; only 1 to 8 is an edge. Row 2, column 5 is
      // stored as 2 * 2^32 + 5.
      if (lit >= 1 && lit <= 8) vs->edgePixels.Add((static_cast<int64_t>(y) << 32) | static_cast<uint32_t>(x));
    }
    // The two swaps move current to above and below to current without copying; the old upper row
    // ends in rows[2], which the next pass overwrites.
    std::swap(rows[0], rows[1]);
    std::swap(rows[1], rows[2]);
  }
}

void DuzeRuzurer::AntiAliasEdges(DuzeRuzurer* vs) {
  const int count = vs->edgePixels.Count();
  if (ThePool && ThePool->threads > 0) {
    // A quarter of each thread's even share, but at least 64 pixels: with 8 threads, 10000 pixels
    // give 312, while 1000 give 31 and so use 64.
    const int q = count / (4 * ThePool->threads);
    DuzeRuzurerAATask task(vs);
    ParallelPool::Run(ThePool, &task, 0, count, q > 64 ? q : 64);
  } else {
    for (int i = 0; i < count; ++i) {
      const int64_t e = vs->edgePixels[i];
      AntiAliasPixel(vs, static_cast<int>(e & 0xffffffff), static_cast<int>(e >> 32));
    }
  }
}

// Replaces one output pixel by the mean of n x n fresh samples. For edgeAA = 1 the offsets are
// -1/3, 0 and 1/3; they stay under half a pixel for any level, so neighbouring grids do not
// overlap.
void DuzeRuzurer::AntiAliasPixel(DuzeRuzurer* vs, int column, int row) {
  const int L = vs->edgeAA, n = 2 * L + 1;
  double sum[4] = {0, 0, 0, 0};
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      float s[4];
      ShadePixel(vs, s, column + static_cast<double>(c - L) / n, row + static_cast<double>(r - L) / n);
      for (int k = 0; k < 4; ++k) sum[k] += s[k];
    }
  }
  // With 3 of 9 samples opaque at colour 0.6 the sums are 1.8 and 765: the colour is 1.8 * 255 /
  // 765 = 0.6, not darkened by the empty ones, and alpha is 765 / 9 = 85. With no coverage it
  // stays black.
  float out[3] = {0, 0, 0};
  // Coverage-weighted mean: empty samples add nothing to the colour.
  if (sum[3] != 0)
    for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(sum[k] * 255 / sum[3]);
  const uint8_t a = static_cast<uint8_t>(std::clamp(std::lround(sum[3] / (n * n)), 0L, 255L));
  vs->outputImage->PutRowFloat(column, row, 1, out);
  vs->outputImage->PutAlphaRow(column, row, 1, &a);
}

// Has to follow the edge anti-aliasing, because it uses the alpha as coverage and leaves it at
// 255. When there is no background frame, or its size differs from the output's, the output keeps
// its pixels and alpha.
void DuzeRuzurer::CompositeBackground(DuzeRuzurer* vs) {
  ImgBuffer* bg = nullptr;
  if (vs->backgroundReader) {
    // The reader counts from its own first frame: view frame 105 with first frame 101 reads index
    // 4. An earlier view frame has no background, and returning here leaves no reference to drop.
    const int k = vs->viewFrame - vs->backgroundFirstFrame;
    if (k < 0) return;
    FrameReadParams request;
    request.alphaRequest = 1;
    request.depthCode = 3;
    bg = vs->backgroundReader->ReadFrame(k, &request);
    // Brings this path level with DuzeRuzurShotFrame, which hands over a reference, so the single
    // Release at the end serves both.
    if (bg) bg->AddRef();
  } else {
    bg = DuzeRuzurShotFrame(vs->scene, vs->viewShotRow, vs->viewFrame);
  }
  if (!bg) return;
  ImgBuffer* out = vs->outputImage;
  const int w = out->Wid(), h = out->Hei();
  if (bg->Wid() == w && bg->Hei() == h) {
    if (out->FloatKind() != 0) {
      VSCompBkgFlt task(bg, out, w);
      RunRows(&task, h);
    } else if (out->Is16Bit()) {
      VSCompBkg16 task(bg, out, w);
      RunRows(&task, h);
    } else {
      VSCompBkg8 task(bg, out, w);
      RunRows(&task, h);
    }
  }
  bg->Release();
}
