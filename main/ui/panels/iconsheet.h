// The panels' shared icon sheet: one strip of 16-pixel cells, made on first
// use, from which the panels' icon buttons take their pictures by cell.
#pragma once

#include "core/base/win32.h"

#include "ui/panels/butt.h"

// The cells drawn; the rest are clear.
enum PanelIcon {
  kIconBackwards = 0,
  kIconForwards = 1,
  kIconSave = 2,
  kIconUndo = 3,
  kIconRedo = 4,
  kIconCreate = 8,
  kIconDelete = 13,
  kIconUp = 14,
  kIconDown = 15,
  kIconBox = 16,
  kIconCircle = 17,
  kIconLocked = 18,
  kIconUnlocked = 19,
  kIconOn = 20,
  kIconOff = 21,
  kIconRgb = 27,
  kIconRed = 28,
  kIconGreen = 29,
  kIconBlue = 30,
  kIconLuma = 31,
  kIconPlus = 32,
  kIconMinus = 33,
  kIconOneChannel = 34,
  kIconAllChannels = 35,
  kIconMaskOff = 37,
  kIconMaskOn = 38,
  kIconMore = 39,
  kIconMaskRgb = 40,
  kIconAlpha = 41,
  // Tracker kinds: pattern match, dark and bright spots, symmetric, planar
  // and neural; then finalizing (filtering and filling gaps).
  kIconMatch = 42,
  kIconDarkSpot = 43,
  kIconBrightSpot = 44,
  kIconSymmetric = 45,
  kIconPlanar = 46,
  kIconNeural = 47,
  kIconFinalize = 48,
  // The tracker panel's rows: a key now, keys animated by hand, a tracker
  // hanging on the image's edge, the offset edited, the offset channel, a
  // clone as a new offset tracker, a key put at its exact 3-D place, and a
  // zero-weighted tracker.
  kIconKeyNow = 49,
  kIconByHand = 50,
  kIconCliff = 51,
  kIconEditOffset = 52,
  kIconOffset = 53,
  kIconNewOffset = 54,
  kIconExact = 55,
  kIconZwt = 56,
};

// The sheet in its normal and disabled looks; both strips are the sheet's.
ButtImageSet PanelIconSheet();

// Button `id` of the window shows that cell of the sheet in place of its
// caption, which stays its accessible name.
void GivePanelIcon(HWND window, int id, int cell);
