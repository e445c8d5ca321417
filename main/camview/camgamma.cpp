// Display gamma, exposure and channel isolation. Each call rebuilds its
// table and splits the rows over the pool; a worker touches only its own
// rows and its own scratch row.
#include "camview/camgamma.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/imgbuffer.h"
#include "platform/drawdib.h"

namespace {

// biHeight is negative for a top-down DIB, so the sign is dropped before the height serves as a
// row count.
int Rows(const BITMAPINFOHEADER& h) { return h.biHeight < 0 ? -h.biHeight : h.biHeight; }

// Also sizes the scratch memory in RunDeepRows, so the count used there and in RunRows has to come
// from this one place: a worker index at or above it would point past the scratch array.
int Workers() { return ThePool && PoolThreadCount > 1 ? PoolThreadCount : 1; }

// Rows [0, height) on the pool, or on the caller as worker 0 without one.
void RunRows(ParallelTask* task, int height) {
  // The callers keep the task, its table and its scratch rows in local variables, so the rows must
  // be finished by the time this returns.
  const int workers = Workers();
  if (workers <= 1) {
    task->Run(0, height, 0);
    return;
  }
  // Aims at about 16 pieces per worker, yet no piece under 32 rows. With 8 workers, 8192 rows give
  // (8192 + 127) / 128 = 64, while 1080 rows give 9, which is raised to 32.
  const int per = 16 * workers;
  ParallelPool::Run(ThePool, task, 0, height, std::max(32, (height + per - 1) / per));
}

// Clamping comes before the cast, since converting an out-of-range double to a byte is undefined.
// In the default rounding mode a half goes to the even neighbour: 126.5 gives 126 and 127.5 gives
// 128.
uint8_t ClampRound(double v) {
  return static_cast<uint8_t>(std::nearbyint(std::min(std::max(v, 0.0), 255.0)));
}

// Every colour byte through the table; a fourth byte is copied.
class CamGammaTask : public ParallelTask {
public:
  const uint8_t* src;
  uint8_t* dst;
  const uint8_t* table;
  int width, bitCount, stride, width4;

  // Each byte is read and written at the same offset, so src and dst may be one array. Padding at
  // the end of a 3-byte row is not written.
  void Run(int first, int count, int) override {
    const int bpp = bitCount < 30 ? 3 : 4;
    for (int y = first; y < first + count; ++y) {
      const uint8_t* s = src + static_cast<size_t>(y) * stride;
      uint8_t* d = dst + static_cast<size_t>(y) * stride;
      int x = 0;
      if (bpp == 4) {
        // Blocks of four pixels up to width4, then the loop below takes the remainder: a width of
        // 10 gives two blocks and two single pixels.
        for (; x < width4; x += 4, s += 16, d += 16) {
          for (int k = 0; k < 16; k += 4) {
            d[k] = table[s[k]];
            d[k + 1] = table[s[k + 1]];
            d[k + 2] = table[s[k + 2]];
            d[k + 3] = s[k + 3];
          }
        }
        for (; x < width; ++x, s += 4, d += 4) {
          d[0] = table[s[0]];
          d[1] = table[s[1]];
          d[2] = table[s[2]];
          d[3] = s[3];
        }
      } else {
        for (; x < width4; x += 4, s += 12, d += 12)
          for (int k = 0; k < 12; ++k) d[k] = table[s[k]];
        for (; x < width; ++x, s += 3, d += 3) {
          d[0] = table[s[0]];
          d[1] = table[s[1]];
          d[2] = table[s[2]];
        }
      }
    }
  }
};

// Copies one byte of each pixel over its three colour bytes, which gives a grey picture of that
// channel.
class CamChannelTask : public ParallelTask {
public:
  const uint8_t* src;
  uint8_t* dst;
  int channelByte;
  int width, bytesPerPixel, stride, width4;

  void Run(int first, int count, int) override {
    const int bpp = bytesPerPixel;
    const int c = channelByte;
    for (int y = first; y < first + count; ++y) {
      const uint8_t* s = src + static_cast<size_t>(y) * stride;
      uint8_t* d = dst + static_cast<size_t>(y) * stride;
      int x = 0;
      for (; x < width4; x += 4) {
        for (int k = 0; k < 4; ++k, s += bpp, d += bpp) {
          // The chosen byte is held in v before the pixel is overwritten, so the task also works
          // in place.
          const uint8_t v = s[c];
          if (bpp == 4) d[3] = s[3];
          d[0] = d[1] = d[2] = v;
        }
      }
      for (; x < width; ++x, s += bpp, d += bpp) {
        const uint8_t v = s[c];
        if (bpp == 4) d[3] = s[3];
        d[0] = d[1] = d[2] = v;
      }
    }
  }
};

// The deep paths: one image row into the worker's scratch row, then one
// 32-bit DIB row (bottom-up) through the 65536-entry table.
class CamGamma16Task : public ParallelTask {
public:
  ImgBuffer* image;
  uint16_t* scratch;
  int scratchPixels;
  uint8_t* dst;
  const uint8_t* table;
  int width, bitCount, stride, width4, lastRow;

  void Run(int first, int count, int thread) override {
    // The worker index selects a scratch row of four samples per pixel, so workers running at once
    // never share one.
    uint16_t* row = scratch + static_cast<size_t>(thread) * scratchPixels * 4;
    for (int y = first; y < first + count; ++y) {
      image->GetRow16(0, y, width, row);
      // Image row y lands in DIB row lastRow - y, which makes the result bottom-up: with 1080
      // rows, row 0 goes to DIB row 1079.
      uint8_t* d = dst + static_cast<size_t>(lastRow - y) * stride;
      const uint16_t* s = row;
      for (int x = 0; x < width; ++x, s += 4, d += 4) {
        d[0] = table[s[0]];
        d[1] = table[s[1]];
        d[2] = table[s[2]];
        d[3] = 255;  // the fourth sample of a 16-bit row is a spare, not alpha
      }
    }
  }
};

// Same row walk as the 16-bit task, but with three samples per pixel, and each sample has to be
// scaled to a table index first.
class CamGammaFltTask : public ParallelTask {
public:
  ImgBuffer* image;
  float* scratch;
  int scratchPixels;
  uint8_t* dst;
  const uint8_t* table;
  int width, bitCount, stride, width4, lastRow;
  // Must be the value BuildGammaTableFloat returned for this very table, because the table's input
  // range changes with gamma and exposure.
  float scale;

  uint8_t Look(float v) const {
    // Keeps the index inside the 65536 entries: negative samples take entry 0, and samples beyond
    // the table's range take the last one.
    const float i = std::min(std::max(v * scale, 0.0f), 65535.0f);
    return table[static_cast<int>(std::nearbyint(i))];
  }

  void Run(int first, int count, int thread) override {
    float* row = scratch + static_cast<size_t>(thread) * scratchPixels * 3;
    for (int y = first; y < first + count; ++y) {
      image->GetRowFloat(0, y, width, row);
      uint8_t* d = dst + static_cast<size_t>(lastRow - y) * stride;
      const float* s = row;
      for (int x = 0; x < width; ++x, s += 3, d += 4) {
        d[0] = Look(s[0]);
        d[1] = Look(s[1]);
        d[2] = Look(s[2]);
        d[3] = 255;
      }
    }
  }
};

// Header and pixel array of a deep picture; false when there is none.
bool PrepareDeep(ImgBuffer* image, BITMAPINFOHEADER* header, uint8_t** pixels) {
  // An empty image is refused before realloc, so a size of zero never reaches it.
  const int w = image->Wid(), h = image->Hei();
  if (w <= 0 || h <= 0) return false;
  // Accepts a null *pixels, as realloc then allocates afresh. The result goes into a separate
  // variable because a failed realloc leaves the old block alive and still owned by the caller.
  void* grown = realloc(*pixels, static_cast<size_t>(w) * h * 4);
  if (!grown) return false;
  *pixels = static_cast<uint8_t*>(grown);
  *header = BITMAPINFOHEADER{};
  header->biSize = 40;
  header->biWidth = w;
  // A positive height marks the picture as bottom-up, matching the row flip in the tasks.
  header->biHeight = h;
  header->biPlanes = 1;
  header->biBitCount = 32;
  return true;
}

}  // namespace

DibPixelLayout DibLayoutOf(const BITMAPINFOHEADER& header) {
  const int w = header.biWidth;
  // Rounds the row up to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets a stride of
  // 16, a width of 4 stays at 12.
  if (header.biBitCount < 30) return {3, (3 * w + 3) & ~3, 2};
  return {4, 4 * w, header.biBitCount == kDibDirect32 ? 2 : 0};
}

void BuildGammaTable8(double gamma, double exposure, uint8_t table[256]) {
  // Two steps of exposure double the brightness. At exposure 2 and gamma 1, k is 510, so entry 128
  // comes to about 256 and is clamped to 255. Gamma must be above 0, as its reciprocal is the
  // exponent.
  const float k = static_cast<float>(std::exp(exposure * 0.5 * std::log(2.0)) * 255.0);
  const float inv = static_cast<float>(1.0 / gamma);
  table[0] = 0;
  for (int i = 1; i < 256; ++i) {
    const float v = std::pow(static_cast<float>(i) * (1.0f / 255.0f), inv) * k;
    table[i] = ClampRound(v);
  }
}

void BuildGammaTable16(double gamma, double exposure, uint8_t* table) {
  // The same curve as the 8-bit table, in double precision. At gamma 2 and exposure 0, entry 16384
  // is about 0.5 x 255, which gives 128.
  const double k = 255.0 * std::pow(2.0, exposure / 2);
  table[0] = 0;
  for (int i = 1; i < 65536; ++i) table[i] = ClampRound(std::pow(i / 65535.0, 1 / gamma) * k);
}

float BuildGammaTableFloat(double gamma, double exposure, uint8_t* table) {
  const double d = std::pow(2.0, exposure / 2);
  // e is the input that just reaches full white, and the entries are spread evenly from 0 to it,
  // so none is spent on values that would clip. At gamma 2 and exposure 2, d is 2 and e is 0.25;
  // the returned scale is 262140, which takes a sample of 0.25 to entry 65535 and so to 255.
  const double e = std::pow(1 / d, gamma);
  const double step = e / 65535;
  table[0] = 0;
  for (int i = 1; i < 65536; ++i)
    table[i] = ClampRound(std::pow(i * step, 1 / gamma) * d * 255);
  return static_cast<float>(65535 / e);
}

void ApplyGammaExposure8(const uint8_t* src, uint8_t* dst, double gamma, double exposure,
                         const BITMAPINFOHEADER& header) {
  const DibPixelLayout layout = DibLayoutOf(header);
  const int height = Rows(header);
  if (gamma == 1.0 && exposure == 0.0) {
    // Copies whole rows, padding included.
    if (src != dst) memmove(dst, src, static_cast<size_t>(layout.stride) * height);
    return;
  }
  uint8_t table[256];
  BuildGammaTable8(gamma, exposure, table);
  CamGammaTask task;
  task.src = src;
  task.dst = dst;
  task.table = table;
  task.width = header.biWidth;
  task.bitCount = header.biBitCount;
  task.stride = layout.stride;
  task.width4 = header.biWidth & ~3;
  RunRows(&task, height);
}

void IsolateChannel8(const uint8_t* src, uint8_t* dst, int channelCode,
                     const BITMAPINFOHEADER& header) {
  const DibPixelLayout layout = DibLayoutOf(header);
  const int height = Rows(header);
  // Code 0 leaves the colours as they are, so it is a plain copy, or nothing when working in
  // place.
  if (channelCode == 0) {
    if (src != dst) memmove(dst, src, static_cast<size_t>(layout.stride) * height);
    return;
  }
  CamChannelTask task;
  task.src = src;
  task.dst = dst;
  // Red and blue sit at opposite ends of the three colour bytes, so blue is 2 - redByte in either
  // order. Green is byte 1 in both and also serves for other codes.
  if (channelCode == 2)
    task.channelByte = layout.redByte;
  else if (channelCode == 4)
    task.channelByte = 2 - layout.redByte;
  else
    task.channelByte = 1;
  task.width = header.biWidth;
  task.bytesPerPixel = layout.bytesPerPixel;
  task.stride = layout.stride;
  task.width4 = header.biWidth & ~3;
  RunRows(&task, height);
}

namespace {

// The deep paths' common run: a per-worker scratch row of `channels`
// samples (the width rounded up to 8), the 8-bit table, the bottom-up
// 32-bit destination, rows on the pool.
template <typename Task, typename Sample>
bool RunDeepRows(Task* task, ImgBuffer* image, BITMAPINFOHEADER* header, uint8_t** pixels, int channels,
                 const std::vector<uint8_t>& table) {
  const int w = header->biWidth;
  // A width of 1921 takes 1928 pixels of scratch per worker.
  const int scratchPixels = (w + 7) & ~7;
  std::vector<Sample> scratch(static_cast<size_t>(Workers()) * scratchPixels * channels);
  task->image = image;
  task->scratch = scratch.data();
  task->scratchPixels = scratchPixels;
  task->dst = *pixels;
  task->table = table.data();
  task->width = w;
  task->bitCount = 32;
  task->stride = 4 * w;
  task->width4 = w & ~3;
  task->lastRow = header->biHeight - 1;
  RunRows(task, header->biHeight);
  return true;
}

}  // namespace

bool MakeGammaDIB16(ImgBuffer* image, BITMAPINFOHEADER* header, uint8_t** pixels, double gamma,
                    double exposure) {
  // Has to come first: RunDeepRows takes the width, height and destination from what it sets up.
  if (!PrepareDeep(image, header, pixels)) return false;
  std::vector<uint8_t> table(65536);
  BuildGammaTable16(gamma, exposure, table.data());
  CamGamma16Task task;
  return RunDeepRows<CamGamma16Task, uint16_t>(&task, image, header, pixels, 4, table);
}

bool MakeGammaDIBFloat(ImgBuffer* image, BITMAPINFOHEADER* header, uint8_t** pixels,
                       double gamma, double exposure) {
  if (!PrepareDeep(image, header, pixels)) return false;
  std::vector<uint8_t> table(65536);
  CamGammaFltTask task;
  task.scale = BuildGammaTableFloat(gamma, exposure, table.data());
  return RunDeepRows<CamGammaFltTask, float>(&task, image, header, pixels, 3, table);
}
