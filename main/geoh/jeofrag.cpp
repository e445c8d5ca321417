// The fragment buffer: see the header.
#include "geoh/jeofrag.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/base/alloc.h"
#include "core/base/assert.h"

namespace {

// The memory is not cleared. Sizes are rounded up to whole 64-byte lines, as aligned_alloc wants a
// multiple of the alignment: 100 bytes take 128. It tries again for as long as OutOfMemory returns
// non-zero.
template <typename T>
T* Alloc(size_t n) {
  if (n == 0) return nullptr;
  const size_t bytes = (n * sizeof(T) + 63) & ~size_t(63);
  for (;;) {
    if (void* p = std::aligned_alloc(64, bytes)) return static_cast<T*>(p);
    if (!OutOfMemory()) AssertFailAt("out of memory", "jeofrag", __LINE__);
  }
}

struct Vtx {
  float x, y, d;
};

// Where row r meets edge p-q (x and depth, linear in image space).
void Cross(const Vtx& p, const Vtx& q, double r, double* x, double* d) {
  // The edge must not be level, or this divides by zero; AddTriangle handles level edges apart and
  // never passes one.
  const double t = (r - p.y) / ((double)q.y - p.y);
  *x = p.x + t * ((double)q.x - p.x);
  *d = p.d + t * ((double)q.d - p.d);
}

// True when b belongs ahead of a, by y and then by x. Equal vertices give false and are not
// swapped.
bool Before(const Vtx& a, const Vtx& b) { return b.y < a.y || (b.y == a.y && b.x < a.x); }

}  // namespace

JeoSpan& JeoSpanBin::At(int k) {
  // The unsigned comparison turns down negative indices as well.
  if (!((unsigned int)k < (unsigned int)spanCount)) AssertFailAt("(unsigned int)idx < (unsigned int)cnt", "jeofrag", __LINE__);
  return chunks[k / kJeoSpanChunk][k % kJeoSpanChunk];
}

// Only the array of chunk pointers is ever moved, so spans already handed out stay where they are.
// It grows by three eighths, at least 256: 256 becomes 512, 1024 becomes 1408. Chunks kept from
// before a reset are filled again before a new one is allocated.
JeoSpan* JeoSpanBin::Append() {
  if (spanCount == kJeoSpanChunk * chunkCount) {
    if (chunkCount == chunkCapacity) {
      const int grow = chunkCapacity * 3 / 8 > 256 ? chunkCapacity * 3 / 8 : 256;
      JeoSpan** bigger = Alloc<JeoSpan*>((size_t)chunkCapacity + grow);
      if (chunkCount) std::memcpy(bigger, chunks, sizeof(JeoSpan*) * chunkCount);
      std::free(chunks);
      chunks = bigger;
      chunkCapacity += grow;
    }
    chunks[chunkCount++] = Alloc<JeoSpan>(kJeoSpanChunk);
  }
  const int k = spanCount++;
  return &chunks[k / kJeoSpanChunk][k % kJeoSpanChunk];
}

void JeoFragBuffer::Init(int m, int w, int h) {
  if (m < 1) m = 1;
  // The smallest power of two that is at least 16 and twice the threads, so binMask can stand in
  // for a modulo: 12 threads give 32 bins and mask 31.
  int j = 16;
  while (j < 2 * m) j *= 2;
  // Free walks the bins by the old counts, so it has to run before threads and binsPerThread
  // change.
  if (bins && (m != threads || j != binsPerThread)) {
    Free();
  }
  if (!bins) {
    bins = new JeoSpanBin[(size_t)m * j];
    bounds = Alloc<int32_t>((size_t)4 * m);
  }
  threads = m;
  binsPerThread = j;
  binMask = j - 1;
  if (w != width || h != height || !pixels) {
    std::free(pixels);
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    pixels = Alloc<JeoFragPixel>((size_t)width * height);
  }
  // Owner and face -1 mark a pixel no span has reached; the huge depth lets the first one win.
  for (int64_t i = 0, n = (int64_t)width * height; i < n; ++i) pixels[i] = JeoFragPixel{-1, -1, 1e20f};
  ResetSpans();
}

// Per thread the bounds are least column, least row, greatest column, greatest row. They start
// inverted so that the first span sets all four. The chunks stay allocated.
void JeoFragBuffer::ResetSpans() {
  for (int t = 0; t < threads; ++t) {
    bounds[4 * t] = bounds[4 * t + 1] = 1 << 30;
    bounds[4 * t + 2] = bounds[4 * t + 3] = -(1 << 30);
  }
  for (int i = 0; i < threads * binsPerThread; ++i) bins[i].spanCount = 0;
}

void JeoFragBuffer::Free() {
  if (bins) {
    for (int i = 0; i < threads * binsPerThread; ++i) {
      for (int c = 0; c < bins[i].chunkCount; ++c) std::free(bins[i].chunks[c]);
      std::free(bins[i].chunks);
    }
    delete[] bins;
  }
  std::free(pixels);
  std::free(bounds);
  bins = nullptr;
  pixels = nullptr;
  bounds = nullptr;
  width = height = 0;
}

// Covers the whole-number columns between the ends, both included, clipped to the buffer. From x =
// 2.5 at depth 0 to x = 6.5 at depth 4 it stores columns 3 to 6, starting at depth 0.5 with step
// 1.
void JeoFragBuffer::AddSpan(const float* start, float endX, float endDepth, int owner, int face, int thread) {
  const double row = std::rint(start[1]);
  // Written as a negation so that a NaN row is turned down too.
  if (!(row >= 0 && row < height)) return;
  const double xl = start[0], xr = endX;
  const double first = std::fmax(std::ceil(xl), 0.0), last = std::fmin(std::floor(xr), width - 1.0);
  if (!(last >= first)) return;
  const double dl = start[2], dr = endDepth;
  auto depthAt = [&](double x) { return xr != xl ? dl + (x - xl) / (xr - xl) * (dr - dl) : dl; };
  const double d0 = depthAt(first), d1 = depthAt(last);
  // Each thread appends to its own bins, so no lock is needed as long as no two callers share a
  // thread number. With mask 15, rows 3 and 19 land in the same bin.
  JeoSpan* s = bins[thread * binsPerThread + ((int)row & binMask)].Append();
  s->depth = (float)d0;
  s->step = last > first ? (float)((d1 - d0) / (last - first)) : 0.0f;
  s->owner = owner;
  s->face = face;
  s->first = (int16_t)first;
  s->row = (int16_t)row;
  s->count = (int16_t)(last - first + 1);
  int32_t* b = bounds + 4 * thread;
  if (first < b[0]) b[0] = (int32_t)first;
  if (row < b[1]) b[1] = (int32_t)row;
  if (last > b[2]) b[2] = (int32_t)last;
  if (row > b[3]) b[3] = (int32_t)row;
}

void JeoFragBuffer::AddTriangle(const float* pa, const float* pb, const float* pc, int owner, int face, int thread) {
  Vtx A{pa[0], pa[1], pa[2]}, B{pb[0], pb[1], pb[2]}, C{pc[0], pc[1], pc[2]};
  // Three swaps sort the corners by y, then x: A has the least y, C the greatest, and on a level
  // edge the left corner comes first.
  if (Before(A, B)) std::swap(A, B);
  if (Before(B, C)) std::swap(B, C);
  if (Before(A, B)) std::swap(A, B);
  if (!(C.y >= 0) || !(A.y < height)) return;
  auto span = [&](double xl, double dl, double r, double xr, double dr) {
    const float start[3] = {(float)xl, (float)r, (float)dl};
    AddSpan(start, (float)xr, (float)dr, owner, face, thread);
  };
  // A triangle flattened onto one row is drawn as its three edges, and only if that row is a whole
  // number.
  if (A.y == C.y) {
    if (A.y != std::floor(A.y)) return;
    span(A.x, A.d, A.y, B.x, B.d);
    span(A.x, A.d, A.y, C.x, C.d);
    span(B.x, B.d, A.y, C.x, C.d);
    return;
  }
  // Rows above the buffer are skipped, rows below it end the loop.
  double r = std::fmax(std::ceil((double)A.y), 0.0);
  // The row at C.y is left out, so triangles meeting there do not both draw it: y from 1.2 to 4
  // gives rows 2 and 3.
  const double end = std::fmin((double)C.y, (double)height);
  const bool flatTop = A.y == B.y, flatBottom = B.y == C.y;
  // Tells whether B lies right of the long edge A-C at B's row; that edge is then the left side of
  // every span, otherwise the right.
  const bool bRight = !flatTop && !flatBottom &&
                      B.x > A.x + ((double)C.x - A.x) * ((double)B.y - A.y) / ((double)C.y - A.y);
  for (; r < end; ++r) {
    double xl, dl, xr, dr;
    if (flatTop) {
      Cross(A, C, r, &xl, &dl);
      Cross(B, C, r, &xr, &dr);
    } else if (flatBottom) {
      Cross(A, B, r, &xl, &dl);
      Cross(A, C, r, &xr, &dr);
    } else if (bRight) {
      Cross(A, C, r, &xl, &dl);
      if (r < B.y)
        Cross(A, B, r, &xr, &dr);
      else
        Cross(B, C, r, &xr, &dr);
    } else {
      if (r < B.y)
        Cross(A, B, r, &xl, &dl);
      else
        Cross(B, C, r, &xl, &dl);
      Cross(A, C, r, &xr, &dr);
    }
    span(xl, dl, r, xr, dr);
  }
}

// Different classes hold different rows, so they can be resolved in parallel without sharing a
// pixel, once all spans are in. The smaller depth wins; on a tie the span met first stays, by
// thread number and then order of appending.
void JeoFragBuffer::ResolveRowClass(int c) {
  for (int t = 0; t < threads; ++t) {
    JeoSpanBin& bin = bins[t * binsPerThread + c];
    for (int k = 0; k < bin.spanCount; ++k) {
      const JeoSpan& s = bin.chunks[k / kJeoSpanChunk][k % kJeoSpanChunk];
      JeoFragPixel* p = pixels + (int64_t)s.row * width + s.first;
      float d = s.depth;
      for (int i = 0; i < s.count; ++i, d += s.step)
        if (d < p[i].depth) p[i] = JeoFragPixel{s.owner, s.face, d};
    }
  }
}
