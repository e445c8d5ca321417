// The panels' shared icon sheet: one strip of 16-pixel cells, made on first
// use, from which the panels' icon buttons take their pictures by cell.
#pragma once

#include "core/base/win32.h"

#include "ui/panels/butt.h"

// Cells drawn so far: 8 create, 13 delete, 14 up, 15 down, 17 a circle,
// 32 plus, 33 minus; the rest are clear.
enum PanelIcon {
  kIconCreate = 8,
  kIconDelete = 13,
  kIconUp = 14,
  kIconDown = 15,
  kIconCircle = 17,
  kIconPlus = 32,
  kIconMinus = 33,
};

// The sheet in its normal and disabled looks; both strips are the sheet's.
ButtImageSet PanelIconSheet();

// Button `id` of the window shows that cell of the sheet in place of its
// caption, which stays its accessible name.
void GivePanelIcon(HWND window, int id, int cell);
