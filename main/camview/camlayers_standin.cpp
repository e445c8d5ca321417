// Stand-in blip, note and lasso picks: see the header.
#include "camview/camlayers_standin.h"

#include "camview/camview.h"
#include "scene/fields.h"
#include "scene/qili.h"

int CamView::PickBlip(POINT, int, int) { return -1; }
int CamView::PickNote(POINT, int) { return -1; }

void LassoToRect(QilI* scene, Tab<Point>* pts, int rect) {
  if (rect < 0) rect = scene->ui.rectangularLasso;
  const int n = pts->Count();
  if (!rect || (n != 2 && n != 5)) return;
  const Point a = (*pts)[0], b = (*pts)[n - 1];
  pts->SetCount(0);
  pts->Add(Point{a.x, a.y});
  pts->Add(Point{a.x, b.y});
  pts->Add(Point{b.x, b.y});
  pts->Add(Point{b.x, a.y});
}

namespace {

// Even-odd crossing test against the closed polygon.
bool Inside(const Tab<Point>& poly, double x, double y) {
  bool in = false;
  for (int i = 0, j = poly.Count() - 1; i < poly.Count(); j = i++) {
    const Point& a = poly[i];
    const Point& b = poly[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

}  // namespace

void CamView::LassoTrackers(Map3DCamView*) {
  const Tab<Point>& poly = scene->camDrag.lassoPts;
  for (int k = 0, n = scene->GetCount(A_OBJ, objRow, ObjF::Trackers); k < n; ++k) {
    const int t = scene->GetInt(A_OBJ, objRow, ObjF::Trackers, k);
    double u, v;
    if (t >= 0 && TrackerPos2D(scene, t, scene->currentFrame, &u, &v) && Inside(poly, u, v))
      scene->SetSelected(t, 1);
  }
}
