#include "core/winding.h"

int PolygonWindingNumber(const double* xy, int n, double x, double y) {
  int wn = 0;
  for (int i = 0; i < n; ++i) {
    const double x0 = xy[2 * i], y0 = xy[2 * i + 1], x1 = xy[2 * i + 2], y1 = xy[2 * i + 3];
    // > 0: the point lies left of the edge from point i to point i + 1.
    const double side = (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
    if (y0 <= y && y < y1 && side > 0) ++wn;        // an upward edge
    else if (y1 <= y && y < y0 && side < 0) --wn;   // a downward edge
  }
  return wn;
}
