/*
 * Maps the scene's single selection to a light row and ray and back, and uses it to route tracker
 * clicks into the selected ray, one end per click.
 */
#include "scene/lightplace.h"

#include <memory>

#include "scene/types/fields.h"
#include "scene/lights.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"

int SelectedLight(QilI* s, int* ray) {
  *ray = -1;
  std::unique_ptr<Thing> item(GetSelectionThing(s));
  if (!item || item->GetKind() != KIND_LIGHT) return -1;
  const int light = item->GetIndex();
  if (light < 0 || light >= s->GetSafeCount(A_LIGHT)) return -1;
  const int r = item->GetPart();
  if (r >= 0 && r < LightRayCount(s, light)) *ray = r;
  return light;
}

void SelectLight(QilI* s, int light, int ray) {
  if (light < 0) return SelectThing(s, nullptr);
  // Row and ray share one integer, the ray in the low 16 bits, so a ray of -1 is stored as 0xFFFF.
  LightThing item(s, light << 16 | (ray & 0xFFFF));
  SelectThing(s, &item);
}

void PlaceLightRayPoint(QilI* s, int tracker) {
  int& mode = s->camDrag.lightRayMode;
  int ray = -1;
  const int light = SelectedLight(s, &ray);
  if (light < 0 || ray < 0 || mode == 0) return;
  // Both ends are read first because SetLightRay writes the whole ray.
  int source = LightRaySource(s, light, ray), target = LightRayTarget(s, light, ray);
  (mode == 1 ? source : target) = tracker;
  SetLightRay(s, light, ray, source, target, LightRayDistance(s, light, ray));
  mode = mode == 1 ? 2 : 0;
}
