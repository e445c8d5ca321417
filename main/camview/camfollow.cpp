#include "camview/camfollow.h"

#include <algorithm>
#include <vector>

#include "camview/camview.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

std::vector<CamView*> ViewsOf(QilI* scene) {
  std::vector<CamView*> views;
  for (CamView* view : LiveCamViews())
    if (view->scene == scene) views.push_back(view);
  return views;
}

bool HasFocus(const CamView* view, HWND focus) {
  return focus && view->hwnd && (focus == view->hwnd || IsChild(view->hwnd, focus));
}

// The stereo partner of an object row, -1 without one (or without the row:
// a view may still name an object that has just gone).
int PartnerOf(QilI* scene, int row) {
  if (row < 0 || row >= scene->GetSafeCount(A_OBJ)) return -1;
  return scene->GetStereoPartnerObj(ObjRef{row}).row;
}

// The scenes whose active object changed while none of their camera views
// was open (a room without a camera pane): their next view made follows it.
std::vector<const QilI*>& Unfollowed() {
  static auto& scenes = *new std::vector<const QilI*>();
  return scenes;
}

}  // namespace

void CamViewsFollowActiveObject(QilI* scene) {
  int active = scene->activeObject.row;
  if (active < 0 || active >= scene->GetSafeCount(A_OBJ)) return;
  const std::vector<CamView*> views = ViewsOf(scene);
  if (views.empty()) {
    std::vector<const QilI*>& missed = Unfollowed();
    if (std::find(missed.begin(), missed.end(), scene) == missed.end()) missed.push_back(scene);
    return;
  }
  for (const CamView* view : views)
    if (view->objRow == active) return;
  const int shot = scene->GetInt(A_OBJ, active, ObjF::Shot);
  const HWND focus = GetFocus();
  CamView *first = nullptr, *focused = nullptr;
  for (CamView* view : views) {
    if (view->shotRow != shot) continue;
    if (!first) first = view;
    if (!focused && HasFocus(view, focus)) focused = view;
  }
  if (CamView* chosen = focused ? focused : first) {
    const int oldPartner = PartnerOf(scene, chosen->objRow);
    int newPartner = PartnerOf(scene, active);
    chosen->SetObject(&active);
    if (oldPartner < 0 || newPartner < 0) return;
    for (CamView* view : views)
      if (view->objRow == oldPartner) view->SetObject(&newPartner);
    return;
  }
  // No view shows the shot: a docked view turns to it before a floating one.
  for (CamView* view : views) {
    if (view->instance < kFirstFloatingCamView) return view->SetObject(&active);
  }
  if (!views.empty()) views.front()->SetObject(&active);
}

void CamViewMade(CamView* view) {
  std::vector<const QilI*>& missed = Unfollowed();
  auto at = std::find(missed.begin(), missed.end(), view->scene);
  if (at == missed.end()) return;
  missed.erase(at);
  CamViewsFollowActiveObject(view->scene);
}

void UpdateCamViewShots(QilI* scene) {
  for (CamView* view : ViewsOf(scene)) view->UpdateShotInfo();
}
