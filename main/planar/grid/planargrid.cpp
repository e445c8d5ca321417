// The grid drawn inside a planar tracker, sized from its corners in pixels
// (a member of TrackerAccess, built with the shots' images for their size).
#include <algorithm>
#include <cmath>

#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

// Grid lines for an edge pair of mean length `len` pixels; the spacing and
// cap come from the preferences (the spacing at least one pixel).
int GridLines(double len, double spacing, int maxLines) {
  const double n = std::trunc(len / spacing);
  if (!(n >= 1)) return 0;  // also a non-finite length
  return static_cast<int>(std::min(n - 1, static_cast<double>(std::max(0, maxLines))));
}

}  // namespace

void TrackerAccess::UpdatePlanarGrid(int t, int f) {
  Scene* db = Db();
  if (db->GetSafeType(A_TRACKER, t, TrkF::Kind) != DT_INT ||
      db->GetInt(A_TRACKER, t, TrkF::Kind) != 4)
    return;
  QilI* q = Q();
  const int shot = db->GetInt(A_OBJ, db->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot);
  int w = 1920, h = 1080;
  if (q->GetShotImages(shot)) q->GetShotImageSize(shot, &w, &h);
  double uv[8];
  GetPlanarCorners(t, f, nullptr, nullptr, uv);
  double x[4], y[4];
  for (int c = 0; c < 4; ++c) {
    x[c] = std::nearbyint(0.5 * (uv[2 * c] + 1) * w - 0.5);
    y[c] = std::nearbyint(0.5 * (uv[2 * c + 1] + 1) * h - 0.5);
  }
  auto len = [&](int i, int j) { return std::hypot(x[i] - x[j], y[i] - y[j]); };
  const double left = len(0, 2), top = len(0, 1);
  double right = len(1, 3), bottom = len(2, 3);
  if (right == 0) right = left;
  if (bottom == 0) bottom = top;
  const double spacing = std::max(1, PrefInt(PrefId::PlnMinLineSpace));
  const int maxLines = PrefInt(PrefId::PlnMaxLines);
  db->SetInt(GridLines((top + bottom) * 0.5, spacing, maxLines), A_TRACKER, t, TrkF::PlanarGridX);
  db->SetInt(GridLines((left + right) * 0.5, spacing, maxLines), A_TRACKER, t, TrkF::PlanarGridY);
}
