// The "GeoH Soften" command: see the header.
#include "geoh/jeosoften.h"

#include <memory>

#include "persp/perspect.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/viewstate.h"

void SoftenSelectedGeoH(Perspect* view) {
  QilI* s = view->scene;
  std::unique_ptr<Thing> item(GetSelectionThing(s));
  if (!item || (item->GetKind() != KIND_OBJECT && item->GetKind() != KIND_CAMERA)) return;
  const ObjRef o = item->GetObject();
  if (o.row < 0 || o.row >= s->GetSafeCount(A_OBJ)) return;
  // A camera is its own host; only moving objects carry GeoH painting.
  if (s->GetSafeType(A_OBJ, o.row, ObjF::Host) == DT_INT && s->GetInt(A_OBJ, o.row, ObjF::Host) == o.row) return;
  s->SoftenGeoHWeights(o, TheToolSettings.softenRange);
}
