// Stand-ins for the image preprocessor and colour: see the header.
#include "prep/prep_standin.h"

#include "ui/ui_standin.h"

void RegisterPrepView() { RegisterStandInClass("PrepView"); }
void RegisterZazide() { RegisterStandInClass("Zazide"); }
void LoadColorMapConfig() {}
ColorLutManager::ColorLutManager() {}
void ColorLutManager::Scan() {}
ColorLutManager* TheColorLutManager = nullptr;

#include "platform/geometry.h"
#include "platform/window.h"

void RecordAnchors(HWND dialog, AnchorRow* rows, int count, SIZE* client) {
  RECT c;
  GetClientRect(dialog, &c);
  *client = SIZE{c.right - c.left, c.bottom - c.top};
  for (int i = 0; i < count; ++i) {
    HWND item = GetDlgItem(dialog, rows[i].id);
    RECT r{0, 0, 0, 0};
    if (item) {
      GetWindowRect(item, &r);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    }
    rows[i].rect = r;
  }
}

void ApplyAnchor(HWND dialog, const AnchorRow* rows, int count, SIZE recorded) {
  RECT c;
  GetClientRect(dialog, &c);
  const int dx = (c.right - c.left) - recorded.cx, dy = (c.bottom - c.top) - recorded.cy;
  for (int i = 0; i < count; ++i) {
    HWND item = GetDlgItem(dialog, rows[i].id);
    if (!item) continue;
    RECT r = rows[i].rect;
    const int f = rows[i].flags;
    if (f & 8) { r.left += dx; r.right += dx; }
    if (f & 4) { r.top += dy; r.bottom += dy; }
    if (f & 2) r.right += dx;
    if (f & 1) r.bottom += dy;
    MoveWindow(item, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
}
