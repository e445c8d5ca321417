#include "panels/prefbrush_standin.h"

#include <map>

#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/view.h"
#include "prefs/preftables.h"
#include "prefs/wfprefs.h"

namespace {
constexpr int kColorBackground = 88, kColorText = 89;

int FactoryColor(int colour) {
  for (const ColorTableRow& row : kColorTable)
    if (row.number == colour) return row.factory;
  return 0;
}

// The dialog colours, or their factory values while the preference colours
// are not there (not loaded yet, or gone): both reading as black would
// leave black text on black.
int UiColor(int colour) {
  bool missing = !TheWFPrefs || (PrefColor(kColorBackground) == 0 && PrefColor(kColorText) == 0);
  return missing ? FactoryColor(colour) : PrefColor(colour);
}
}  // namespace

// Made again when the colour changed; the old brush is kept alive because a
// caller may still hold it for the current paint.
HBRUSH GetPrefBrush(int colour) {
  struct Cached {
    int rgb = -1;
    HBRUSH brush = nullptr;
  };
  static std::map<int, Cached> cache;
  int rgb = UiColor(colour);
  Cached& c = cache[colour];
  if (!c.brush || c.rgb != rgb) {
    c.brush = CreateSolidBrush(static_cast<COLORREF>(rgb));
    c.rgb = rgb;
  }
  return c.brush;
}

bool HandlePrefColourMessage(HWND dlg, UINT msg, WPARAM wParam, INT_PTR* answer) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(dlg, &ps);
    EndPaint(dlg, &ps);
    *answer = 1;
    return true;
  }
  if (msg == WM_ERASEBKGND) {
    RECT client;
    GetClientRect(dlg, &client);
    FillRect(reinterpret_cast<HDC>(wParam), &client, GetPrefBrush(kColorBackground));
    *answer = 1;
    return true;
  }
  if (msg >= WM_CTLCOLOREDIT && msg <= WM_CTLCOLORSTATIC) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, static_cast<COLORREF>(UiColor(kColorText)));
    SetBkColor(dc, static_cast<COLORREF>(UiColor(kColorBackground)));
    *answer = reinterpret_cast<INT_PTR>(GetPrefBrush(kColorBackground));
    return true;
  }
  return false;
}
