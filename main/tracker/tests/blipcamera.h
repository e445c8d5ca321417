// The blip assignment of tests that run without the roto masks: every blip
// of the frames belongs to the shot's camera.
#pragma once

#include <cstring>

#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "tracker/blipaxs.h"

inline void AssignBlipsToCamera(QilI* scene, int shot, int first, int last) {
  const int16_t cam = static_cast<int16_t>(scene->GetShotCamera(shot));
  for (int f = first; f <= last; ++f) {
    const int n = BlipCount(scene, shot, f);
    if (n == 0) continue;
    ListHdr* list = ListHdr::Create(n);
    for (int i = 0; i < n; ++i) {
      Blip b = ReadBlip(scene, shot, f, i);
      b.obj = cam;
      std::memcpy(list->Elem(i), &b, sizeof b);
    }
    scene->PutNode(list, A_BLIP, shot, f);
  }
}
