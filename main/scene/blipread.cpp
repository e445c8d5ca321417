#include "scene/blipread.h"

#include "scene/types/fields.h"
#include "scene/scene.h"

bool BlipFrameHasList(Scene* db, int shot, int frame) {
  if (shot < 0 || frame < 0 || db->GetSafeType(A_BLIP, shot) != DT_NOD) return false;
  return frame < db->GetCount(A_BLIP, shot) && db->GetSafeType(A_BLIP, shot, frame) == DT_LIS;
}

int BlipCount(Scene* db, int shot, int frame) {
  return BlipFrameHasList(db, shot, frame) ? db->GetCount(A_BLIP, shot, frame) : 0;
}

Blip ReadBlip(Scene* db, int shot, int frame, int i) {
  Blip b = kDefaultBlip;
  if (i >= 0 && i < BlipCount(db, shot, frame)) db->Get(DT_BLIP, &b, sizeof b, A_BLIP, shot, frame, i);
  return b;
}
