#include "ui/tooltip_standin.h"

#include <cstdlib>

#include "platform/timer.h"

const char kTipAsk[] = "\x01";

TTipBase::~TTipBase() {
  if (tipOwner) KillTimer(tipOwner, kTipTimer);
}

COLORREF TTipBase::GetTipColor() { return 0x00C0FFFF; }
int TTipBase::GetTipDelay() { return 700; }

bool TTipBase::RelayToolTipMessage(TTipBase* obj, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                   LRESULT* result) {
  if (!obj) return false;
  switch (msg) {
    case WM_MOUSEMOVE: {
      POINT pt{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
      if (std::abs(pt.x - obj->tipPoint.x) + std::abs(pt.y - obj->tipPoint.y) > 4) {
        obj->tipShown = 0;
        obj->tipText.Empty();
      }
      obj->tipPoint = pt;
      obj->tipOwner = wnd;
      SetTimer(wnd, kTipTimer, obj->GetTipDelay(), nullptr);
      return false;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      obj->tipShown = 0;
      obj->tipText.Empty();
      return false;
    case WM_TIMER:
      if (wParam != kTipTimer) return false;
      KillTimer(wnd, kTipTimer);
      obj->tipText.Empty();
      obj->tipShown = obj->GetTipText(obj->tipPoint, &obj->tipText) ? 1 : 0;
      *result = 0;
      return true;
  }
  return false;
}

HWND CreateDialogToolTips(QilI*, const ToolTipRow*, HWND, int) { return nullptr; }

void GetToolTipText(int entry, Str* text, Str* extra) {
  const char* t = entry == kSharedTipRedo ? "Redo the last undone change" : "Undo the last change";
  if (text) text->Set(t);
  if (extra) extra->Set(t);
}

int GetShortcutText(int, int, Str*) { return 0; }
void SetMenuAccelerators(QilI*, HMENU, int, int, int) {}
