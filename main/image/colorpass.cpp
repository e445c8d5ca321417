// ApplyColorMap and FixColor: see the header.
#include "image/colorpass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/globals.h"
#include "image/capsule.h"
#include "image/colormap.h"
#include "image/factory.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"

namespace {

enum RowKind { kRows8 = 0, kRows16 = 1, kRowsFloat = 2 };

// The levels' mid point, as a fraction of (low, high), is kept this far
// inside: at the ends the gamma would be 0 or infinite.
constexpr double kMidMargin = 1.0 / 65536;

int RowKindOf(ImgBuffer* img) {
  if (img->FloatKind() == 1 || img->FloatKind() == 2) return kRowsFloat;
  return img->Is16Bit() ? kRows16 : kRows8;
}

int RowBytes(int kind, int width) {
  switch (kind) {
    case kRowsFloat: return width * 3 * static_cast<int>(sizeof(float));
    case kRows16: return width * 4 * static_cast<int>(sizeof(uint16_t));
    default: return width * 3;
  }
}

int PoolThreads(int parallel) { return parallel && ThePool && ThePool->threads > 0 ? ThePool->threads : 0; }

// Where the stage writes: the image itself when it is whole and owned, else
// a new image of the rectangle (in a capsule of the image's size when the
// rectangle is smaller). Fills rows' in, out and geometry.
ImgBuffer* MakeOutput(ImgBuffer* img, int borrowed, const RECT& r, ColorRows* rows) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  rows->in = img;
  rows->width = w;
  rows->x0 = r.left;
  rows->y0 = r.top;
  const bool whole = r.left == 0 && r.top == 0 && w == img->Wid() && h == img->Hei();
  if (whole && !borrowed) {
    img->OwnPixels();
    rows->out = img;
    return img;
  }
  ImgBuffer* fresh = NewImgBufferLike(w, h, img);
  if (img->GetAlphaFormat() == kAlphaPlane) {
    fresh->AllocAlpha(kAlphaPlane);
    rows->copyAlpha = true;
  }
  ImgBuffer* out = whole ? fresh : new ImgCapsule(fresh, img->Wid(), img->Hei(), r.left, r.top);
  rows->out = out;
  return out;
}

// The pixel memory of an image changed in place, for the table-only path;
// null when its samples are not plain 8-bit or 16-bit colour triples.
void FindDirectRows(ColorRows* rows, int kind) {
  if (rows->out != rows->in || (kind != kRows8 && kind != kRows16)) return;
  ImgLayout layout;
  void* pixels = nullptr;
  uint8_t* alpha = nullptr;
  if (!rows->in->GetLayout(&layout, &pixels, &alpha) || !pixels || layout.channels != 3) return;
  if (layout.depth != (kind == kRows16 ? kDepth16 : kDepth8)) return;
  rows->direct = static_cast<uint8_t*>(pixels);
  rows->directStride = layout.rowBytes;
}

void AllocScratch(ColorRows* rows, int kind, int threads) {
  const int t = std::max(threads, 1);
  rows->rowBytes = RowBytes(kind, rows->width);
  rows->scratch.assign(static_cast<size_t>(rows->rowBytes) * t, 0);
  if (rows->copyAlpha) rows->alpha.assign(static_cast<size_t>(rows->width) * t, 0);
}

// Runs the task over h rows, on the pool when there is one to use.
void RunRows(ParallelTask* task, int h, int threads) {
  if (threads <= 0) {
    task->Run(0, h, 0);
    return;
  }
  int quantum = (h + 16 * threads - 1) / (16 * threads);
  if (quantum <= 32) quantum = 32;
  ParallelPool::Run(ThePool, task, 0, h, quantum);
}

// A new output replaces the input.
ImgBuffer* Finish(ImgBuffer* img, ImgBuffer* out, int* borrowed) {
  if (out == img) return out;
  if (!*borrowed) delete img;
  *borrowed = 0;
  return out;
}

// The nearest of 0..top to v * top; a NaN (from a NaN setting) gives 0.
int RoundTo(double v, int top) {
  const double r = std::nearbyint(v * top);
  if (!(r > 0)) return 0;
  return r >= top ? top : static_cast<int>(r);
}

}  // namespace

void ColorRows::CopyAlpha(int y, int thread) {
  if (!copyAlpha) return;
  uint8_t* a = AlphaRow(thread);
  in->GetAlphaRow(x0, y, width, a);
  out->PutAlphaRow(x0, y, width, a);
}

void FixColorTask::SetUp(int rowKind, double lo, double md, double hi, double exposure, double sat, double hue) {
  kind = rowKind;
  low = lo;
  mid = md;
  high = hi;
  gainD = static_cast<float>(std::exp(0.5 * exposure * std::log(2.0)));
  gain = static_cast<float>(gainD);
  const bool neutral = low == 0 && mid == 0.5 && high == 1;
  // Levels that span nothing (or are not numbers) are left out.
  levelsOn = !neutral && high > low;
  exposureOn = !levelsOn && gain != 0;
  if (levelsOn) {
    invRange = static_cast<float>(1 / (high - low));
    double t = (mid - low) / (high - low);
    if (!(t > kMidMargin)) t = kMidMargin;
    if (!(t < 1 - kMidMargin)) t = 1 - kMidMargin;
    gamma = -std::log(2.0) / std::log(t);
    gammaF = static_cast<float>(gamma);
  }
  saturation = sat;
  hueSatOn = sat != 1 || hue != 0;
  cosHue = std::cos(hue);
  sinHue = std::sin(hue);
}

namespace {

// Every word through the table, four at a time: the loads come before the
// stores, so the table reads need not wait on them (the build assumes any
// store may alias).
void LookUpWords(uint16_t* p, int n, const uint16_t* table) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint16_t a = table[p[i]], b = table[p[i + 1]], c = table[p[i + 2]], d = table[p[i + 3]];
    p[i] = a;
    p[i + 1] = b;
    p[i + 2] = c;
    p[i + 3] = d;
  }
  for (; i < n; ++i) p[i] = table[p[i]];
}

// Bytes two at a time through the pair table, the last odd one alone.
void LookUpBytes(uint8_t* p, int n, const uint16_t* pairs, const uint8_t* table) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint16_t two[4];
    std::memcpy(two, p + i, 8);
    const uint16_t a = pairs[two[0]], b = pairs[two[1]], c = pairs[two[2]], d = pairs[two[3]];
    two[0] = a;
    two[1] = b;
    two[2] = c;
    two[3] = d;
    std::memcpy(p + i, two, 8);
  }
  for (; i < n; ++i) p[i] = table[p[i]];
}

}  // namespace

int FixColorTask::TableEntry(int i, int top) const {
  const double v = static_cast<double>(i) / top;
  if (!levelsOn) return RoundTo(std::min(1.0, gain * v), top);
  const double x = (v - low) / (high - low);
  return x <= 0 ? 0 : RoundTo(std::min(1.0, gain * std::pow(x, gamma)), top);
}

namespace {

// The 16-bit table's entries, on the pool: 65536 powers cost about as much
// as the rows of a small frame.
class TableTask : public ParallelTask {
 public:
  explicit TableTask(FixColorTask* fix) : fix(fix) {}
  void Run(int first, int count, int) override {
    for (int i = first; i < first + count; ++i) fix->lut16[i] = static_cast<uint16_t>(fix->TableEntry(i, 65535));
  }
  FixColorTask* fix;
};

}  // namespace

void FixColorTask::BuildTables(int threads) {
  if (kind == kRows16) {
    lut16.resize(65536);
    TableTask fill(this);
    if (threads > 0)
      ParallelPool::Run(ThePool, &fill, 0, 65536, 4096);
    else
      fill.Run(0, 65536, 0);
  } else if (kind == kRows8) {
    lut8.resize(256);
    for (int i = 0; i < 256; ++i) lut8[i] = static_cast<uint8_t>(TableEntry(i, 255));
    // Two bytes a lookup for the in-place rows.
    lut8x2.resize(65536);
    for (int i = 0; i < 65536; ++i) lut8x2[i] = static_cast<uint16_t>(lut8[i & 255] | lut8[i >> 8] << 8);
  }
}

void FixColorTask::HueSat(double* rgb) const {
  const double y = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
  const double cb = 0.564 * (rgb[2] - y), cr = 0.713 * (rgb[0] - y);
  double cb2 = saturation * (cosHue * cb - sinHue * cr);
  double cr2 = saturation * (sinHue * cb + cosHue * cr);
  const double m = cb2 * cb2 + cr2 * cr2;
  if (m > 0.5) {
    const double s = std::sqrt(m);
    cb2 /= s;
    cr2 /= s;
  }
  cb2 = std::clamp(cb2, -0.5, 0.5);
  cr2 = std::clamp(cr2, -0.5, 0.5);
  rgb[0] = std::clamp(y + 1.403 * cr2, 0.0, 1.0);
  rgb[1] = std::clamp(y - 0.344 * cb2 - 0.714 * cr2, 0.0, 1.0);
  rgb[2] = std::clamp(y + 1.773 * cb2, 0.0, 1.0);
}

void FixColorTask::Run(int first, int count, int threadIndex) {
  const int w = rows.width;
  for (int r = first; r < first + count; ++r) {
    const int y = rows.y0 + r;
    if (rows.direct && !hueSatOn) {
      // Every sample through the table, where it lies: one pass over memory.
      uint8_t* row = rows.direct + y * rows.directStride;
      if (kind == kRows16)
        LookUpWords(reinterpret_cast<uint16_t*>(row) + 3 * rows.x0, 3 * w, lut16.data());
      else
        LookUpBytes(row + 3 * rows.x0, 3 * w, lut8x2.data(), lut8.data());
      continue;
    }
    if (kind == kRowsFloat) {
      float* p = static_cast<float*>(rows.Row(threadIndex));
      rows.in->GetRowFloat(rows.x0, y, w, p);
      for (int i = 0; i < 3 * w; ++i) {
        if (levelsOn)
          p[i] = expf(logf(std::max((p[i] - static_cast<float>(low)) * invRange, 1e-10f)) * gammaF) * gain;
        else if (exposureOn)
          p[i] *= gain;
      }
      if (hueSatOn)
        for (int i = 0; i < w; ++i) {
          double c[3] = {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
          HueSat(c);
          for (int k = 0; k < 3; ++k) p[3 * i + k] = static_cast<float>(c[k]);
        }
      rows.out->PutRowFloat(rows.x0, y, w, p);
    } else if (kind == kRows16) {
      uint16_t* p = static_cast<uint16_t*>(rows.Row(threadIndex));
      rows.in->GetRow16(rows.x0, y, w, p);
      for (int i = 0; i < w; ++i) {
        uint16_t* q = p + 4 * i;
        for (int k = 0; k < 3; ++k) q[k] = lut16[q[k]];
        if (!hueSatOn) continue;
        double c[3] = {q[0] / 65535.0, q[1] / 65535.0, q[2] / 65535.0};
        HueSat(c);
        for (int k = 0; k < 3; ++k) q[k] = static_cast<uint16_t>(RoundTo(c[k], 65535));
      }
      rows.out->PutRow16(rows.x0, y, w, p);
    } else {
      uint8_t* p = static_cast<uint8_t*>(rows.Row(threadIndex));
      rows.in->GetRow8(rows.x0, y, w, p);
      for (int i = 0; i < 3 * w; ++i) p[i] = lut8[p[i]];
      if (hueSatOn)
        for (int i = 0; i < w; ++i) {
          uint8_t* q = p + 3 * i;  // blue, green, red
          double c[3] = {q[2] / 255.0, q[1] / 255.0, q[0] / 255.0};
          HueSat(c);
          q[2] = static_cast<uint8_t>(RoundTo(c[0], 255));
          q[1] = static_cast<uint8_t>(RoundTo(c[1], 255));
          q[0] = static_cast<uint8_t>(RoundTo(c[2], 255));
        }
      rows.out->PutRow8(rows.x0, y, w, p);
    }
    rows.CopyAlpha(y, threadIndex);
  }
}

void ColorMap3DTask::Run(int first, int count, int threadIndex) {
  const int w = rows.width;
  for (int r = first; r < first + count; ++r) {
    const int y = rows.y0 + r;
    if (useFloat) {
      float* p = static_cast<float*>(rows.Row(threadIndex));
      rows.in->GetRowFloat(rows.x0, y, w, p);
      map->ApplyFloat(p, p, w);
      rows.out->PutRowFloat(rows.x0, y, w, p);
    } else {
      uint16_t* p = static_cast<uint16_t*>(rows.Row(threadIndex));
      rows.in->GetRow16(rows.x0, y, w, p);
      map->Apply16(p, p, w);
      rows.out->PutRow16(rows.x0, y, w, p);
    }
    rows.CopyAlpha(y, threadIndex);
  }
}

ImgBuffer* FixColor(PrepSpecHolder*, int parallel, ImgBuffer* img, int* borrowed, double low, double mid,
                    double high, double exposure, double saturation, double hue) {
  RECT bounds;
  img->GetBounds(&bounds);
  if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return img;
  FixColorTask task;
  ImgBuffer* out = MakeOutput(img, *borrowed, bounds, &task.rows);
  task.SetUp(RowKindOf(out), low, mid, high, exposure, saturation, hue);
  const int threads = PoolThreads(parallel);
  task.BuildTables(threads);
  FindDirectRows(&task.rows, task.kind);
  AllocScratch(&task.rows, task.kind, threads);
  RunRows(&task, bounds.bottom - bounds.top, threads);
  return Finish(img, out, borrowed);
}

ImgBuffer* ApplyColorMap(PrepSpecHolder* holder, int parallel, ImgBuffer* img, int* borrowed, const RECT& work) {
  const ColorMap* map = holder && holder->spec ? holder->spec->colorMap : nullptr;
  // Rows outside the image would be read and written out of bounds.
  const RECT r = {std::max<LONG>(work.left, 0), std::max<LONG>(work.top, 0), std::min<LONG>(work.right, img->Wid()),
                  std::min<LONG>(work.bottom, img->Hei())};
  if (!map || r.right <= r.left || r.bottom <= r.top) return img;
  ColorMap3DTask task;
  task.map = map;
  ImgBuffer* out = MakeOutput(img, *borrowed, r, &task.rows);
  task.useFloat = RowKindOf(img) == kRowsFloat;
  const int threads = PoolThreads(parallel);
  AllocScratch(&task.rows, task.useFloat ? kRowsFloat : kRows16, threads);
  RunRows(&task, r.bottom - r.top, threads);
  return Finish(img, out, borrowed);
}
