// The software fragment renderer: see the header.
#include "camview/fragrender.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/assert.h"
#include "core/base/globals.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "scene/qili.h"

namespace {

// Inverted limits for an empty box: any real coordinate replaces them at the first min or max, and
// merging an untouched thread's box changes nothing.
constexpr int32_t kEmptyLow = 1 << 30, kEmptyHigh = -(1 << 30);

struct Reciprocals {
  double r[256];
  Reciprocals() {
    r[0] = 0;
    for (int n = 1; n < 256; ++n) r[n] = 1.0 / n;
  }
};

const double* RecipTable() {
  static const Reciprocals table;  // built once, by whichever caller comes first
  return table.r;
}

// 1 / d through the shared table for small differences.
inline double Recip(int64_t d) {
  // Both paths give the same double for 1 to 255; the table only saves the division.
  if (d >= 1 && d <= 255) return RecipTable()[d];
  return 1.0 / static_cast<double>(d);
}

inline int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Coordinates beyond the limit make the callers drop the whole primitive rather than clip it.
inline bool OutOfRange(int32_t x, int32_t y) {
  return x < -FragRenderer::kMaxCoord || x > FragRenderer::kMaxCoord ||
         y < -FragRenderer::kMaxCoord || y > FragRenderer::kMaxCoord;
}

void EmptyBox(int32_t* b) {
  b[0] = b[1] = kEmptyLow;
  b[2] = b[3] = kEmptyHigh;
}

int WorkerCount() { return ThePool && ThePool->threads > 1 ? ThePool->threads : 1; }

// aligned_alloc wants a size that is a multiple of the alignment: 100 floats are 400 bytes,
// rounded up to 448. Release the result with std::free, not delete.
float* NewDepthBuffer(size_t floats) {
  size_t bytes = (std::max<size_t>(floats, 1) * sizeof(float) + 63) & ~size_t{63};
  return static_cast<float*>(std::aligned_alloc(64, bytes));
}

// The line walk shared by the depth and flat forms.
void WalkLine(FragRenderer* r, FragVertex a, FragVertex b, uint32_t colour, int mode,
              int thread) {
  if (OutOfRange(a.x, a.y) || OutOfRange(b.x, b.y)) return;
  const int64_t dx = static_cast<int64_t>(b.x) - a.x, dy = static_cast<int64_t>(b.y) - a.y;
  // Steep lines have one pixel per row, so each row emits a one-pixel span. The swap makes the
  // walk run downwards; the slopes are computed after it and keep their sign.
  if (std::llabs(dy) >= std::llabs(dx)) {
    if (a.y > b.y) std::swap(a, b);
    if (b.y < 0 || a.y >= r->Height()) return;
    const double rd = Recip(b.y - a.y);
    const double xs = static_cast<double>(b.x - a.x) * rd;
    const double ds = static_cast<double>(b.depth - a.depth) * rd;
    const int last = std::min(b.y, r->Height() - 1);
    for (int row = std::max(a.y, 0); row <= last; ++row) {
      // Counting from the unclipped start keeps clipped lines on the same pixels and depths as
      // whole ones.
      const int64_t i = row - a.y;
      const int x = dx == 0 ? a.x : a.x + Round(xs * static_cast<double>(i));
      const float d = static_cast<float>(a.depth + ds * static_cast<double>(i));
      r->EmitSpan(x, x, row, colour, mode, d, d, thread);
    }
    return;
  }
  if (a.x > b.x) std::swap(a, b);
  if (dy == 0) {
    r->EmitSpan(a.x, b.x, a.y, colour, mode, a.depth, b.depth, thread);
    return;
  }
  if (b.x < 0 || a.x >= r->Width()) return;
  const double rd = Recip(b.x - a.x);
  const double ys = static_cast<double>(b.y - a.y) * rd;
  const double ds = static_cast<double>(b.depth - a.depth) * rd;
  const int last = std::min(b.x, r->Width() - 1);
  int runStart = std::max(a.x, 0), runRow = 0;
  float runDepth = 0, prevDepth = 0;
  // Shallow lines gather neighbouring columns of the same row into one span. From (0, 0) to (4, 2)
  // the offsets 0, 0.5, 1, 1.5, 2 round, halves to even, to rows 0, 0, 1, 2, 2, giving spans 0-1,
  // 2-2 and 3-4.
  for (int col = runStart; col <= last; ++col) {
    const double i = static_cast<double>(static_cast<int64_t>(col) - a.x);
    const int row = a.y + Round(ys * i);
    const float d = static_cast<float>(a.depth + ds * i);
    if (col == runStart) {
      runRow = row;
      runDepth = d;
    } else if (row != runRow) {
      r->EmitSpan(runStart, col - 1, runRow, colour, mode, runDepth, prevDepth, thread);
      runStart = col;
      runRow = row;
      runDepth = d;
    }
    prevDepth = d;
  }
  // The loop emits a run only when the row changes, so the last one is still pending here.
  r->EmitSpan(runStart, last, runRow, colour, mode, runDepth, prevDepth, thread);
}

// One edge of a triangle walked row by row from its start vertex.
struct Edge {
  int32_t x0;
  float d0;
  double xs, ds;  // per row
  Edge(const FragVertex& from, const FragVertex& to) : x0(from.x), d0(from.depth) {
    const double rd = Recip(static_cast<int64_t>(to.y) - from.y);
    xs = static_cast<double>(static_cast<int64_t>(to.x) - from.x) * rd;
    ds = static_cast<double>(to.depth - from.depth) * rd;
  }
  // k rows from the start, downwards (sign +1) or upwards (sign -1).
  int X(int64_t k, int sign) const { return x0 + sign * Round(static_cast<double>(k) * xs); }
  float D(int64_t k, int sign) const {
    return static_cast<float>(d0 + sign * (static_cast<double>(k) * ds));
  }
};

// Rows first .. last (clipped to the target) between two edges that start
// at row `origin`, walked downwards.
void WalkDown(FragRenderer* r, const Edge& left, const Edge& right, int64_t origin,
              int64_t first, int64_t last, uint32_t colour, int mode, int thread) {
  // Clipping changes only the rows visited; offsets still count from origin, so the edges do not
  // shift.
  first = std::max<int64_t>(first, 0);
  last = std::min<int64_t>(last, r->Height() - 1);
  for (int64_t row = first; row <= last; ++row) {
    const int64_t i = row - origin;
    r->EmitSpan(left.X(i, 1), right.X(i, 1), static_cast<int>(row), colour, mode, left.D(i, 1),
                right.D(i, 1), thread);
  }
}

}  // namespace

const double* FragReciprocals() { return RecipTable(); }

FragRenderer::~FragRenderer() {
  // Each release matches its allocation: depth came from aligned_alloc, the pages from raw
  // operator new, and the page tables from new[]. The colour buffer belongs to the renderer only
  // while viewTarget is set; otherwise it is the caller's.
  std::free(depth);
  delete[] depthScales;
  delete[] boxes;
  if (lists) {
    for (int i = 0; i < listSets * bandCount; ++i) {
      for (int p = 0; p < lists[i].pageCount; ++p) ::operator delete(lists[i].pages[p]);
      delete[] lists[i].pages;
    }
    delete[] lists;
  }
  if (viewTarget) delete[] colour;
}

// With height 0, EmitSpan rejects every row, so later drawing calls record nothing. The colour
// pointer is dropped without being freed.
void FragRenderer::Refuse() {
  usable = false;
  colour = lastRow = nullptr;
  width = height = stride = 0;
}

bool FragRenderer::SetSize(uint32_t* target, int w, int h, int rowStride) {
  if (w < 0 || h < 0 || w > kMaxSide || h > kMaxSide || (target && rowStride < w)) {
    Refuse();
    return false;
  }
  // Depth rows are padded to a multiple of 8 floats, so a width of 13 takes 16. This stride is
  // separate from the colour stride.
  const int newStride = (w + 7) & ~7;
  const size_t need = static_cast<size_t>(newStride) * static_cast<size_t>(h);
  if (!depth || need > depthCapacity) {
    float* fresh = NewDepthBuffer(need);
    if (!fresh) {
      Refuse();
      return false;
    }
    // The old buffer goes only once the new one exists. Capacity never shrinks, so smaller targets
    // reuse the allocation.
    std::free(depth);
    depth = fresh;
    depthCapacity = need;
  }
  colour = target;
  width = w;
  height = h;
  stride = rowStride;
  lastRow = target && h > 0 ? target + static_cast<ptrdiff_t>(rowStride) * (h - 1) : nullptr;
  depthStride = newStride;
  usable = true;
  return true;
}

bool FragRenderer::Init(uint32_t* target, int w, int h, int rowStride) {
  RecipTable();
  if (!lists) {
    listSets = WorkerCount();
    // The band count must be a power of two, because AppendSpan picks the band with a mask. It is
    // at least 16 and at least twice the workers: 12 workers give 32 bands. These sizes are fixed
    // at the first Init, and later calls keep the lists.
    bandCount = 16;
    while (bandCount < 2 * listSets) bandCount *= 2;
    bandMask = bandCount - 1;
    depthScales = new float[listSets];
    boxes = new int32_t[4 * listSets];
    lists = new FragList[static_cast<size_t>(listSets) * bandCount]();
    for (int t = 0; t < listSets; ++t) {
      depthScales[t] = 1;
      EmptyBox(boxes + 4 * t);
    }
  }
  return SetSize(target, w, h, rowStride);
}

bool FragRenderer::Retarget(uint32_t* target, int w, int h) {
  if (!lists) return Init(target, w, h, w);
  return SetSize(target, w, h, w);
}

// Resets pixels, depth, boxes and depth scales, but not recorded spans; RenderAll empties those.
void FragRenderer::Clear() {
  for (int y = 0; y < height; ++y) {
    if (colour) std::memset(colour + static_cast<ptrdiff_t>(y) * stride, 0, width * sizeof(uint32_t));
    std::fill_n(depth + static_cast<size_t>(y) * depthStride, width, kFarDepth);
  }
  for (int t = 0; t < listSets; ++t) {
    EmptyBox(boxes + 4 * t);
    depthScales[t] = 1;
  }
}

void FragRenderer::AppendSpan(const FragSpan& s, int thread) {
  QM_ASSERT(thread >= 0 && thread < listSets);
  // Each thread has its own set of lists, so appending needs no lock. Rows are interleaved over
  // the bands: with 16 bands, row 37 goes to band 5.
  FragList& l = lists[static_cast<size_t>(thread) * bandCount + (s.y & bandMask)];
  const int page = l.spanCount / kSpansPerPage;
  if (page >= l.pageCount) {
    if (l.pageCount == l.pageCapacity) {
      // Only the table of page pointers is copied when it grows; the pages stay where they are.
      // Capacity goes 0, 256, 512, 768, 1024, then by three eighths to 1408.
      const int grown = l.pageCapacity + std::max(256, 3 * l.pageCapacity / 8);
      FragSpan** table = new FragSpan*[grown];
      if (l.pageCount) std::memcpy(table, l.pages, l.pageCount * sizeof(FragSpan*));
      delete[] l.pages;
      l.pages = table;
      l.pageCapacity = grown;
    }
    l.pages[l.pageCount++] = static_cast<FragSpan*>(::operator new(kSpansPerPage * sizeof(FragSpan)));
  }
  l.pages[page][l.spanCount % kSpansPerPage] = s;
  ++l.spanCount;
}

void FragRenderer::EmitSpan(int x0, int x1, int y, uint32_t c, int mode, float depth0,
                            float depth1, int thread) {
  // The unsigned comparison also rejects negative rows, which turn into huge values.
  if (static_cast<unsigned>(y) >= static_cast<unsigned>(height)) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width - 1);
  // Spans whose ends are reversed are dropped too, so callers must pass the left end first.
  if (x1 < x0) return;
  float step = 0;
  // A single pixel takes the smaller of the two depths. Otherwise the step divides by the pixel
  // count less one: depths 1 and 3 over columns 10 to 14 give 0.5 per pixel.
  if (x0 == x1) depth0 = std::min(depth0, depth1);
  else step = static_cast<float>(static_cast<double>(depth1 - depth0) * Recip(x1 - x0));
  // The box is per thread as well; TouchedRect merges them.
  int32_t* b = boxes + 4 * thread;
  b[0] = std::min(b[0], x0);
  b[1] = std::min(b[1], y);
  b[2] = std::max(b[2], x1);
  b[3] = std::max(b[3], y);
  AppendSpan(FragSpan{depth0 * depthScales[thread], step, c, static_cast<int16_t>(x0),
                      static_cast<int16_t>(y), static_cast<int16_t>(x1 - x0 + 1),
                      static_cast<int16_t>(mode)},
             thread);
}

void FragRenderer::EmitTriangle(const FragVertex v[3], uint32_t c, int mode, int thread) {
  for (int i = 0; i < 3; ++i)
    if (OutOfRange(v[i].x, v[i].y)) return;
  FragVertex p[3] = {v[0], v[1], v[2]};
  auto above = [](const FragVertex& a, const FragVertex& b) {
    return a.y < b.y || (a.y == b.y && a.x < b.x);
  };
  // A stable three-element insertion sort: std::stable_sort takes a heap
  // buffer for every triangle.
  for (int i = 1; i < 3; ++i)
    for (int j = i; j > 0 && above(p[j], p[j - 1]); --j) std::swap(p[j], p[j - 1]);
  const FragVertex &top = p[0], &mid = p[1], &bot = p[2];
  // All three vertices share a row, and the sort has put them in x order, so two spans through mid
  // cover the triangle.
  if (top.y == bot.y) {
    if (static_cast<unsigned>(top.y) >= static_cast<unsigned>(height)) return;
    EmitSpan(top.x, mid.x, top.y, c, mode, top.depth, mid.depth, thread);
    EmitSpan(mid.x, bot.x, top.y, c, mode, mid.depth, bot.depth, thread);
    return;
  }
  if (bot.y < 0 || top.y >= height) return;
  if (top.y == mid.y) {  // flat top: top is left of mid
    WalkDown(this, Edge(top, bot), Edge(mid, bot), top.y, top.y, bot.y, c, mode, thread);
    return;
  }
  if (mid.y == bot.y) {  // flat bottom: mid is left of bot
    WalkDown(this, Edge(top, mid), Edge(top, bot), top.y, top.y, bot.y, c, mode, thread);
    return;
  }
  const Edge longDown(top, bot), shortDown(top, mid);
  // The x of the long edge at mid's row tells which side mid is on. For top (0, 0), mid (10, 5)
  // and bot (4, 10) it is 2, so mid lies to the right and the long edge is the left border.
  const double longAtMid =
      static_cast<double>(top.x) + static_cast<double>(static_cast<int64_t>(mid.y) - top.y) *
                                       static_cast<double>(static_cast<int64_t>(bot.x) - top.x) /
                                       static_cast<double>(static_cast<int64_t>(bot.y) - top.y);
  const bool midRight = mid.x > longAtMid;
  WalkDown(this, midRight ? longDown : shortDown, midRight ? shortDown : longDown, top.y, top.y,
           mid.y, c, mode, thread);
  // The lower part walks up from the bottom vertex on both edges.
  Edge longUp = longDown;
  // The per-row slopes stay as they are; only the starting point moves to bot, and X and D
  // subtract when given sign -1.
  longUp.x0 = bot.x;
  longUp.d0 = bot.depth;
  Edge shortUp(mid, bot);
  shortUp.x0 = bot.x;
  shortUp.d0 = bot.depth;
  const Edge& left = midRight ? longUp : shortUp;
  const Edge& right = midRight ? shortUp : longUp;
  // k counts rows up from bot. kFirst skips rows below the target, while kLast stops one row short
  // of mid, which the upper part has already drawn, and at row 0. With bot at row 10, mid at 5 and
  // height 8, k runs from 3 to 4: rows 7 and 6.
  const int64_t kFirst = std::max<int64_t>(0, static_cast<int64_t>(bot.y) - height + 1);
  const int64_t kLast = std::min<int64_t>(static_cast<int64_t>(bot.y) - mid.y - 1, bot.y);
  for (int64_t k = kFirst; k <= kLast; ++k) {
    const int row = static_cast<int>(bot.y - k);
    EmitSpan(left.X(k, -1), right.X(k, -1), row, c, mode, left.D(k, -1), right.D(k, -1), thread);
  }
}

void FragRenderer::EmitLine(FragVertex p0, FragVertex p1, uint32_t c, int mode, int thread) {
  WalkLine(this, p0, p1, c, mode, thread);
}

void FragRenderer::EmitFlatLine(FragFlatVertex p0, FragFlatVertex p1, uint32_t c, int mode,
                                int thread) {
  WalkLine(this, FragVertex{p0.x, p0.y, 0}, FragVertex{p1.x, p1.y, 0}, c, mode, thread);
}

// Any size above 1 gives the same five-pixel plus sign.
void FragRenderer::EmitPoint(FragVertex p, int size, uint32_t c, int mode, int thread) {
  if (OutOfRange(p.x, p.y)) return;
  if (size <= 1) {
    EmitSpan(p.x, p.x, p.y, c, mode, p.depth, p.depth, thread);
    return;
  }
  EmitSpan(p.x, p.x, p.y - 1, c, mode, p.depth, p.depth, thread);
  EmitSpan(p.x - 1, p.x + 1, p.y, c, mode, p.depth, p.depth, thread);
  EmitSpan(p.x, p.x, p.y + 1, c, mode, p.depth, p.depth, thread);
}

void FragRenderer::EmitFlatPoint(FragFlatVertex p, int size, uint32_t c, int mode, int thread) {
  EmitPoint(FragVertex{p.x, p.y, 0}, size, c, mode, thread);
}

// A row belongs to exactly one band, so bands can run in parallel without sharing pixels. Within a
// band, spans are applied thread by thread, in the order each thread recorded them.
void FragRenderer::RenderBand(int band) {
  for (int t = 0; t < listSets; ++t) {
    const FragList& l = lists[static_cast<size_t>(t) * bandCount + band];
    for (int i = 0; i < l.spanCount; ++i) {
      const FragSpan& s = l.pages[i / kSpansPerPage][i % kSpansPerPage];
      // Colour rows run from the last row of the target upwards, depth rows from the first: at
      // height 480, y 0 writes colour row 479 and depth row 0.
      uint32_t* crow = colour ? lastRow - static_cast<ptrdiff_t>(s.y) * stride + s.x : nullptr;
      FragApplySpanSSE(s, crow, depth + static_cast<size_t>(s.y) * depthStride + s.x);
    }
  }
}

void FragRenderer::EmptyLists() {
  // Pages stay allocated, so the next frame fills them again without new allocations.
  for (int i = 0; i < listSets * bandCount; ++i) lists[i].spanCount = 0;
}

void ParallelFragRenderTask::Run(int first, int count, int) {
  for (int b = first; b < first + count; ++b) renderer->RenderBand(b);
}

void FragRenderer::RenderAll() {
  if (!lists) return;
  ParallelFragRenderTask task(this);
  ParallelPool::Run(ThePool, &task, 0, bandCount, 1);
  // The lists may be emptied only after the bands have been drawn from them.
  EmptyLists();
}

// The boxes hold inclusive limits, so 1 is added for the exclusive right and bottom of a RECT. The
// result is false when no span was recorded since the boxes were last reset.
bool FragRenderer::TouchedRect(RECT* out) const {
  int32_t lo[2] = {kEmptyLow, kEmptyLow}, hi[2] = {kEmptyHigh, kEmptyHigh};
  for (int t = 0; t < listSets; ++t) {
    const int32_t* b = boxes + 4 * t;
    lo[0] = std::min(lo[0], b[0]);
    lo[1] = std::min(lo[1], b[1]);
    hi[0] = std::max(hi[0], b[2]);
    hi[1] = std::max(hi[1], b[3]);
  }
  *out = RECT{lo[0], lo[1], hi[0] + 1, hi[1] + 1};
  return lo[0] <= hi[0] && lo[1] <= hi[1];
}

void FragRenderer::Present(FragRenderer* r, HDC dc) {
  RECT u;
  // The bitmap takes the target as whole rows of the renderer's width.
  if (r->colour && r->stride == r->width && r->TouchedRect(&u)) {
    const int w = u.right - u.left, h = u.bottom - u.top;
    HBITMAP bitmap = CreateBitmap(r->width, r->height, 1, 32, r->colour);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    // Source alpha is used per pixel, so pixels still zero from Clear leave the destination
    // unchanged.
    AlphaBlend(dc, u.left, u.top, w, h, mem, u.left, u.top, w, h,
               BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bitmap);
  }
  // An owned target is released even if nothing was blitted. The next frame gets a new one from
  // GetViewFragRendererSized.
  if (r->viewTarget) {
    delete[] r->colour;
    r->viewTarget = false;
    r->colour = r->lastRow = nullptr;
  }
}

namespace {
// Clearing the pointer lets a later request create a fresh renderer.
void ReleaseViewFragRenderer(QilI* scene) {
  delete scene->viewFragRenderer;
  scene->viewFragRenderer = nullptr;
}
}  // namespace

FragRenderer* GetViewFragRenderer(QilI* scene, HWND window) {
  RECT rc{};
  GetClientRect(window, &rc);
  return GetViewFragRendererSized(scene, rc.right - rc.left, rc.bottom - rc.top);
}

FragRenderer* GetViewFragRendererSized(QilI* scene, int w, int h) {
  if (w <= 0 || h <= 0 || w > FragRenderer::kMaxSide || h > FragRenderer::kMaxSide)
    return nullptr;
  // The new pixels are indeterminate until Clear runs.
  uint32_t* target = new (std::nothrow) uint32_t[static_cast<size_t>(w) * h];
  if (!target) return nullptr;
  FragRenderer* r = scene->viewFragRenderer;
  if (!r) {
    r = scene->viewFragRenderer = new FragRenderer;
    scene->releaseViewFragRenderer = ReleaseViewFragRenderer;
  }
  // A frame that was never presented leaves its buffer behind.
  if (r->viewTarget) delete[] r->colour;
  // Ownership is given up while Retarget runs. If it fails, the renderer has dropped its pointer
  // and the new buffer is freed here once; viewTarget is set again only on success.
  r->viewTarget = false;
  if (!r->Retarget(target, w, h)) {
    delete[] target;
    return nullptr;
  }
  r->viewTarget = true;
  return r;
}
