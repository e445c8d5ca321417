// Stand-ins for the control panels and dialogs: see the header.
#include "panels/panels_standin.h"

#include "ui/ui_standin.h"

#include <map>

#include "platform/gdi.h"
#include "prefs/wfprefs.h"

void RegisterSpinner() { RegisterStandInClass("Spinner"); }
void RegisterSwatch() { RegisterStandInClass("Swatch"); }
void RegisterQuadView() { RegisterStandInClass("QuadView"); }
void RegisterSplashPopup() { RegisterStandInClass("SplashPopup"); }
void UpdateGLColorTable() {}
void ReleaseAllPrefBrushes() {}
void ReloadViewportLayouts(QilI*) {}
void AdjustDialogOnOpen(HWND, int) {}

// Made again when the colour changed; the old brush is kept alive because a
// caller may still hold it for the current paint.
HBRUSH GetPrefBrush(int colour) {
  struct Cached {
    int rgb = -1;
    HBRUSH brush = nullptr;
  };
  static std::map<int, Cached> cache;
  int rgb = PrefColor(colour);
  Cached& c = cache[colour];
  if (!c.brush || c.rgb != rgb) {
    c.brush = CreateSolidBrush(static_cast<COLORREF>(rgb));
    c.rgb = rgb;
  }
  return c.brush;
}
