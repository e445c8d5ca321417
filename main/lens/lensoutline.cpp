/*
 * Turns the last roto spline of a shot into a closed polygon and answers questions about it.
 * ReadShotOutline samples the spline through the installed outline hook and hands the points to
 * the constructor, which closes them and sums the side lengths. Contains and PointAt rely on that
 * closing point, and PointAt also on the running sums in cumulative.
 */
#include "lens/lensoutline.h"

#include <cmath>
#include <utility>

#include "roto/access/rotohooks.h"
#include "core/winding.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

LensOutline::LensOutline(std::vector<double> pts) : xy(std::move(pts)) {
  if (xy.size() < 2) {
    xy.clear();
    return;
  }
  xy.push_back(xy[0]);
  xy.push_back(xy[1]);
  // One entry for each point of xy, the closing one included: a unit square gives 0, 1, 2, 3, 4.
  cumulative.push_back(0.0);
  for (size_t i = 2; i < xy.size(); i += 2) {
    length += std::hypot(xy[i] - xy[i - 2], xy[i + 1] - xy[i - 1]);
    cumulative.push_back(length);
  }
}

bool LensOutline::Contains(double x, double y) const {
  const int n = static_cast<int>(xy.size() / 2) - 1;
  return n >= 1 && PolygonWindingNumber(xy.data(), n, x, y) != 0;
}

void LensOutline::PointAt(double s, double* x, double* y) const {
  if (xy.empty()) return void(*x = *y = 0.0);
  if (length > 0.0) s = std::fmod(s, length);
  // fmod keeps the sign of s: on a length of 4, -0.5 becomes 3.5.
  if (s < 0.0) s += length;
  size_t k = 1;
  while (k + 1 < cumulative.size() && cumulative[k] < s) ++k;
  if (k >= cumulative.size()) return void((*x = xy[0], *y = xy[1]));
  const double seg = cumulative[k] - cumulative[k - 1];
  // Repeated points make a side of length 0, where t = 0 avoids the division.
  const double t = seg > 0.0 ? (s - cumulative[k - 1]) / seg : 0.0;
  *x = xy[2 * k - 2] + t * (xy[2 * k] - xy[2 * k - 2]);
  *y = xy[2 * k - 1] + t * (xy[2 * k + 1] - xy[2 * k - 1]);
}

LensOutline* ReadShotOutline(QilI* s, int shot, int frame) {
  if (!s || shot < 0 || shot >= s->GetSafeCount(A_SHOT)) return nullptr;
  const int n = s->GetSafeCount(A_SHOT, shot, ShotF::Splines);
  if (n <= 0) return nullptr;
  const int sp = s->GetInt(A_SHOT, shot, ShotF::Splines, n - 1);
  if (sp < 0 || sp >= s->GetSafeCount(A_SPLINE)) return nullptr;
  const RotoHooks& hooks = GetRotoHooks();
  if (!hooks.outline) return nullptr;
  std::vector<double> uv, params;
  hooks.outline(s, sp, frame, 0.001, &uv, &params);
  // The samples close on the first point; the outline closes itself.
  if (uv.size() >= 4 && uv[0] == uv[uv.size() - 2] && uv[1] == uv.back()) uv.resize(uv.size() - 2);
  if (uv.empty()) return nullptr;
  // The caller owns the result.
  return new LensOutline(std::move(uv));
}
