#include "prep/warprun.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/base/globals.h"
#include "core/cpufeatures.h"
#include "image/capsule.h"
#include "image/factory.h"
#include "image/spareblock.h"
#include "prep/warpmap.h"
#include "prep/warpsample_pvt.h"

namespace {

// Where destination pixel (x, y) comes from in the source; false when it
// has no source.
bool SourcePosition(const WarpRun* run, double x, double y, double pos[2]) {
  const WarpMap& m = run->map;
  if (run->apply) return m.MapFromSource(x, y, pos) != 0;
  if (m.flags & PREP_PADDED) {
    // The lens alone, padded frame to base pixels.
    const double n[2] = {(2 * x + 1) / double(m.paddedWidth) - 1,
                         (2 * y + 1) / double(m.paddedHeight) - 1};
    double b[2];
    if (!m.MapPoint(MAP_TO_SOURCE | MAP_LENS | MAP_PADDING, n, b)) return false;
    pos[0] = (b[0] + 1) / 2 * double(m.baseWidth) - 0.5;
    pos[1] = (b[1] + 1) / 2 * double(m.baseHeight) - 0.5;
    return true;
  }
  return m.MapToSource(x, y, pos) != 0;
}

// One staging plane kept between runs: frames of a shot stage planes of
// one size, and a fresh plane of that size each run costs its page faults
// again. A kept plane serves a request it covers without being more than
// twice its size.
class PlaneSlot {
 public:
  void* Take(size_t bytes) {
    void* p = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (plane && size >= bytes && size / 2 <= bytes) {
        p = plane;
        plane = nullptr;
      }
    }
    if (p) return p;
    p = std::malloc(bytes);
    AdviseHugePages(p, bytes);
    return p;
  }
  void Give(void* p, size_t bytes) {
    if (!p) return;
    void* old;
    {
      std::lock_guard<std::mutex> hold(lock);
      old = plane;
      plane = p;
      size = bytes;
    }
    std::free(old);
  }

 private:
  std::mutex lock;
  void* plane = nullptr;
  size_t size = 0;
};

PlaneSlot ColourPlanes, AlphaPlanes;

size_t StagedPixels(const WarpRun* run) {
  const RECT& b = run->srcBounds;
  return size_t(b.right - b.left) * size_t(b.bottom - b.top);
}

// Points the float planes at the source's pixels when they already lie as
// Stage would copy them: float RGB rows back to back, top row first, over
// the whole frame, with an alpha plane of one byte a pixel when the run
// reads alpha.
bool StageInPlace(WarpRun* run) {
  ImgLayout l;
  void* pixels = nullptr;
  uint8_t* alphas = nullptr;
  const RECT& b = run->srcBounds;
  if (!run->source->GetLayout(&l, &pixels, &alphas) || !pixels) return false;
  const bool whole = b.left == 0 && b.top == 0 && b.right == l.width && b.bottom == l.height &&
                     l.width == run->srcWidth && l.height == run->srcHeight;
  if (!whole || l.depth != kDepthFloat || l.channels != 3 || l.bytesPerChannel != 4 ||
      l.rowBytes != 12 * l.width)
    return false;
  if (run->alpha && !(l.hasAlpha && alphas && l.alphaRowBytes == l.width)) return false;
  run->stagedFloat = static_cast<float*>(pixels);
  run->stagedAlpha = run->alpha ? alphas : nullptr;
  run->stagedInPlace = 1;
  return true;
}

// SourcePosition for n pixels of row y from column x0, NaN without a
// source; the map's row forms where they apply.
void SourcePositions(const WarpRun* run, int x0, int y, int n, double* pos) {
  const WarpMap& m = run->map;
  if (run->apply) return m.MapRowFromSource(x0, double(y), n, pos);
  if (!(m.flags & PREP_PADDED)) return m.MapRowToSource(x0, double(y), n, pos);
  for (int i = 0; i < n; ++i)
    if (!SourcePosition(run, double(x0 + i), double(y), pos + 2 * i))
      pos[2 * i] = pos[2 * i + 1] = std::nan("");
}

// One thread's scratch rows for a rectangle of width w.
struct ScratchRows {
  uint16_t* row16 = nullptr;
  float* rowFloat = nullptr;
  uint8_t* alphaRow = nullptr;
  void Make(int w, bool isFloat) {
    const size_t n = w > 0 ? size_t(w) : 1;
    if (isFloat)
      rowFloat = new float[3 * n];
    else
      row16 = new uint16_t[4 * n];
    alphaRow = new uint8_t[n];
  }
  void Free() {
    delete[] row16;
    delete[] rowFloat;
    delete[] alphaRow;
  }
};

bool UseAvx2() { return (ProcessorFeatures() & PF_AVX2) != 0; }

// Bilinear runs of 8-bit sources sample 8-bit pixels.
bool Samples8(const WarpRun* run) {
  return run->source8 && (run->interpolation < 1 || run->interpolation > 3);
}

// The source's pixel memory when it is a 24-bit DIB of the whole frame
// (bottom-up, B, G, R), with its row bytes; null otherwise.
const uint8_t* Dib24(const WarpRun* run, int* rowBytes) {
  ImgBuffer* src = run->source;
  const uint8_t* dib = src->GetPixels();
  ImgLayout layout{};
  if (!dib ||
      !(src->GetLayout(&layout, nullptr, nullptr) && layout.depth == kDepth8 &&
        layout.channels == 3 && layout.width == run->srcWidth && layout.height == run->srcHeight))
    return nullptr;
  *rowBytes = layout.rowBytes;
  return dib;
}

// The source's pixel memory when it is 16-bit B, G, R words of the whole
// frame, with its row bytes; null otherwise. Such memory lies top-down
// (only the 24-bit DIB is stored bottom-up).
const uint8_t* Frame48(const WarpRun* run, int* rowBytes) {
  ImgBuffer* src = run->source;
  ImgLayout layout{};
  void* pixels = nullptr;
  if (src->GetPixels() || !src->GetLayout(&layout, &pixels, nullptr) || !pixels ||
      layout.depth != kDepth16 || layout.channels != 3 || layout.bytesPerChannel != 2 ||
      layout.width != run->srcWidth || layout.height != run->srcHeight || layout.rowBytes % 2)
    return nullptr;
  *rowBytes = layout.rowBytes;
  return static_cast<const uint8_t*>(pixels);
}

// Source rows of the bounds into the run's staged planes.
class StageTask : public ParallelTask {
 public:
  explicit StageTask(const WarpRun* warpRun) : run(warpRun) {}
  void Run(int first, int count, int) override {
    const RECT& b = run->srcBounds;
    const int w = b.right - b.left;
    ImgBuffer* src = run->source;
    std::vector<uint8_t> alphaRow(static_cast<size_t>(w)), bgr;
    // The source's own pixel memory when it is a 24-bit DIB of the frame.
    int dibRowBytes = 0, frameRowBytes = 0;
    const uint8_t* dib =
        run->staged8 || (run->staged16 && run->source8) ? Dib24(run, &dibRowBytes) : nullptr;
    // 16-bit B, G, R words of the frame, read where they lie.
    const uint8_t* frame48 =
        run->staged16 && !run->source8 ? Frame48(run, &frameRowBytes) : nullptr;
    const bool avx2 = UseAvx2();
    for (int y = first; y < first + count; ++y) {
      // A bottom-up 24-bit DIB is read where it lies.
      const uint8_t* dibRow =
          dib ? dib + size_t(dibRowBytes) * size_t(run->srcHeight - 1 - (b.top + y)) +
                    3 * size_t(b.left)
              : nullptr;
      if (run->stagedFloat) {
        src->GetRowFloat(b.left, b.top + y, w, run->stagedFloat + 3 * size_t(w) * y);
        if (run->alpha) src->GetAlphaRow(b.left, b.top + y, w, run->stagedAlpha + size_t(w) * y);
        continue;
      }
      if (run->staged8) {
        const uint8_t* row = dibRow;
        if (!row) {
          bgr.resize(3 * size_t(w));
          src->GetRow8(b.left, b.top + y, w, bgr.data());
          row = bgr.data();
        }
        if (run->alpha) src->GetAlphaRow(b.left, b.top + y, w, alphaRow.data());
        (avx2 ? warpsample::Bgr8ToBgra8Avx2 : warpsample::Bgr8ToBgra8)(
            row, run->alpha ? alphaRow.data() : nullptr, w, run->staged8 + 4 * size_t(w) * y);
        continue;
      }
      uint16_t* row = run->staged16 + 4 * size_t(w) * y;
      if (dibRow) {
        (avx2 ? warpsample::Bgr8ToRgbx16Avx2 : warpsample::Bgr8ToRgbx16)(dibRow, w, row);
      } else if (frame48) {
        const uint16_t* from =
            reinterpret_cast<const uint16_t*>(frame48 + size_t(frameRowBytes) * size_t(b.top + y)) +
            3 * size_t(b.left);
        (avx2 ? warpsample::Bgr16ToRgbx16Avx2 : warpsample::Bgr16ToRgbx16)(from, w, row);
      } else {
        // A row call keeps the fourth words: they start cleared.
        std::memset(row, 0, 8 * size_t(w));
        src->GetRow16(b.left, b.top + y, w, row);
      }
      if (!run->alpha) continue;
      src->GetAlphaRow(b.left, b.top + y, w, alphaRow.data());
      for (int x = 0; x < w; ++x) row[4 * x + 3] = static_cast<uint16_t>(alphaRow[x] * 257);
    }
  }

 private:
  const WarpRun* run;
};

}  // namespace

WarpRun::WarpRun(const WarpMap& m, ImgBuffer* src, int isBorrowed)
    : map(m),
      source(src),
      borrowed(isBorrowed),
      srcWidth(src->Wid()),
      srcHeight(src->Hei()),
      apply(m.apply),
      interpolation(m.interpolation) {
  src->GetBounds(&srcBounds);
  source8 = !src->Is16Bit() && src->FloatKind() == 0;
}

WarpRun::~WarpRun() { Unstage(this); }

void WarpRun::Stage(WarpRun* run, int parallel) {
  Unstage(run);
  const RECT& b = run->srcBounds;
  const int w = b.right - b.left, h = b.bottom - b.top;
  if (w <= 0 || h <= 0) return;
  const size_t pixels = size_t(w) * size_t(h);
  ImgBuffer* src = run->source;
  const bool isFloat = src->FloatKind() != 0;
  if (isFloat && StageInPlace(run)) return;
  // The kernel filters' AVX2 rows read a 24-bit or 48-bit frame in place;
  // their 128-bit form sums a copy of each block, which wants the plane.
  const bool kernel = run->interpolation >= 1 && run->interpolation <= 3;
  if (run->source8 && !run->alpha && (!kernel || UseAvx2())) {
    int rowBytes = 0;
    if (const uint8_t* dib = Dib24(run, &rowBytes)) {
      run->frame24 =
          dib + size_t(rowBytes) * size_t(run->srcHeight - 1 - b.top) + 3 * size_t(b.left);
      run->frame24Row = -ptrdiff_t(rowBytes);
      return;
    }
  }
  if (!isFloat && !run->source8 && !run->alpha && (!kernel || UseAvx2())) {
    int rowBytes = 0;
    if (const uint8_t* frame = Frame48(run, &rowBytes)) {
      run->frame48 = reinterpret_cast<const uint16_t*>(frame + size_t(rowBytes) * size_t(b.top)) +
                     3 * size_t(b.left);
      run->frame48Row = rowBytes;
      return;
    }
  }
  // The 16-bit plane carries the alpha in its fourth sample; the float
  // plane keeps the alpha bytes beside it.
  if (isFloat)
    run->stagedFloat = static_cast<float*>(ColourPlanes.Take(3 * sizeof(float) * pixels));
  else if (Samples8(run))
    run->staged8 = static_cast<uint8_t*>(ColourPlanes.Take(4 * pixels));
  else
    run->staged16 = static_cast<uint16_t*>(ColourPlanes.Take(4 * sizeof(uint16_t) * pixels));
  if (isFloat && run->alpha) run->stagedAlpha = static_cast<uint8_t*>(AlphaPlanes.Take(pixels));
  if (!(run->stagedFloat || run->staged16 || run->staged8) ||
      (isFloat && run->alpha && !run->stagedAlpha)) {
    Unstage(run);
    return;
  }
  StageTask task(run);
  const int threads = ThePool ? ThePool->threads : 0;
  if (parallel && threads > 1)
    ParallelPool::Run(ThePool, &task, 0, h, WarpRunQuantum(h, threads));
  else
    task.Run(0, h, 0);
}

void WarpRun::Unstage(WarpRun* run) {
  run->frame24 = nullptr;
  run->frame24Row = 0;
  run->frame48 = nullptr;
  run->frame48Row = 0;
  if (run->stagedInPlace) {
    run->stagedFloat = nullptr;
    run->stagedAlpha = nullptr;
    run->stagedInPlace = 0;
    return;
  }
  // The bounds are fixed for the run's life, so they give the sizes.
  const size_t pixels = StagedPixels(run);
  ColourPlanes.Give(run->staged16, 4 * sizeof(uint16_t) * pixels);
  ColourPlanes.Give(run->stagedFloat, 3 * sizeof(float) * pixels);
  ColourPlanes.Give(run->staged8, 4 * pixels);
  AlphaPlanes.Give(run->stagedAlpha, pixels);
  run->staged16 = nullptr;
  run->stagedFloat = nullptr;
  run->stagedAlpha = nullptr;
  run->staged8 = nullptr;
}

void WarpRun::GetRect(const WarpRun* run, int rect[4], int frame[2]) {
  const WarpMap& m = run->map;
  int64_t r[4] = {0, 0, 0, 0}, f[2];
  if (run->apply) {
    for (int i = 0; i < 4; ++i) r[i] = m.workRect[i];
    f[0] = m.baseWidth, f[1] = m.baseHeight;
  } else if (m.flags & PREP_PADDED) {
    r[2] = f[0] = m.paddedWidth;
    r[3] = f[1] = m.paddedHeight;
  } else {
    for (int i = 0; i < 4; ++i) r[i] = m.roiRect[i];
    f[0] = m.outWidth, f[1] = m.outHeight;
  }
  // The map keeps every frame within kMaxWarpSide a side.
  for (int i = 0; i < 4; ++i) rect[i] = static_cast<int>(r[i]);
  frame[0] = static_cast<int>(f[0]);
  frame[1] = static_cast<int>(f[1]);
}

void WarpRun::MakeDestination(WarpRun* run) {
  int rect[4], frame[2];
  GetRect(run, rect, frame);
  const int w = rect[2] - rect[0], h = rect[3] - rect[1];
  ImgBuffer* src = run->source;
  run->alpha = src->GetAlphaFormat() == kAlphaPlane;
  ImgBuffer* img;
  if (src->FloatKind() != 0)
    img = NewGenericFloat(w, h, nullptr, 1, src->GetWhiteLevel());
  else if (src->Is16Bit())
    img = NewGeneric48(w, h, nullptr, 1);
  else
    img = NewGeneric24(w, h, nullptr, 1);
  if (run->alpha) img->AllocAlpha(kAlphaPlane);
  img->MetaCopyFrom(src);
  const bool whole = rect[0] == 0 && rect[1] == 0 && w == frame[0] && h == frame[1];
  if (!whole && w > 0 && h > 0) img = new ImgCapsule(img, frame[0], frame[1], rect[0], rect[1]);
  run->dest = img;
}

void WarpRun::ProcessRows(const WarpRun* run, int rowBegin, int rowEnd, const int rect[4],
                          uint16_t* row16, float* rowFloat, uint8_t* alphaRow) {
  const int x0 = rect[0], w = rect[2] - rect[0];
  // Positions a chunk of pixels at a time (NaN without a source: the
  // samplers fill those), so that each sampler's set-up is done once a chunk.
  constexpr int kChunk = 64;
  double pos[2 * kChunk];
  if (row16 && Samples8(run) && (run->staged8 || run->frame24)) {
    // 8-bit pixels: sampled into the first half of the 16-bit row, turned
    // into the destination's row in its second, or straight into its
    // pixel memory when it is a bottom-up 24-bit DIB of the rectangle.
    uint8_t* bgra = reinterpret_cast<uint8_t*>(row16);
    uint8_t* bgr = bgra + 4 * size_t(w);
    const auto toRow = UseAvx2() ? warpsample::Bgra8ToBgr8Avx2 : warpsample::Bgra8ToBgr8;
    ImgBuffer* dest = run->dest;
    uint8_t* dib = dest->GetPixels();
    ImgLayout layout{};
    if (dib && !(x0 == 0 && rect[1] == 0 && dest->GetLayout(&layout, nullptr, nullptr) &&
                 layout.depth == kDepth8 && layout.channels == 3 && layout.width == w &&
                 layout.height == rect[3] - rect[1]))
      dib = nullptr;
    // Longer chunks: this path's set-up a chunk is a larger part of its time.
    constexpr int kChunk8 = 256;
    double pos8[2 * kChunk8];
    for (int r = rowBegin; r < rowEnd; ++r) {
      const int y = rect[1] + r;
      for (int i0 = 0; i0 < w; i0 += kChunk8) {
        const int n = w - i0 < kChunk8 ? w - i0 : kChunk8;
        SourcePositions(run, x0 + i0, y, n, pos8);
        SampleRow8(run, pos8, n, bgra + 4 * i0);
      }
      uint8_t* to = dib ? dib + size_t(layout.rowBytes) * size_t(layout.height - 1 - y) : bgr;
      toRow(bgra, w, to, run->alpha ? alphaRow : nullptr);
      if (!dib) dest->PutRow8(x0, y, w, bgr);
      if (run->alpha) dest->PutAlphaRow(x0, y, w, alphaRow);
    }
    return;
  }
  // Float pixels go straight into the destination's memory when it is a
  // top-down float RGB frame of the rectangle: the row copy would be a
  // second pass over the whole output.
  uint8_t* floatPixels = nullptr;
  size_t floatRowBytes = 0;
  if (rowFloat) {
    ImgLayout layout{};
    void* pix = nullptr;
    if (x0 == 0 && rect[1] == 0 && run->dest->GetLayout(&layout, &pix, nullptr) && pix &&
        layout.depth == kDepthFloat && layout.channels == 3 && layout.bytesPerChannel == 4 &&
        layout.width == w && layout.height == rect[3] - rect[1]) {
      floatPixels = static_cast<uint8_t*>(pix);
      floatRowBytes = size_t(layout.rowBytes);
    }
  }
  // 16-bit rows likewise into a large 48-bit destination of the
  // rectangle, by streaming stores (Rgbx16ToBgr16StreamAvx2).
  uint8_t* pixels48 = nullptr;
  size_t rowBytes48 = 0;
  if (row16 && UseAvx2()) {
    ImgLayout layout{};
    void* pix = nullptr;
    if (x0 == 0 && rect[1] == 0 && !run->dest->GetPixels() &&
        run->dest->GetLayout(&layout, &pix, nullptr) && pix && layout.depth == kDepth16 &&
        layout.channels == 3 && layout.bytesPerChannel == 2 && layout.width == w &&
        layout.height == rect[3] - rect[1] &&
        size_t(layout.rowBytes) * size_t(layout.height) >= warpsample::kStreamedFrameBytes) {
      pixels48 = static_cast<uint8_t*>(pix);
      rowBytes48 = size_t(layout.rowBytes);
    }
  }
  for (int r = rowBegin; r < rowEnd; ++r) {
    const int y = rect[1] + r;
    if (run->alpha) std::memset(alphaRow, 0, size_t(w));
    float* toFloat =
        floatPixels ? reinterpret_cast<float*>(floatPixels + floatRowBytes * size_t(y)) : rowFloat;
    for (int i0 = 0; i0 < w; i0 += kChunk) {
      const int n = w - i0 < kChunk ? w - i0 : kChunk;
      SourcePositions(run, x0 + i0, y, n, pos);
      if (row16) {
        SampleRow16(run, pos, n, row16 + 4 * i0);
        if (run->alpha)
          for (int i = i0; i < i0 + n; ++i)
            alphaRow[i] = static_cast<uint8_t>(row16[4 * i + 3] >> 8);
      } else {
        SampleRowFloat(run, pos, n, toFloat + 3 * i0, alphaRow + i0);
      }
    }
    if (pixels48)
      warpsample::Rgbx16ToBgr16StreamAvx2(
          row16, w, reinterpret_cast<uint16_t*>(pixels48 + rowBytes48 * size_t(y)));
    else if (row16)
      run->dest->PutRow16(x0, y, w, row16);
    else if (!floatPixels)
      run->dest->PutRowFloat(x0, y, w, rowFloat);
    if (run->alpha) run->dest->PutAlphaRow(x0, y, w, alphaRow);
  }
}

int WarpRunQuantum(int rows, int threads) {
  const int per = 4 * (threads > 0 ? threads : 1);
  return rows <= 0 ? 1 : (rows + per - 1) / per;
}

ImgBuffer* WarpRun::Execute(WarpRun* run, int parallel) {
  int rect[4], frame[2];
  GetRect(run, rect, frame);
  const int rows = rect[3] - rect[1];
  if (rows > 0 && rect[2] > rect[0]) {
    Stage(run, parallel);
    const int threads = ThePool ? ThePool->threads : 0;
    if (parallel && threads > 1) {
      PrepWarpRunTask task(run, rect, threads);
      ParallelPool::Run(ThePool, &task, 0, rows, WarpRunQuantum(rows, threads));
    } else {
      ScratchRows s;
      s.Make(rect[2] - rect[0], run->dest->FloatKind() != 0);
      ProcessRows(run, 0, rows, rect, s.row16, s.rowFloat, s.alphaRow);
      s.Free();
    }
    Unstage(run);
  }
  ImgBuffer* out = run->dest;
  run->dest = nullptr;
  return out;
}

PrepWarpRunTask::PrepWarpRunTask(const WarpRun* warpRun, const int r[4], int threadCount)
    : run(warpRun), isFloat(warpRun->dest->FloatKind() != 0), threads(threadCount) {
  std::memcpy(rect, r, sizeof(rect));
  rows16 = new uint16_t*[threads];
  rowsFloat = new float*[threads];
  alphaRows = new uint8_t*[threads];
  for (int t = 0; t < threads; ++t) {
    ScratchRows s;
    s.Make(rect[2] - rect[0], isFloat != 0);
    rows16[t] = s.row16;
    rowsFloat[t] = s.rowFloat;
    alphaRows[t] = s.alphaRow;
  }
}

PrepWarpRunTask::~PrepWarpRunTask() {
  for (int t = 0; t < threads; ++t) {
    delete[] rows16[t];
    delete[] rowsFloat[t];
    delete[] alphaRows[t];
  }
  delete[] rows16;
  delete[] rowsFloat;
  delete[] alphaRows;
}

void PrepWarpRunTask::Run(int first, int count, int thread) {
  WarpRun::ProcessRows(run, first, first + count, rect, rows16[thread], rowsFloat[thread],
                       alphaRows[thread]);
}
