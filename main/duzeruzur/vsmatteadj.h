// Matte pull-in and push-out of a rendered re-projection frame: the alpha
// matte is blended in over pullIn pixels from its edge and extended outwards
// by pushOut pixels, the extension taking the colour of the nearest edge
// pixel. One pass over the image in 32 x 32 tiles on the pool; every read
// comes from a copy taken first, so the result does not depend on the order
// in which tiles run.
#pragma once

#include <cstdint>

#include "core/parallel.h"
#include "core/base/tab.h"
#include "duzeruzur/vedgecache.h"

class ImgBuffer;

struct MatteAdjuster {
  ImgBuffer* copy = nullptr;    // the output as it was, owning its pixels
  ImgBuffer* output = nullptr;  // written in place
  int width = 0, height = 0;
  double pullIn = 0, pushOut = 0;
  double scale = 0;  // 1 / (pullIn + pushOut)
  EdgeCache edges;   // the edge pixels whose alpha is not 0
  int tilesAcross = 0, tilesDown = 0, tileCount = 0;

  // edgePixels: row in the high 32 bits, column in the low 32 bits; pixels
  // outside the image are left out.
  static void Init(MatteAdjuster* a, ImgBuffer* copy, ImgBuffer* output, const Tab<int64_t>& edgePixels,
                   double pullIn, double pushOut);
  static void RunTiles(MatteAdjuster* a);
  static void AdjustPixel(MatteAdjuster* a, int x, int y);
  static void Free(MatteAdjuster* a);
};

class VSMatteAdjTiles : public ParallelTask {
public:
  explicit VSMatteAdjTiles(MatteAdjuster* a) : adjuster(a) {}
  void Run(int first, int count, int threadIndex) override;

private:
  MatteAdjuster* adjuster;
};

// Adjusts the alpha (and, outside the matte, the colour) of `output`, which
// must have an alpha plane, in place. Nothing happens when pullIn +
// pushOut is not above 0 or there are no edge pixels.
void AdjustMatte(ImgBuffer* output, const Tab<int64_t>& edgePixels, double pullIn, double pushOut);
