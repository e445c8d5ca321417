// The software fragment renderer: triangles, lines and points with a depth
// buffer on the CPU, for mesh wireframes, solid meshes, pick buffers and
// shadow maps without the GPU.
//
// Two phases that never overlap. Emission: pool workers scan-convert
// primitives at once, each appending horizontal spans to its own list set
// (by the thread index ParallelPool::Run hands it), so no lock is taken.
// Rendering: rows are split into interleaved bands (row y in band
// y & bandMask) and ParallelFragRenderTask applies one band's spans at a
// time, list sets in index order and spans in emission order, so no two
// workers touch a row and every thread count gives the same picture.
//
// Calling order: Init (or GetViewFragRenderer) -> Clear -> emit -> RenderAll
// (-> Present); several emit/RenderAll passes may follow one Clear.
//
// The colour target is a caller-owned bottom-up bitmap: renderer row y is
// memory row height - 1 - y. Its pixels are written unchanged: 0x00BBGGRR
// with the alpha in the top byte (bytes red, green, blue, alpha in memory).
// Smaller depth is nearer; depth is never divided by.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/parallel.h"
#include "core/base/win32.h"

class QilI;

// Span modes, examined in the order NORMAL, OVERLAY, NO_DEPTH, DEPTH_ONLY;
// the first that matches applies and a value with none of the bits is
// ignored.
enum FragMode : int16_t {
  FRAG_NORMAL = 0,      // span depth < stored: store depth and colour
  FRAG_OVERLAY = 1,     // span depth <= stored: store colour only
  FRAG_DEPTH_ONLY = 2,  // span depth < stored: store depth only
  FRAG_NO_DEPTH = 4,    // store colour always, depth untouched
};

struct FragVertex {
  int32_t x, y;  // target pixels
  float depth;
};
struct FragFlatVertex {
  int32_t x, y;
};

struct FragSpan {
  float depth;  // at the first pixel, times the emitting thread's depth scale
  float step;   // per pixel to the right
  uint32_t colour;
  int16_t x, y, length, mode;
};

struct FragList {
  FragSpan** pages = nullptr;
  int32_t pageCount = 0;
  int32_t pageCapacity = 0;
  int32_t spanCount = 0;
};

// The reciprocal table shared by every renderer: entry 0 is 0, entry n is
// 1 / n. Recip(d) takes it for 1 <= d <= 255 and divides otherwise.
const double* FragReciprocals();

class FragRenderer {
 public:
  static constexpr int kSpansPerPage = 16384;
  static constexpr int kMaxSide = 32767;  // spans keep columns and rows as int16
  // Vertices farther out than this (in pixels) make their primitive
  // invisible: near the camera plane projections explode, and a primitive
  // reaching one would only streak across the picture.
  static constexpr int32_t kMaxCoord = 1 << 24;
  static constexpr float kFarDepth = 1e20f;  // the cleared depth

  FragRenderer() = default;
  FragRenderer(const FragRenderer&) = delete;
  FragRenderer& operator=(const FragRenderer&) = delete;
  ~FragRenderer();

  // Sets up for a target of width x height pixels (colour null: depth
  // only) with the given row stride in pixels; one list set per worker of
  // ThePool at the first call (later calls keep the lists). Does not clear. Refuses (false, and the renderer
  // draws nothing until a later Init succeeds) a side above kMaxSide, a
  // negative size or stride, or a depth buffer it cannot get.
  bool Init(uint32_t* colour, int width, int height, int stride);
  // Whether the last Init (or re-pointing) succeeded.
  bool Usable() const { return usable; }

  // Colour zeroed, depth kFarDepth, boxes empty, depth scales 1. Lists stay.
  void Clear();

  // The emitters: thread index as ParallelPool::Run gave it (0 on the
  // calling thread), below ListSetCount().
  void EmitSpan(int x0, int x1, int y, uint32_t colour, int mode, float depth0, float depth1,
                int thread);
  void EmitTriangle(const FragVertex v[3], uint32_t colour, int mode, int thread);
  void EmitLine(FragVertex p0, FragVertex p1, uint32_t colour, int mode, int thread);
  void EmitFlatLine(FragFlatVertex p0, FragFlatVertex p1, uint32_t colour, int mode, int thread);
  // Size 1 or less: one pixel; above 1 a five-pixel plus.
  void EmitPoint(FragVertex p, int size, uint32_t colour, int mode, int thread);
  void EmitFlatPoint(FragFlatVertex p, int size, uint32_t colour, int mode, int thread);

  // Applies every span of one band.
  void RenderBand(int band);
  // Every band (on ThePool when there is one), then every list emptied.
  void RenderAll();
  // Sets every list's span count to 0 (pages are kept for later frames).
  void EmptyLists();

  // Composites the union of the touched boxes onto the device context with
  // per-pixel alpha (source over), then frees the colour target when it
  // came from GetViewFragRenderer. An empty union composites nothing.
  static void Present(FragRenderer* renderer, HDC dc);

  int ListSetCount() const { return listSets; }
  int BandCount() const { return bandCount; }
  int Width() const { return width; }
  int Height() const { return height; }
  int DepthStride() const { return depthStride; }
  size_t DepthCapacity() const { return depthCapacity; }
  const float* DepthBuffer() const { return depth; }
  uint32_t* ColourTarget() const { return colour; }
  float& DepthScale(int thread) { return depthScales[thread]; }
  const int32_t* Box(int thread) const { return boxes + 4 * thread; }
  const FragList& List(int thread, int band) const {
    return lists[static_cast<size_t>(thread) * bandCount + band];
  }
  // Pixel and depth of renderer row y (top row 0).
  uint32_t Pixel(int x, int y) const { return lastRow[-static_cast<ptrdiff_t>(y) * stride + x]; }
  float Depth(int x, int y) const { return depth[static_cast<size_t>(y) * depthStride + x]; }
  // Union of the touched boxes as (min x, min y, max x + 1, max y + 1);
  // false when nothing was emitted since Clear.
  bool TouchedRect(RECT* out) const;

  // Re-points the renderer at a new colour target of another size (as the
  // view renderer does each paint): the depth buffer is replaced only when
  // it is too small, so it never shrinks; list sets and lists stay.
  bool Retarget(uint32_t* colour, int width, int height);

 private:
  void AppendSpan(const FragSpan& s, int thread);
  void Refuse();
  bool SetSize(uint32_t* colour, int width, int height, int stride);
  friend FragRenderer* GetViewFragRendererSized(QilI* scene, int w, int h);
// The same for a client area of w x h pixels.
FragRenderer* GetViewFragRendererSized(QilI* scene, int w, int h);

  bool usable = false;
  bool viewTarget = false;  // the colour target is GetViewFragRenderer's, freed by Present
  int listSets = 0;
  uint32_t* colour = nullptr;
  int width = 0, height = 0;
  int stride = 0;
  uint32_t* lastRow = nullptr;
  float* depth = nullptr;
  int depthStride = 0;
  size_t depthCapacity = 0;
  float* depthScales = nullptr;
  int32_t* boxes = nullptr;
  int bandCount = 0;
  int bandMask = 0;
  FragList* lists = nullptr;
};

// Renders bands first .. first + count - 1.
class ParallelFragRenderTask : public ParallelTask {
 public:
  explicit ParallelFragRenderTask(FragRenderer* renderer) : renderer(renderer) {}
  void Run(int first, int count, int threadIndex) override;

  FragRenderer* renderer;
};

// The scene's cached renderer for view drawing, re-pointed at a fresh,
// uncleared colour buffer of the window's client size (freed by Present).
// Null when the window has no area or the renderer cannot be set up for
// this size: that frame draws nothing.
FragRenderer* GetViewFragRenderer(QilI* scene, HWND window);
// The same for a client area of w x h pixels.
FragRenderer* GetViewFragRendererSized(QilI* scene, int w, int h);

// The band loops: pixels of one span into a colour row (null for a depth-
// only target) and a depth row, both already offset to the span's first
// column. Pixel i gets depth + i * step. The SSE form equals the plain one
// bit for bit.
void FragApplySpanPlain(const FragSpan& s, uint32_t* colourRow, float* depthRow);
void FragApplySpanSSE(const FragSpan& s, uint32_t* colourRow, float* depthRow);
