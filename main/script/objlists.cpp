// "new" on the camera list and on a shot's object list: a new camera with
// its own shot, or a moving object on the shot's camera.
#include "prep/configtab.h"
#include "scene/fields.h"
#include "scene/qili.h"
#include "script/objthing_pvt.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"

using namespace objthing;

TmsRef* QilCamListThing::OperatorNew() {
  if (OnOtherThread()) return OnSceneThread([&] { return OperatorNew(); });
  QilI* scene = interp ? interp->scene : nullptr;
  if (!scene) return TmsRef::OperatorNew();
  return new QilObjThing(interp, line, scene->NewCamera().row);
}

// The object's host is the shot's camera, -1 for a shot without one; its
// tracking limits come from its configuration.
TmsRef* QilShotObjListThing::OperatorNew() {
  if (OnOtherThread()) return OnSceneThread([&] { return OperatorNew(); });
  QilI* scene = interp ? interp->scene : nullptr;
  if (!scene || owner < 0 || owner >= scene->GetSafeCount(A_SHOT)) return TmsRef::OperatorNew();
  const int row = scene->NewObject(1).row;
  scene->SetInt(owner, A_OBJ, row, ObjF::Shot);
  int camera = -1;
  for (int r = 0; r < scene->GetSafeCount(A_OBJ) && camera < 0; ++r)
    if (IntOr(scene, -1, A_OBJ, r, ObjF::Shot) == owner && IsCameraRow(scene, r)) camera = r;
  scene->SetInt(camera, A_OBJ, row, ObjF::Host);
  ApplyAutoTrackPreset(scene, row);
  return new QilObjThing(interp, line, row);
}
