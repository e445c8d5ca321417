// The colour curves and ApplyZazide: see the header.
#include "prep/zazide.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/base/globals.h"
#include "core/spline.h"
#include "image/capsule.h"
#include "image/factory.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"

// Splits the points wherever two neighbours share an x and fits each run by itself, since a spline
// over a zero-width interval would divide by zero. For x = 0, 0.5, 0.5, 1 the runs are the first
// two and the last two points, giving a step at 0.5. The input must be sorted; m = 0 does nothing.
void ZazidEpline(const double* x, const double* y, int m, double* y2) {
  int start = 0;
  for (int i = 1; i <= m; ++i) {
    if (i < m && x[i - 1] != x[i]) continue;
    SplineSetup(x + start, y + start, i - start, y2 + start);
    start = i;
  }
}

void ZazideCurve::Build(const double* xs, const double* ys, int m) {
  std::vector<int> order;
  // Non-finite points are dropped first, because a NaN would break the ordering that the sort
  // relies on.
  for (int i = 0; i < m; ++i)
    if (std::isfinite(xs[i]) && std::isfinite(ys[i])) order.push_back(i);
  // Stable, so points with equal x keep their given order, and with it the direction of the step
  // they form.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return xs[a] < xs[b]; });
  x.resize(order.size());
  y.resize(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    x[i] = xs[order[i]];
    y[i] = ys[order[i]];
  }
  y2.assign(order.size(), 0.0);
  ZazidEpline(x.data(), y.data(), Count(), y2.data());
}

double ZazideCurve::Value(double t) const { return SplineEval(x.data(), y.data(), y2.data(), Count(), t); }

namespace {

bool On(int32_t flags, int k) { return (flags >> k) & 1; }

// The nearest of 0 .. top to v (ties to even); NaN gives 0.
int RoundClamp(double v, int top) {
  const double r = std::nearbyint(v);
  // Written as a negation so that NaN lands here too. The upper limit is likewise tested before
  // the cast, since converting an out-of-range double to int is undefined.
  if (!(r > 0)) return 0;
  return r >= top ? top : static_cast<int>(r);
}

// An 8-bit value in 12 bits: 0 gives 0, 255 gives 4095.
int Expand12(int i) { return (i << 4) + (i >> 4); }

// Zero means that the caller runs the work on its own thread.
int PoolThreads(int parallelAllowed) {
  return parallelAllowed && ThePool && ThePool->threads > 0 ? ThePool->threads : 0;
}

float Luma709(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

}  // namespace

// Without Y the colour curves go into 8-bit tables. With Y and a colour curve they go into 12-bit
// ones, which keeps precision for the gain that follows. With Y alone no colour table is made, and
// Row8 expands the bytes itself. Channels that are off get identity entries.
void ApplyZazideTask::BuildTables() {
  const bool yOn = On(flags, kZazideY);
  const bool anyColour = On(flags, kZazideR) || On(flags, kZazideG) || On(flags, kZazideB);
  // Thirds in row byte order: blue, green, red.
  const int thirds[3] = {kZazideB, kZazideG, kZazideR};
  if (!yOn || anyColour) {
    const int top = yOn ? 4095 : 255;
    std::vector<int> lut(768);
    for (int t = 0; t < 3; ++t) {
      const int k = thirds[t];
      for (int i = 0; i < 256; ++i) {
        const double u = i * 0.00392156862745098;
        if (!On(flags, k))
          lut[256 * t + i] = yOn ? Expand12(i) : i;
        else
          lut[256 * t + i] = RoundClamp(curves[k].Value(u) * top, top);
      }
    }
    if (yOn)
      lut12.assign(lut.begin(), lut.end());
    else
      byteLut.assign(lut.begin(), lut.end());
  }
  if (!yOn) return;
  // Entry j is the Y curve's output over its input at j / 1023, in 1/256 steps, so 256 means
  // unchanged. Entry 0 stays 0, as the ratio has no value there.
  gainLut.assign(1025, 0);
  for (int j = 1; j <= 1024; ++j) {
    const double v = j * 0.0009775171065493646;
    const float q = static_cast<float>(curves[kZazideY].Value(v) / v);
    gainLut[j] = static_cast<uint16_t>(RoundClamp(double(q) * 256, 65535));
  }
}

void ApplyZazideTask::Run(int first, int count, int threadIndex) {
  for (int r = first; r < first + count; ++r) {
    if (floatPath)
      RowFloat(r, threadIndex);
    else
      Row8(r, threadIndex);
  }
  // Filled only when the result is a new image with an alpha plane; when working in place the
  // alpha is already where it belongs.
  if (alphaRows.empty()) return;
  uint8_t* alpha = alphaRows.data() + static_cast<size_t>(threadIndex) * width;
  for (int r = first; r < first + count; ++r) {
    source->GetAlphaRow(x0, y0 + r, width, alpha);
    target->PutAlphaRow(x0, y0 + r, width, alpha);
  }
}

void ApplyZazideTask::Row8(int row, int thread) {
  // Each thread has its own slice of the scratch buffer, so rows can run in parallel without a
  // lock.
  uint8_t* p = byteRows.data() + static_cast<size_t>(thread) * rowStride8;
  source->GetRow8(x0, y0 + row, width, p);
  if (!On(flags, kZazideY)) {
    for (int i = 0; i < width; ++i, p += 3) {
      p[0] = byteLut[p[0]];
      p[1] = byteLut[256 + p[1]];
      p[2] = byteLut[512 + p[2]];
    }
  } else {
    const bool tables = !lut12.empty();
    for (int i = 0; i < width; ++i, p += 3) {
      const int b = tables ? lut12[p[0]] : Expand12(p[0]);
      const int g = tables ? lut12[256 + p[1]] : Expand12(p[1]);
      const int r = tables ? lut12[512 + p[2]] : Expand12(p[2]);
      // The weights add up to 65536, so a shift of 16 would give the 12-bit luma and 18 gives a
      // quarter of it, at most 1023.
      const uint32_t m = gainLut[(4732 * b + 46871 * g + 13933 * r) >> 18];
      // The shift removes 8 bits of gain and the 4 extra bits of the value: byte 128 expands to
      // 2056, and with gain 256 it comes back as 128. The largest product, 4095 * 65535, still
      // fits 32 bits.
      p[0] = static_cast<uint8_t>(std::min<uint32_t>((b * m) >> 12, 255));
      p[1] = static_cast<uint8_t>(std::min<uint32_t>((g * m) >> 12, 255));
      p[2] = static_cast<uint8_t>(std::min<uint32_t>((r * m) >> 12, 255));
    }
  }
  // p has moved to the row's end by now, so the start is worked out again.
  target->PutRow8(x0, y0 + row, width, byteRows.data() + static_cast<size_t>(thread) * rowStride8);
}

// The order is fixed: the R, G and B curves first, then S and Y on the luma of their result. The
// 8-bit tables follow the same order.
void ApplyZazideTask::PixelFloat(float* rgb) const {
  float r = rgb[0], g = rgb[1], b = rgb[2];
  if (On(flags, kZazideR)) r = static_cast<float>(curves[kZazideR].Value(r));
  if (On(flags, kZazideG)) g = static_cast<float>(curves[kZazideG].Value(g));
  if (On(flags, kZazideB)) b = static_cast<float>(curves[kZazideB].Value(b));
  const bool yOn = On(flags, kZazideY);
  if (On(flags, kZazideS)) {
    float l = Luma709(r, g, b);
    // The saturation factor is read at the luma before the Y curve changes it. A factor of 0
    // leaves r, g and b all equal to l.
    const float s = static_cast<float>(curves[kZazideS].Value(l));
    float cb = (-0.1146f * r - 0.3854f * g + 0.5f * b) * s;
    float cr = (0.5f * r - 0.4542f * g - 0.0458f * b) * s;
    // Chroma is scaled by the same ratio as luma, so the Y curve alone does not alter saturation.
    // Zero luma is passed over because the ratio would divide by it.
    if (yOn && l != 0) {
      const float v = static_cast<float>(curves[kZazideY].Value(l));
      const float f = v / l;
      cb *= f;
      cr *= f;
      l = v;
    }
    r = l + 1.5748f * cr;
    g = l - 0.1873f * cb - 0.4681f * cr;
    b = l + 1.8556f * cb;
  } else if (yOn) {
    const float l = Luma709(r, g, b);
    if (l != 0) {
      const float f = static_cast<float>(curves[kZazideY].Value(l) / l);
      r *= f;
      g *= f;
      b *= f;
    }
  }
  // std::clamp requires that outLow is not above outHigh, so the output range must be in order.
  rgb[0] = std::clamp(r, outLow, outHigh);
  rgb[1] = std::clamp(g, outLow, outHigh);
  rgb[2] = std::clamp(b, outLow, outHigh);
}

void ApplyZazideTask::RowFloat(int row, int thread) {
  float* p = floatRows.data() + static_cast<size_t>(thread) * 3 * width;
  source->GetRowFloat(x0, y0 + row, width, p);
  for (int i = 0; i < width; ++i) PixelFloat(p + 3 * i);
  target->PutRowFloat(x0, y0 + row, width, p);
}

// A non-zero *borrowed means that the image belongs to someone else and must be neither changed
// nor deleted. The result is either the image itself or a new one; in the second case an owned
// source is deleted and a borrowed one is left alone with the flag set to 0. Callers must go on
// with the returned pointer.
ImgBuffer* ApplyZazide(const FetchSpec& spec, int parallelAllowed, ImgBuffer* image, int* borrowed) {
  RECT bounds;
  image->GetBounds(&bounds);
  const int width = bounds.right - bounds.left, rows = bounds.bottom - bounds.top;
  if (width <= 0 || rows <= 0) return image;
  ApplyZazideTask task;
  task.flags = spec.curveMask;
  std::copy(spec.curveParams, spec.curveParams + 4, task.range);
  task.source = image;
  task.width = width;
  task.x0 = bounds.left;
  task.y0 = bounds.top;

  const bool whole = width == image->Wid() && rows == image->Hei();
  ImgBuffer* out = image;
  ImgBuffer* fresh = nullptr;
  if (whole && !*borrowed) {
    image->OwnPixels();
    task.target = image;
  } else {
    fresh = NewImgBufferLike(width, rows, image);
    if (image->GetAlphaFormat() == kAlphaPlane) fresh->AllocAlpha(kAlphaPlane);
    // When the bounds cover part of the image, the small buffer is wrapped to stand at its place
    // in the full size, so rows are written at the same x0 and y0 they are read from.
    out = whole ? fresh : new ImgCapsule(fresh, image->Wid(), image->Hei(), bounds.left, bounds.top);
    task.target = out;
  }

  // Saturation forces the float path even for 8-bit images, because Row8 handles just Y, R, G and
  // B.
  task.floatPath = image->Is16Bit() || image->FloatKind() != 0 || On(task.flags, kZazideS);
  for (int k = 0; k < kZazideChannels; ++k) {
    if (!On(task.flags, k)) continue;
    task.curves[k].Build(spec.curveX[k].Items(), spec.curveY[k].Items(),
                         std::min(spec.curveX[k].Count(), spec.curveY[k].Count()));
  }
  task.outLow = static_cast<float>(task.range[1]);
  task.outHigh = static_cast<float>(task.range[3]);

  const int threads = PoolThreads(parallelAllowed);
  // At least one, since the run without a pool uses the buffers of thread 0.
  const size_t buffers = static_cast<size_t>(std::max(threads, 1));
  if (task.floatPath) {
    task.floatRows.assign(buffers * 3 * width, 0.0f);
  } else {
    // Rounded up to a multiple of 16 bytes: a width of 11 needs 33 and gets 48.
    task.rowStride8 = (3 * width + 15) / 16 * 16;
    task.byteRows.assign(buffers * task.rowStride8, 0);
    // Must follow the building of the curves above, which the tables are sampled from.
    task.BuildTables();
  }
  if (fresh && image->GetAlphaFormat() == kAlphaPlane) task.alphaRows.assign(buffers * width, 0);

  if (threads > 0) {
    // The last argument is the rows split 16 ways per thread, rounded up but at least 32: 8640
    // rows on 8 threads give 68, 2160 rows give 32.
    ParallelPool::Run(ThePool, &task, 0, rows, std::max((rows + 16 * threads - 1) / (16 * threads), 32));
  } else {
    task.Run(0, rows, 0);
  }
  if (out != image) {
    if (*borrowed)
      *borrowed = 0;
    else
      delete image;
  }
  return out;
}
