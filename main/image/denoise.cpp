/*
 * Smooths an image by repeated relaxation: float copies of the pixels are reworked row by row with
 * RelaxRow, which is given the row, its two neighbours and the untouched source row. DenoiseImage
 * loads the copies, picks a stop rule from the sample kind, iterates until the largest change is
 * small enough or the pass limit is reached, and only then makes and fills the result. With pool
 * threads a pass reads one buffer and writes another; without them it works in place with a
 * two-row history. Both ways feed RelaxRow values from before the pass.
 */
#include "image/denoise.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/base/globals.h"
#include "core/kernels.h"
#include "image/imgbuffer.h"
#include "image/factory.h"

namespace {

constexpr int kMargin = 8;          // floats left of the first sample
constexpr int kStrideUnit = 16;     // floats: rows keep 64-byte alignment
constexpr int kDoublesPerLine = 8;  // per-thread maxima, one 64-byte block each

// Working rows: the largest multiple of 16 floats not above 3w + 34 leaves
// the kernel's 8-float blocks and the 3-float edge copies inside the row.
int RowStride(int samples) { return (samples + 34) / kStrideUnit * kStrideUnit; }

float* AllocImage(int stride, int rows) {
  size_t bytes = sizeof(float) * static_cast<size_t>(stride) * static_cast<size_t>(rows);
  // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up: 100
  // bytes become 128.
  void* p = aligned_alloc(64, (bytes + 63) / 64 * 64);
  if (p) std::memset(p, 0, bytes);
  return static_cast<float*>(p);
}

// Edge copies: the pixel left of the first and right of the last.
void FillMargins(float* row, int samples) {
  // Needs at least one pixel (samples >= 3); with exactly one, both margins are copies of it.
  for (int c = 0; c < 3; c++) {
    row[c - 3] = row[c];
    row[samples + c] = row[samples - 3 + c];
  }
}

// The first iterations are damped harder; the value is the float 0.6.
double DampingFor(int iteration) { return iteration < 6 ? static_cast<double>(0.6f) : 0.8; }

// Owns the four buffers, so the early returns in DenoiseImage free whatever was allocated; the one
// a mode does not use stays null.
struct Work {
  int w = 0, h = 0, samples = 0, stride = 0;
  float* f = nullptr;
  float* u = nullptr;
  float* next = nullptr;
  float* history = nullptr;

  ~Work() {
    free(f);
    free(u);
    free(next);
    free(history);
  }
  float* Row(float* image, int y) const {
    return image + static_cast<size_t>(stride) * y + kMargin;
  }
  // Source rows start at the stride boundary, without the kMargin offset that Row adds, so the two
  // must not be mixed.
  const float* Source(int y) const { return f + static_cast<size_t>(stride) * y; }
};

bool LoadSource(ImgBuffer* src, Work* work, bool parallel) {
  work->f = AllocImage(work->stride, work->h);
  work->u = AllocImage(work->stride, work->h);
  if (parallel) {
    work->next = AllocImage(work->stride, work->h);
  } else {
    work->history = AllocImage(work->stride, 2);
  }
  // Tests only the buffer this mode needs; the other is null by design.
  if (!work->f || !work->u || !(parallel ? work->next : work->history)) return false;
  for (int y = 0; y < work->h; y++) {
    float* f = work->f + static_cast<size_t>(work->stride) * y;
    src->GetRowFloat(0, y, work->w, f);
    float* u = work->Row(work->u, y);
    std::memcpy(u, f, sizeof(float) * work->samples);
    FillMargins(u, work->samples);
  }
  return true;
}

// Rows updated in place, top to bottom; the old values of the row being
// replaced and of the row above it live in the two-row history, so every
// row sees the values from before this iteration as the parallel run does.
double SequentialIteration(Work* work, double strength, double damping) {
  double largest = 0;
  for (int y = 0; y < work->h; y++) {
    float* row = work->Row(work->u, y);
    // The slots alternate: at y = 2 the old row goes to slot 0, over row 0's copy, while slot 1
    // still holds old row 1 for `up`. The row below has not been rewritten yet, so it is read
    // straight from u. At the top and bottom edges the row stands in for its missing neighbour.
    float* old = work->Row(work->history, y & 1);
    std::memcpy(old - 3, row - 3, sizeof(float) * (work->samples + 6));
    const float* up = y > 0 ? work->Row(work->history, (y - 1) & 1) : old;
    const float* down = y + 1 < work->h ? work->Row(work->u, y + 1) : old;
    double change = RelaxRow(up, old, down, work->samples, work->Source(y), row, strength, damping);
    largest = std::max(largest, change);
  }
  return largest;
}

ImgBuffer* MakeResult(ImgBuffer* src, bool inPlace) {
  if (inPlace) {
    // Must come before the rows are written back.
    src->OwnPixels();
    return src;
  }
  ImgBuffer* out = NewImgBufferLike(src->Wid(), src->Hei(), src);  // metadata copied
  if (!out) return nullptr;
  if (src->GetAlphaFormat() != kAlphaNone) {
    out->AllocAlpha(kAlphaPlane);
    if (out->GetAlpha()) {
      Tab<uint8_t> row;
      row.SetCount(src->Wid());
      for (int y = 0; y < src->Hei(); y++) {
        src->GetAlphaRow(0, y, src->Wid(), &row[0]);
        out->PutAlphaRow(0, y, src->Wid(), &row[0]);
      }
    }
  }
  return out;
}

}  // namespace

// Float is tested first, then 16-bit; finer samples get a tighter tolerance and more passes.
DenoiseStopRule DenoiseStopRuleFor(ImgBuffer* src) {
  if (src->FloatKind() != 0) return {1.0 / 8192, 200};
  if (src->Is16Bit()) return {1.0 / 4096, 150};
  return {1.0 / 2048, 100};
}

DenoiseTask::DenoiseTask(const float* src, const float* cur, float* next, int stride, int samples,
                         int height, double strength, double damping, int threads)
    : src(src),
      cur(cur),
      next(next),
      stride(stride),
      samples(samples),
      height(height),
      strength(strength),
      damping(damping),
      threads(std::max(threads, 1)) {
  // One 64-byte block a thread keeps threads from writing to a shared cache line; thread 2 uses
  // maxima[16].
  size_t bytes = static_cast<size_t>(this->threads) * 64;
  maxima = static_cast<double*>(aligned_alloc(64, bytes));
  if (maxima) std::memset(maxima, 0, bytes);
}

DenoiseTask::~DenoiseTask() { free(maxima); }

void DenoiseTask::Run(int first, int count, int threadIndex) {
  double* largest = maxima + static_cast<size_t>(threadIndex) * kDoublesPerLine;
  auto row = [&](const float* image, int y) {
    return image + static_cast<size_t>(stride) * y + kMargin;
  };
  for (int y = first; y < first + count; y++) {
    const float* c = row(cur, y);
    const float* up = y > 0 ? row(cur, y - 1) : c;
    const float* down = y + 1 < height ? row(cur, y + 1) : c;
    float* out = next + static_cast<size_t>(stride) * y + kMargin;
    double change = RelaxRow(up, c, down, samples, src + static_cast<size_t>(stride) * y, out,
                             strength, damping);
    // A thread may run several row ranges in one pass, so its slot keeps the maximum instead of
    // being overwritten.
    if (change > *largest) *largest = change;
  }
}

double DenoiseTask::Largest() const {
  double largest = 0;
  for (int t = 0; t < threads; t++) largest = std::max(largest, maxima[t * kDoublesPerLine]);
  return largest;
}

ImgBuffer* DenoiseImage(ImgBuffer* src, bool inPlace, bool parallel, double strength) {
  Work work;
  work.w = src->Wid();
  work.h = src->Hei();
  // An empty image gives null when not in place, so null does not always mean a failed allocation.
  if (work.w <= 0 || work.h <= 0) return inPlace ? src : nullptr;
  work.samples = 3 * work.w;
  work.stride = RowStride(work.samples);
  int threads = parallel && ThePool ? ThePool->threads : 0;
  bool runParallel = threads > 0;
  if (!LoadSource(src, &work, runParallel)) return nullptr;

  DenoiseStopRule rule = DenoiseStopRuleFor(src);
  // About four chunks a thread, rounded up: 1080 rows on 8 threads give 1111 / 32 = 34 rows. The
  // max avoids dividing by zero when there are no threads.
  int quantum = (work.h + 4 * threads - 1) / std::max(4 * threads, 1);
  for (int n = 0; n < rule.iterations; n++) {
    double damping = DampingFor(n);
    double largest;
    if (runParallel) {
      // Made anew each pass so the maxima start at zero; kept ones would hold an early large
      // change and the tolerance would never be met.
      DenoiseTask task(work.f, work.u, work.next, work.stride, work.samples, work.h, strength,
                       damping, threads);
      if (!task.Ok()) return nullptr;
      ParallelPool::Run(ThePool, &task, 0, work.h, quantum);
      largest = task.Largest();
      // Swapped before the tolerance test, so u holds the newest pass when the loop ends.
      std::swap(work.u, work.next);
    } else {
      largest = SequentialIteration(&work, strength, damping);
    }
    if (largest < rule.tolerance) break;
  }

  ImgBuffer* out = MakeResult(src, inPlace);
  if (!out) return nullptr;
  for (int y = 0; y < work.h; y++) out->PutRowFloat(0, y, work.w, work.Row(work.u, y));
  return out;
}
