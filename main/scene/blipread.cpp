/*
 * Looks blips up by shot and frame after testing the types along the path, so a gap reads as
 * nothing. BlipCount turns a failed test into 0, and the other readers build on that count.
 * ReadFrameBlips copies the array in one go when FrameBlipArray accepts it, otherwise element by
 * element.
 */
#include "scene/blipread.h"

#include "scene/nodetab.h"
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

void ReadFrameBlips(Scene* db, int shot, int frame, std::vector<Blip>* out) {
  int n = 0;
  if (const Blip* blips = FrameBlipArray(db, shot, frame, &n)) {
    out->assign(blips, blips + n);
    return;
  }
  // No blips, or not a list of blips: the element reads report it as they
  // always did.
  n = BlipCount(db, shot, frame);
  out->resize(n);
  for (int i = 0; i < n; ++i) (*out)[i] = ReadBlip(db, shot, frame, i);
}

Blip* FrameBlipArray(Scene* db, int shot, int frame, int* count) {
  *count = 0;
  const int n = BlipCount(db, shot, frame);
  if (n == 0) return nullptr;
  auto* list = static_cast<ListHdr*>(db->GetNode(A_BLIP, shot, frame));
  // The type and record size must both match before the cast, because callers step through the
  // memory in strides of sizeof(Blip).
  if (list->Elem_Type() != DT_BLIP || list->Elem_Len() != static_cast<int>(sizeof(Blip))) return nullptr;
  *count = n;
  return reinterpret_cast<Blip*>(list->Elem(0));
}
