// The owner-and-depth buffer of GeoH coverage: the shown meshes of a frame,
// rasterised on the processor at a reduced size. Faces become horizontal
// spans appended to per-thread bins by row class (row & (J - 1)); each row
// class is then resolved on its own with a depth test, so no two workers
// write the same pixel and no locks are taken.
#pragma once

#include <cstdint>

#include "core/parallel.h"

class QilI;
struct JeoCoverage;

// {-1, -1, 1e20} where nothing was drawn or a matte removed the surface.
struct JeoFragPixel {
  int32_t owner;
  int32_t face;
  float depth;
};

struct JeoSpan {
  float depth;  // at the first pixel
  float step;   // per pixel
  int32_t owner;
  int32_t face;
  int16_t first;
  int16_t row;
  int16_t count;
};

constexpr int kJeoSpanChunk = 16384;

// Spans in chunks of kJeoSpanChunk, kept when the count is reset.
struct JeoSpanBin {
  JeoSpan** chunks = nullptr;
  int32_t chunkCount = 0;
  int32_t chunkCapacity = 0;
  int32_t spanCount = 0;

  JeoSpan& At(int k);
  JeoSpan* Append();
};

struct JeoFragBuffer {
  int32_t threads = 1;  // M: the pool's thread count, at least 1
  int32_t width = 0, height = 0;
  JeoFragPixel* pixels = nullptr;  // width x height, row 0 at the top
  int32_t* bounds = nullptr;       // per thread: min x, min y, max x, max y
  int32_t binsPerThread = 16;      // J: 16, doubled while below 2 M
  int32_t binMask = 15;
  JeoSpanBin* bins = nullptr;      // bin t * J + c: thread t, row class c

  // Sizes the buffer (pixels and bounds at their initial values, bins empty
  // but keeping their chunks when the thread count is unchanged).
  void Init(int threads, int width, int height);
  // Scan-converts a triangle of projected vertices (x, y, depth).
  void AddTriangle(const float* a, const float* b, const float* c, int owner, int face, int thread);
  // One span on row rint(start[1]) from x start[0] to endX (both ends
  // inclusive, clipped to the buffer), depth from start[2] to endDepth.
  void AddSpan(const float* start, float endX, float endDepth, int owner, int face, int thread);
  // Writes the spans of one row class into the pixels, thread by thread in
  // insertion order; a nearer fragment wins, the first of equal ones stays.
  void ResolveRowClass(int rowClass);
  // Span counts back to 0 (chunks kept).
  void ResetSpans();
  void Free();
};

// Resolves row classes [first, first + count) of a buffer whose spans are
// all added.
class ParallelJeoFragRenderTask : public ParallelTask {
 public:
  explicit ParallelJeoFragRenderTask(JeoFragBuffer* frags) : frags(frags) {}
  void Run(int first, int count, int threadIndex) override {
    for (int c = first; c < first + count; ++c) frags->ResolveRowClass(c);
  }

  JeoFragBuffer* frags;
};
