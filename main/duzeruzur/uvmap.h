// UV distortion maps: images whose red and green say, for every pixel of
// one image, where to fetch its colour in another. Red U runs 0..1 from the
// left edge to the right edge of the addressed image, green V 1..0 from its
// top edge to its bottom edge; invalid pixels carry the fill value (blue
// above 0, and alpha 0 where the map has alpha).
//
// Positions here are fractions of an image: x 0 at the left edge to 1 at
// the right, y 0 at the top (row 0) to 1 at the bottom. A map pixel (R, G)
// addresses the position (R, 1 - G).
#pragma once

#include "core/nonlin.h"

class ImgBuffer;

// The largest side InvertUVMap makes.
constexpr int kMaxUVMapSide = 65536;

// The addressed position interpolated at (x, y) from the four map pixels
// around it, invalid corners taking a valid neighbour's value; positions up
// to half a pixel beyond an edge read the edge. False farther out, with no
// valid corner, or for a map under 2 x 2.
bool SampleUVMap(ImgBuffer* map, double x, double y, double out[2]);

// The image's colour (and, with alpha non-null, its alpha byte) bilinear at
// (x, y) by the same rule; black with alpha 0 outside or for an image under
// 2 x 2. False outside.
bool SampleImageWithAlpha(ImgBuffer* image, double x, double y, float rgb[3], int* alpha);

// The map of width x height that leads back through `map`, solved pixel by
// pixel along a spiral from where the map's centre points; unsolved pixels
// stay white with alpha 0. Null when the map's centre cannot be sampled or
// solved, or for a size under 2 x 2 or over kMaxUVMapSide.
ImgBuffer* InvertUVMap(ImgBuffer* map, int width, int height);

// A new image of the map's size (and kind), each pixel the image's colour at
// the position the map gives; black with alpha 0 where the map is invalid.
ImgBuffer* ApplyUVMap(ImgBuffer* image, ImgBuffer* map);

// The map position (U, V) whose sample is the target position.
class MapInvertNonLin : public NonLin {
public:
  explicit MapInvertNonLin(ImgBuffer* map) : map(map) {}
  void Evaluate() override;
  double ParamLow(int) override { return -0.37; }
  double ParamHigh(int) override { return 1.37; }
  int DerivMode(int) override { return 2; }

  ImgBuffer* map;
  double target[2] = {0, 0};
};
