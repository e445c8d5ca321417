#include "panels/winding_standin.h"

int PolygonWindingNumber(const POINT* p, int n, double x, double y) {
  int wn = 0;
  for (int i = 0; i < n; ++i) {
    const POINT& a = p[i];
    const POINT& b = p[(i + 1) % n];
    // Which side of the edge a-b the point lies on.
    const double side = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
    if (a.y <= y) {
      if (b.y > y && side > 0) ++wn;
    } else if (b.y <= y && side < 0) {
      --wn;
    }
  }
  return wn;
}
