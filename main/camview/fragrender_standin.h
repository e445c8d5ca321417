// Stand-in for the software fragment renderer of the 3-D drawing support
// until it is built: a colour and depth target split into horizontal bands,
// with fragment lists per worker and band. Workers add primitives through
// their own worker index (so they never share a list); RenderBand then
// depth-tests one band's fragments into the target, workers in index order.
// No GPU buffer cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct FragPoint {
  int32_t x = 0, y = 0;  // target pixels
  float z = 0;           // depth: smaller is nearer
};

class FragRenderer {
 public:
  FragRenderer(int width, int height, int bands, int workers);

  // Corners, packed colour (0xAABBGGRR), mode (0 fill, 1 line; both write
  // colour and depth), worker index. A fragment's depth is scaled by the
  // worker's depth factor (1 normally).
  void AddTriangle(const FragPoint p[3], uint32_t colour, int mode, int worker);
  void AddLine(FragPoint a, FragPoint b, uint32_t colour, int mode, int worker);
  // A size above 1 draws a plus of five pixels.
  void AddPoint(FragPoint p, int size, uint32_t colour, int mode, int worker);
  // Depth test (less) of the band's fragments into the target.
  void RenderBand(int band);
  // Renders every band in turn (or on the pool) and empties the lists.
  void RenderAll();
  void ClearFragments();
  // Target cleared to colour 0 and depth +infinity.
  void ClearTarget();

  uint32_t Pixel(int x, int y) const { return colour[static_cast<size_t>(y) * width + x]; }
  float Depth(int x, int y) const { return depth[static_cast<size_t>(y) * width + x]; }

  int width, height, bands, workers;
  std::vector<uint32_t> colour;
  std::vector<float> depth;
  std::vector<float> depthFactor;  // per worker
  int linesAdded = 0;              // lines added since the last ClearTarget (single worker)

 private:
  struct Frag {
    int32_t x, y;
    float z;
    uint32_t colour;
  };
  void Emit(int x, int y, float z, uint32_t c, int worker);
  int BandOf(int y) const { return static_cast<int>(static_cast<int64_t>(y) * bands / height); }
  std::vector<std::vector<Frag>> lists;  // worker * bands + band
};
