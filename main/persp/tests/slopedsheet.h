// A dense sheet z = 2x of side x side vertices 0.05 apart from (-2, -2),
// several to a pixel in places of the test views, its depth changing by far
// more than the depth tolerance within a pixel: a mesh that an exact depth
// test would hide from itself.
#pragma once

#include <vector>

#include "scene/types/datatypes.h"

inline void SlopedSheet(int side, std::vector<Vector>* points, std::vector<Face>* faces) {
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const double x = -2 + 0.05 * i, y = -2 + 0.05 * j;
      points->push_back(Vector{x, y, 2 * x});
    }
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) {
      const int a = j * side + i;
      faces->push_back(Face{7, {a, a + 1, a + side + 1}});
      faces->push_back(Face{7, {a, a + side + 1, a + side}});
    }
}
