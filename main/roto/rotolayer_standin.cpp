// Stand-in: see rotolayer_standin.h.
#include "roto/rotolayer_standin.h"

#include <algorithm>
#include <utility>

#include "camview/camlayers_pvt.h"
#include "camview/camlayers_standin.h"
#include "roto/winding.h"
#include "scene/fields.h"
#include "scene/qili.h"

RotoLayer::RotoLayer(QilI* scene, int spline, int frame) {
  invert = FieldInt(scene, A_SPLINE, spline, SplF::Inverted) != 0;
  fullFrame = spline >= scene->GetSafeCount(A_SPLINEVTX) || scene->GetSafeCount(A_SPLINEVTX, spline) == 0;
  double u = 0, v = 0;
  for (int i = 2; SplineVertexUV(scene, spline, i, frame, &u, &v); ++i) {
    xy.push_back(u);
    xy.push_back(v);
    minU = std::min(minU, u);
    maxU = std::max(maxU, u);
    minV = std::min(minV, v);
    maxV = std::max(maxV, v);
  }
  if (!xy.empty()) {
    xy.push_back(xy[0]);
    xy.push_back(xy[1]);
  }
}

bool RotoLayer::Contains(double u, double v) const {
  if (fullFrame) return !invert;
  const int edges = static_cast<int>(xy.size() / 2) - 1;
  if (edges < 1 || u < minU || u > maxU || v < minV || v > maxV) return invert;
  return (PolygonWindingNumber(xy.data(), edges, u, v) != 0) != invert;
}

// The winding number left of a point is the sum of the directions of the
// edges crossing its row to its right; walking the crossings from the left
// it is minus the sum of those passed.
void RotoLayer::RowSpans(double v, std::vector<std::pair<double, double>>* out) const {
  out->clear();
  const int edges = static_cast<int>(xy.size() / 2) - 1;
  const bool bounded = !fullFrame && edges >= 1 && v >= minV && v <= maxV;
  if (!bounded) {
    if (fullFrame ? !invert : invert) out->emplace_back(-1e30, 1e30);
    return;
  }
  std::vector<std::pair<double, int>> crossings;
  for (int i = 0; i < edges; ++i) {
    const double x0 = xy[2 * i], y0 = xy[2 * i + 1], x1 = xy[2 * i + 2], y1 = xy[2 * i + 3];
    const int dir = (y0 <= v && v < y1) ? 1 : (y1 <= v && v < y0) ? -1 : 0;
    if (dir) crossings.emplace_back(x0 + (v - y0) * (x1 - x0) / (y1 - y0), dir);
  }
  std::sort(crossings.begin(), crossings.end());
  // Inside the bounds the answer is (winding != 0) != invert; outside it is
  // invert, and the winding there is 0 anyway.
  double from = -1e30;
  int passed = 0;
  bool inside = invert;  // left of every crossing the winding is 0
  for (const auto& c : crossings) {
    passed += c.second;
    const bool now = (passed != 0) != invert;
    if (now != inside) {
      if (inside) out->emplace_back(from, c.first);
      from = c.first;
      inside = now;
    }
  }
  if (inside) out->emplace_back(from, 1e30);
}
