/*
 * Adapts the tooltip translation table, the submenu title and the preference fonts to the
 * callbacks that the movable toolbars use for their texts and fonts.
 */
#include "ui/panels/oglmovabletexts.h"

#include "core/base/utils.h"
#include "panels/preffont.h"
#include "prefs/prefids.h"
#include "ui/panels/translate.h"

namespace {

int LookupXmlTip(const char* key, Str* text, Str* english) {
  return LookupTranslation(&TheXmlToolTips, key, text, english);
}

void MenuTitle(Str* title) { GetToolTipText(&TheToolbarsMenuTitle, title, nullptr); }

// The face preference "fontname" at "fontsize", or at the large UI size.
HFONT BarFont(int largeFont) {
  return PrefFont::Get(
      PrefFont{kPrefFontName, largeFont ? kPrefLargeFontSize : kPrefFontSize, 1, 1.0});
}

}  // namespace

NamedToolTip TheToolbarsMenuTitle("oglmovable.Toolbars", "Toolbars");
StringTable TheXmlToolTips("xmltools", StringTablePairs(kXmlToolTips));

// Only the functions are handed over: no text or font is looked up until one of them is called.
OGLToolbarServices ToolbarTextServices() {
  OGLToolbarServices s;
  s.lookupTip = LookupXmlTip;
  s.menuTitle = MenuTitle;
  s.barFont = BarFont;
  return s;
}
