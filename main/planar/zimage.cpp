// Planar images and the frame sampler: see the header.
#include "planar/zimage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <immintrin.h>

#include "core/base/alloc.h"
#include "core/base/globals.h"
#include "core/cpufeatures.h"
#include "core/parallel.h"
#include "image/factory.h"
#include "image/halfconv.h"
#include "image/imgbuffer.h"

namespace {

// Samples of a block of n floats, 64-byte aligned; retries while memory can
// be freed, null when none can.
float* AllocSamples(size_t n) {
  size_t bytes = (n * sizeof(float) + 63) & ~size_t(63);
  if (bytes == 0 || bytes > kMaxAllocation) return nullptr;
  for (;;) {
    if (void* p = std::aligned_alloc(64, bytes)) return static_cast<float*>(p);
    if (!OutOfMemory()) return nullptr;
  }
}

// One row of a frame converted into one row of a ZImage (channel runs
// planeStride floats apart). src is the row's first pixel.
typedef void (*RowConverter)(const void* src, float* dst, int n, int planeStride);

constexpr float kLumaR = 0.2126f, kLumaG = 0.7152f, kLumaB = 0.0722f;

float Luma(float r, float g, float b) { return (kLumaR * r + kLumaG * g) + kLumaB * b; }

// Colour rows of three samples per pixel; ri, gi, bi are the memory offsets
// of red, green and blue.
template <typename T, int ri, int gi, int bi>
void ColourPlanes(const void* src, float* dst, int n, int ps) {
  const T* s = static_cast<const T*>(src);
  for (int i = 0; i < n; ++i, s += 3) {
    dst[i] = (float)s[ri];
    dst[i + ps] = (float)s[gi];
    dst[i + 2 * ps] = (float)s[bi];
  }
}
template <typename T, int ci>
void ColourChannel(const void* src, float* dst, int n, int) {
  const T* s = static_cast<const T*>(src);
  for (int i = 0; i < n; ++i) dst[i] = (float)s[3 * i + ci];
}
template <typename T, int ri, int gi, int bi>
void ColourLuma(const void* src, float* dst, int n, int) {
  const T* s = static_cast<const T*>(src);
  for (int i = 0; i < n; ++i, s += 3) dst[i] = Luma((float)s[ri], (float)s[gi], (float)s[bi]);
}
template <typename T>
void GreyRow(const void* src, float* dst, int n, int) {
  const T* s = static_cast<const T*>(src);
  for (int i = 0; i < n; ++i) dst[i] = (float)s[i];
}
// Grey and alpha bytes eight at a time: the plain loop is not vectorised
// at this file's optimisation level, and its one store a sample made it
// the larger part of a small crop's cost. Bytes convert exactly.
__attribute__((target("avx2"))) void GreyBytesAvx2(const void* src, float* dst, int n, int) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i));
    _mm256_storeu_ps(dst + i, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)));
  }
  for (; i < n; ++i) dst[i] = (float)s[i];
}

// The half converters work on their own task record; one row at a time.
template <void (*conv)(const ZSampleTask*, int)>
void HalfRow(const void* src, float* dst, int n, int ps) {
  ZSampleTask t{static_cast<const uint16_t*>(src), 0, dst, n, ps, 0};
  conv(&t, 0);
}

// Converters by effective channel 0..4, for a colour kind in B, G, R memory
// order (8-bit, 16-bit) and in R, G, B order (float); half rows have theirs.
template <typename T, int ri, int gi, int bi>
RowConverter ColourConverter(int channel) {
  switch (channel) {
    case kZChanRGB: return ColourPlanes<T, ri, gi, bi>;
    case kZChanRed: return ColourChannel<T, ri>;
    case kZChanGreen: return ColourChannel<T, gi>;
    case kZChanBlue: return ColourChannel<T, bi>;
    default: return ColourLuma<T, ri, gi, bi>;
  }
}
RowConverter HalfConverter(int channel) {
  switch (channel) {
    case kZChanRGB: return HalfRow<HalfRgbToPlanesRow>;
    case kZChanRed: return HalfRow<HalfRedRow>;
    case kZChanGreen: return HalfRow<HalfGreenRow>;
    case kZChanBlue: return HalfRow<HalfBlueRow>;
    default: return HalfRow<HalfLumaRow>;
  }
}

RowConverter GreyBytes() { return (ProcessorFeatures() & PF_AVX2) ? GreyBytesAvx2 : GreyRow<uint8_t>; }

RowConverter PickConverter(const ImgLayout& lay, int channel) {
  if (channel == kZChanAlpha) return GreyBytes();
  if (lay.channels == 1) {
    switch (lay.depth) {
      case kDepth8: return GreyBytes();
      case kDepth16: return GreyRow<uint16_t>;
      case kDepthHalf: return HalfRow<HalfMonoRow>;
      default: return GreyRow<float>;
    }
  }
  switch (lay.depth) {
    case kDepth8: return ColourConverter<uint8_t, 2, 1, 0>(channel);
    case kDepth16: return ColourConverter<uint16_t, 2, 1, 0>(channel);
    case kDepthHalf: return HalfConverter(channel);
    default: return ColourConverter<float, 0, 1, 2>(channel);
  }
}

// Samples of a crop converted on the caller at most: waking workers and
// moving the rows between caches costs more than converting it there.
constexpr int64_t kSerialSamples = 32768;
// Samples a pool chunk converts at least. Smaller than the serial floor: a
// crop is often made while the workers sleep, and in small chunks the
// caller converts row after row while they wake instead of waiting for a
// late one that took half the crop.
constexpr int64_t kSampleChunk = 4096;

// Rows per chunk for `rows` rows of `rowSamples` on `threads` threads;
// `rows` itself (one chunk, on the caller) while they hold no more than
// the rows of kSerialSamples.
int SampleQuantum(int rows, int64_t rowSamples, int threads) {
  const int serialRows = (int)((kSerialSamples + rowSamples - 1) / rowSamples);
  if (rows <= serialRows) return rows;
  const int leastRows = (int)((kSampleChunk + rowSamples - 1) / rowSamples);
  return std::max(rows / (4 * (threads > 0 ? threads : 1)), leastRows);
}

// Converts rows first .. first + count - 1 of the output.
class ZSampleRows : public ParallelTask {
public:
  const uint8_t* src = nullptr;  // the rectangle's first pixel in row 0
  std::ptrdiff_t srcStride = 0;  // bytes, negative for bottom-up rows
  ZImage* dst = nullptr;
  RowConverter conv = nullptr;

  void Run(int first, int count, int) override {
    for (int r = first; r < first + count; ++r) {
      float* out = dst->Row(r, 0);
      conv(src + r * srcStride, out, dst->wid, dst->cstride);
      for (int c = 0; c < dst->nchan; ++c)
        std::memset(out + c * dst->cstride + dst->wid, 0, (dst->cstride - dst->wid) * sizeof(float));
    }
  }
};

// Copies the rows of `r` from one frame to another through a row buffer of
// perPixel samples a pixel.
template <typename T>
void CopyRows(ImgBuffer* from, ImgBuffer* to, const ZRect& r, int perPixel,
              void (ImgBuffer::*get)(int, int, int, T*), void (ImgBuffer::*put)(int, int, int, const T*)) {
  const int n = r.x1 - r.x0;
  T* row = new T[(size_t)perPixel * n];
  for (int y = r.y0; y < r.y1; ++y) {
    (from->*get)(r.x0, y, n, row);
    (to->*put)(r.x0, y, n, row);
  }
  delete[] row;
}

// A frame of the family the rows of `frame` can be copied into, holding the
// rows and alpha of `r`; its pixels are directly addressable.
ImgBuffer* CopyToGeneric(ImgBuffer* frame, const ZRect& r) {
  const int w = frame->Wid(), h = frame->Hei();
  ImgBuffer* tmp;
  if (frame->FloatKind() != 0) {
    tmp = NewGenericFloat(w, h, nullptr, 1, frame->GetWhiteLevel());
    CopyRows<float>(frame, tmp, r, 3, &ImgBuffer::GetRowFloat, &ImgBuffer::PutRowFloat);
  } else if (frame->Is16Bit()) {
    tmp = NewGeneric48(w, h, nullptr, 1);
    CopyRows<uint16_t>(frame, tmp, r, 4, &ImgBuffer::GetRow16, &ImgBuffer::PutRow16);
  } else {
    tmp = NewGeneric24(w, h, nullptr, 1);
    CopyRows<uint8_t>(frame, tmp, r, 3, &ImgBuffer::GetRow8, &ImgBuffer::PutRow8);
  }
  if (frame->GetAlphaFormat() == kAlphaPlane) {
    tmp->AllocAlpha(kAlphaPlane);
    CopyRows<uint8_t>(frame, tmp, r, 1, &ImgBuffer::GetAlphaRow, &ImgBuffer::PutAlphaRow);
  }
  return tmp;
}

void ByKind(int depth, float* maxval, float* white) {
  switch (depth) {
    case kDepth8: *maxval = *white = 255.0f; break;
    case kDepth16: *maxval = *white = 65535.0f; break;
    default: *maxval = 1e10f, *white = 1.0f; break;
  }
}

}  // namespace

ZImage* ZImageNewUncleared(int wid, int hei, int nchan) {
  if (wid < 1 || hei < 1 || nchan < 1 || nchan > 4) return nullptr;
  const int32_t cstride = (int32_t)(((int64_t)wid + 15) & ~int64_t(15));
  float* data = AllocSamples((size_t)cstride * nchan * (size_t)hei);
  if (!data) return nullptr;
  return new ZImage{data, wid, hei, cstride, cstride * nchan, nchan, 1.0f, 1.0f, 0, 0, 0, 0};
}

int ZRowQuantum(int rows, int least) {
  const int threads = ThePool && ThePool->threads > 0 ? ThePool->threads : 1;
  return std::max(least, rows / (2 * threads));
}

ZImage* ZImageNew(int wid, int hei, int nchan) {
  ZImage* img = ZImageNewUncleared(wid, hei, nchan);
  if (img) std::memset(img->data, 0, (size_t)img->lstride * img->hei * sizeof(float));
  return img;
}

void ZImageFree(ZImage* img) {
  if (!img) return;
  std::free(img->data);
  delete img;
}

ZImage* ZSampleImage(ImgBuffer* frame, int channel, ZRect* rect) {
  const int W = frame->Wid(), H = frame->Hei();
  if (rect->x0 < 0) rect->x0 = 0;
  if (rect->y0 < 0) rect->y0 = 0;
  if (rect->x1 > W) rect->x1 = W;
  if (rect->y1 > H) rect->y1 = H;
  if (rect->x0 >= rect->x1 || rect->y0 >= rect->y1) return nullptr;
  if (channel < kZChanRGB || channel > kZChanAlpha) return nullptr;

  ImgBuffer* source = frame;
  ImgBuffer* tmp = nullptr;
  ImgLayout lay{};
  void* pix = nullptr;
  uint8_t* alpha = nullptr;
  if (!frame->GetLayout(&lay, &pix, &alpha)) {
    source = tmp = CopyToGeneric(frame, *rect);
    if (!tmp->GetLayout(&lay, &pix, &alpha) || !pix) {
      delete tmp;
      return nullptr;
    }
  }
  if (lay.channels == 1 && channel == kZChanRGB) channel = kZChanLuma;

  ZImage* img = ZImageNewUncleared(rect->x1 - rect->x0, rect->y1 - rect->y0, channel == kZChanRGB ? 3 : 1);
  if (img) {
    img->xorg = rect->x0;
    img->yorg = rect->y0;
    img->srcwid = W;
    img->srchei = H;
    if (channel == kZChanAlpha) {
      img->maxval = img->white = 255.0f;
    } else {
      ByKind(lay.depth, &img->maxval, &img->white);
    }
    if (channel == kZChanAlpha && !alpha) {
      std::memset(img->data, 0, (size_t)img->lstride * img->hei * sizeof(float));  // no plane: zeros
    } else {
      ZSampleRows task;
      task.dst = img;
      task.conv = PickConverter(lay, channel);
      if (channel == kZChanAlpha) {
        task.srcStride = W;
        task.src = alpha + (size_t)rect->y0 * W + rect->x0;
      } else {
        const std::ptrdiff_t pixelBytes = (std::ptrdiff_t)lay.bytesPerChannel * lay.channels;
        const uint8_t* base = static_cast<const uint8_t*>(pix);
        task.srcStride = lay.rowBytes;
        if (lay.depth == kDepth8 && lay.channels == 3 && source->GetPixels()) {
          base += (std::ptrdiff_t)(H - 1) * lay.rowBytes;  // rows stored bottom-up
          task.srcStride = -task.srcStride;
        }
        task.src = base + rect->y0 * task.srcStride + rect->x0 * pixelBytes;
      }
      const int threads = ThePool ? ThePool->threads : 0;
      ParallelPool::Run(ThePool, &task, 0, img->hei, SampleQuantum(img->hei, (int64_t)img->wid * img->nchan, threads));
    }
  }
  delete tmp;
  return img;
}
