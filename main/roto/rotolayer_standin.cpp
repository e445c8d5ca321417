// Stand-in: see rotolayer_standin.h.
#include "roto/rotolayer_standin.h"

#include <algorithm>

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
