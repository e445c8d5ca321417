// Texture alpha painting: a mesh's brush strokes replayed onto a float
// texture (R, G, B, A per texel, rows first). A stroke of positive density
// pulls alpha towards 1, one of negative density scales it towards 0, with
// a soft-edged brush along its path; a closed stroke also fills its inside.
// The texture is cut into 16 x 16 tiles painted by the pool (MTGPaintTask).
#pragma once

#include <cstdint>
#include <vector>

#include "core/parallel.h"
#include "scene/types/datatypes.h"

// Path points of one stroke at most; a longer path (a huge stroke with a
// tiny brush) paints nothing rather than exhaust memory.
constexpr int64_t kMaxPaintPathPoints = 1 << 20;

class MTGPaintTask : public ParallelTask {
public:
  MTGPaintTask(float* texture, int width, int height);
  // Prepares one stroke from its header and the mesh's points (s, t pairs,
  // 0 .. 1 across the texture); false when it paints nothing: an unknown
  // key type, a brush below 1e-3 texel, a non-finite setting, no points in
  // the list or a path past kMaxPaintPathPoints.
  bool SetupSpots(const StrokeHeader& stroke, const double* points, int pointCount);
  // Marks the tiles the brush reaches (and, for a closed path, every tile
  // of its bounding rectangle); the tile list.
  void SetupBlocks();
  void PaintBlock(int tile);
  void Run(int first, int count, int threadIndex) override;

  // The stroke's path in texels, for the tests.
  std::vector<double> path;  // x, y pairs
  std::vector<int> tiles;    // tiles to paint

private:
  struct Tile {
    int first, last, fill;
  };
  void Segments();
  float* texture;
  int W, H, tilesX, tilesY;
  double density = 0, sharpness = 0, radius = 0, invRadius = 0, invSoft = 0;
  int radiusCeil = 0;
  std::vector<double> dir, len;  // per segment: unit direction (x, y), length
  std::vector<Tile> tileRec;
};

// Applies the strokes (all, or only the last with onlyLast) to the W x H
// texture; strokes without points, or none at all, change nothing.
void PaintStrokes(const StrokeHeader* strokes, int strokeCount, const double* points, int pointCount,
                  float* texture, int W, int H, int onlyLast, ParallelPool* pool);
