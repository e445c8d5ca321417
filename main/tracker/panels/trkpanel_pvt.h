// Shared by the tracker panel's procedure and its refresh.
#pragma once

#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

// Whether the weight channel has a key exactly at the frame.
inline bool WeightKeyAt(QilI* s, int t, int f) {
  if (s->GetSafeType(A_TRACKER, t, TrkF::Weight) != DT_LIS) return false;
  GenKeyChan c;
  c.Attach(s, 1, A_TRACKER, t, TrkF::Weight);
  return c.FindKey(f) >= 0;
}

#include "platform/macwindow.h"
#include "platform/window.h"
#include "ui/panels/butt.h"
#include "ui/panels/tooltip.h"

// The button record of a panel control (also once its tooltip has wrapped
// its window procedure).
inline Butt* PanelButt(HWND c) { return ButtOf(c); }
