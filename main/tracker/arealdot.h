// Areal motion maps: a coarse grid of image motion between two frames,
// each cell holding the displacement (normalised units) that content near
// its centre undergoes from frame A to frame B. The blip search stores one
// per frame (from the previous non-skip frame, shot field 36) and, for a
// stereo pair, one from the left eye to the right (the left eye's field
// 73); the linker adds a blip's cell displacement to its position.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/types/datatypes.h"
#include "tracker/blipfilt.h"

class QilI;

constexpr int kArealMax = 192;  // cells of a map

// The named view of the 1572-byte scene record ArealMap.
struct ArealGrid {
  int32_t refFrame;  // frame A; -1 in the default map
  int32_t cols, rows;
  float u0, v0;      // centre of the first cell
  float cellW, cellH;
  float invW, invH;
  float d[kArealMax][2];  // (du, dv) in row order; cols x rows used
};
static_assert(sizeof(ArealGrid) == sizeof(ArealMap));

// Reference frame -1, 10 x 5 cells, everything else 0.
ArealGrid DefaultArealGrid();
ArealMap ToArealMap(const ArealGrid& grid);
ArealGrid FromArealMap(const ArealMap& map);

// An 8-bit RGB picture: 3 bytes a pixel, rows `stride` bytes apart.
struct Rgb8 {
  int w = 0, h = 0, stride = 0;
  std::vector<uint8_t> px;
  void Resize(int width, int height, int rowMultiple);
  uint8_t* Row(int y) { return px.data() + static_cast<size_t>(y) * stride; }
  const uint8_t* Row(int y) const { return px.data() + static_cast<size_t>(y) * stride; }
};

// One per pool thread for one search: the two frames and the pyramid
// levels of block and window, reused from cell to cell.
struct ArealWorkspace {
  Rgb8 frameA, frameB;
  std::vector<Rgb8> blockLevels, windowLevels;
};

// The value under `key` of the motion configuration of the shot's camera
// (0 when missing).
double CameraConfigNumber(QilI* scene, int shot, const char* key);

// Sums of absolute differences of the block at every offset (dx, dy) with
// dx in [x0, x0 + nx), dy in [y0, y0 + ny) of the window; the first minimum
// in row order. 0: no offset to try; 1: the best lies strictly inside the
// tried range; 2: on its border. The sums run on gBlipKernel's kind.
int MatchRgbBlock(const Rgb8& block, const Rgb8& window, int x0, int y0, int nx, int ny, int* bestX, int* bestY);
// The same on the sums of the given kind (the vector kind where the
// processor has it, else plain); every kind gives the same answer.
int MatchRgbBlock(BlipKernelKind kind, const Rgb8& block, const Rgb8& window, int x0, int y0, int nx, int ny,
                  int* bestX, int* bestY);

// Mode 2's pyramid for a W x H frame of `aspect`: P levels, blocks of
// bw x bh pixels (bh a multiple of 2^(P - 1)).
struct ArealPyramidShape {
  int levels, bw, bh;
};
ArealPyramidShape PyramidShapeFor(int W, int H, double aspect);

// The block search of one cell centred on (xc, yc) from ws->frameA to
// ws->frameB: mode 2 (pyramid) or 3 (one level, block xfer x yfer of the
// frame), extents ex, ey. The displacement in pixels; false when the block
// or window does not fit or no offset was tried.
bool EstimateCellMotion(ArealWorkspace* ws, int mode, double xc, double yc, double ex, double ey, double aspect,
                        double xfer, double yfer, double* dx, double* dy);

// The map from frame A of shot A to frame B of shot B: written to `out`
// when given, else stored as element frameB of shot B's field 36. True
// when every cell got an estimate. Modes other than 2 and 3 and negative
// frames give the default map (stored only where a map is kept); a mode 3
// grid over 192 cells gives the default map and one log line.
bool ComputeArealMap(QilI* scene, int shotB, int frameB, int shotA, int frameA, ArealMap* out, ArealWorkspace* ws);
