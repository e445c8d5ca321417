#include "solver/autocoord_standin.h"

#include "phase/phase.h"
#include "platform/dialog.h"
#include "scene/fields.h"
#include "scene/qili.h"

namespace {

constexpr const char* kCaption = "Quillmere";

// Whether a tracker of the object, or of an object its hosts lead to it,
// has an axis lock as the phase sees it.
bool HasAxisLocks(Phase* p, int camera) {
  QilScene* s = p->scene;
  for (int o = 0, n = s->GetSafeCount(A_OBJ); o < n; ++o) {
    const ObjRef obj{o};
    if (PhaseHostCamera(p, &obj).row != camera) continue;
    for (int i = 0, m = s->GetSafeCount(A_OBJ, o, ObjF::Trackers); i < m; ++i) {
      const int t = s->GetInt(A_OBJ, o, ObjF::Trackers, i);
      if (t >= 0 && (p->GetAxisLocks(&t) & 7) != 0) return true;
    }
  }
  return false;
}

}  // namespace

int AssignAutomaticCoords(AutoCoordSys* acs, const ObjRef& camera, HWND owner,
                          int /*onlySelected*/) {
  Phase* p = acs->phase;
  if (!camera.Ok() || PhaseHostCamera(p, &camera).row != camera.row) {
    MessageBox(owner, "Only permitted for cameras", kCaption, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  acs->object = camera;
  if (HasAxisLocks(p, camera.row)) {
    MessageBox(owner,
               "Automatic coordinates are not available for trackers with coordinate constraints",
               kCaption, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  return 1;
}
