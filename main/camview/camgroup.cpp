// Pan to follow and the operations that act on every camera view at once.
#include "camview/camgroup.h"

#include <memory>

#include "camview/camview.h"
#include "camview/map3d.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"

namespace {

// Views showing the active object or whose object's stereo partner is it.
bool FollowsActive(CamView* view) {
  QilI* s = view->scene;
  if (view->objRow == s->activeObject.row) return true;
  const ObjRef partner = s->GetStereoPartnerObj(ObjRef{view->objRow});
  return partner.Ok() && partner.row == s->activeObject.row;
}

// The nearest valid position in the direction t was tracked from.
bool TrackedFromPos(QilI* s, int t, int f, double* u, double* v) {
  const int shot = s->GetInt(A_OBJ, s->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot);
  const int first = s->GetInt(A_SHOT, shot, ShotF::Start), last = s->GetInt(A_SHOT, shot, ShotF::Stop);
  if (s->IsBackward(t)) {
    for (int g = f + 1; g <= last; ++g)
      if (TrackerPos2D(s, t, g, u, v)) return true;
  } else {
    for (int g = f - 1; g >= first; --g)
      if (TrackerPos2D(s, t, g, u, v)) return true;
  }
  return false;
}

// Where the selected moving object, helper point or mesh lies in the view
// at the frame (its world position projected); false for any other
// selection and when the point does not project visibly.
bool SelectedItemInView(QilI* s, int f, Map3DCamView* map, double ndc[2]) {
  std::unique_ptr<Thing> item(GetSelectionThing(s));
  if (!item) return false;
  const int kind = item->GetKind();
  if (kind != KIND_OBJECT && kind != KIND_EXTRA && kind != KIND_MESH) return false;
  Transform world;
  item->GetWorldTransform(f, world);
  const double p[3] = {world.m[9], world.m[10], world.m[11]};
  return map->WorldToNormalized(p, ndc) != 0;
}

}  // namespace

void CamView::CenterOnSelection() {
  QilI* s = scene;
  if (!s->ui.panToFollow || !hwnd || !FollowsActive(this)) return;
  const int f = s->currentFrame;
  Map3DCamView map(this);
  ObjRef camera{objRow};
  map.Setup(nullptr, f, &camera);
  Tab<int> list;
  s->GetSelectedOfObject(objRow, &list);
  double su = 0, sv = 0;
  int n = 0;
  for (int k = 0; k < list.Count(); ++k) {
    const int t = list[k];
    double u, v;
    bool got = false;
    if (s->ui.panToFollow == 2) {
      Vector w;
      double p[3], q[2] = {0, 0};
      if (s->GetWorldPos3D(t, f, &w)) {
        p[0] = w.x, p[1] = w.y, p[2] = w.z;
        got = map.WorldToNormalized(p, q) != 0;
      } else if (s->GetInt(A_TRACKER, t, TrkF::IsSeed) && s->GetWorldLockPos(t, f, p)) {
        got = map.WorldToNormalized(p, q) != 0;
      }
      u = q[0];
      v = q[1];
    } else if (s->IsDone(t)) {
      got = TrackerPos2D(s, t, f, &u, &v) || s->ProjectSolved(t, f, &u, &v) != 0;
    } else {
      got = TrackerPos2D(s, t, f, &u, &v) || TrackedFromPos(s, t, f, &u, &v);
    }
    if (!got) continue;
    su += u;
    sv += v;
    ++n;
  }
  if (n == 0 && list.Count() == 0 && s->ui.panToFollow == 2) {
    double at[2];
    if (SelectedItemInView(s, f, &map, at)) PanToCentre(at);
    return;
  }
  if (n == 0) return;
  const double mean[2] = {su / n, sv / n};
  PanToCentre(mean);
}

CamView* GetActiveCamView(QilI* scene) {
  for (CamView* view : LiveCamViews())
    if (view->scene == scene && view->objRow == scene->activeObject.row) return view;
  return nullptr;
}

void CenterAllCamViews(QilI* scene) {
  for (CamView* view : LiveCamViews())
    if (view->scene == scene) view->CenterOnSelection();
}

CamView* GetCamViewOfWindow(HWND window) {
  if (!window) return nullptr;
  for (CamView* view : LiveCamViews())
    if (view->hwnd == window) return view;
  return nullptr;
}

void ZoomAllCamViews(QilI* scene, int mode) {
  for (CamView* view : LiveCamViews())
    if (view->scene == scene) view->ZoomPreset(mode);
}

void UpdateAllCamViewGeometry(QilI* scene) {
  for (CamView* view : LiveCamViews())
    if (view->scene == scene) view->UpdateImageGeometry(0, 0);
}
