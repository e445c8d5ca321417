// Stand-ins for the control panels and dialogs: see the header.
#include "panels/panels_standin.h"

#include "ui/ui_standin.h"

#include "panels/swatch_standin.h"
#include "platform/window.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "platform/gdi.h"
#include "core/str.h"
#include "prefs/wfprefs.h"
#include "ui/ctplang.h"

void RegisterSplashPopup() { RegisterStandInClass("SplashPopup"); }
// Of what every dialog does as it opens, so far only its translation.
void AdjustDialogOnOpen(HWND dialog, int templateId) { TranslateOpeningDialog(dialog, templateId); }


HFONT PrefFont::Get(const PrefFont& setting) {
  struct Cached {
    std::string face;
    int height = 0;
    HFONT font = nullptr;
  };
  static std::map<std::tuple<int, int, int, double>, Cached> cache;
  Str face;
  if (TheWFPrefs) TheWFPrefs->GetString(&face, setting.facePref);
  std::string faceName = face.IsEmpty() ? "Lucida Grande" : face.Text();
  int size = PrefInt(setting.sizePref);
  if (size == 0) size = setting.sizePref == 457 ? 26 : 14;
  int height = static_cast<int>(std::lround(size * setting.scale));
  Cached& c = cache[{setting.facePref, setting.sizePref, setting.style, setting.scale}];
  if (!c.font || c.face != faceName || c.height != height) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = (setting.style & 1) ? 700 : 400;
    lf.lfItalic = (setting.style & 2) ? 1 : 0;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", faceName.c_str());
    c.font = CreateFontIndirect(&lf);
    c.face = faceName;
    c.height = height;
  }
  return c.font;
}
