#include "ui/panels/oglmovabletexts.h"

#include <vector>

#include "core/base/utils.h"
#include "panels/preffont.h"
#include "prefs/prefids.h"
#include "ui/panels/translate.h"

namespace {

// The registered pairs, key and English alternating, from the program's
// table (constant data, ready before any static initialiser runs).
const char* const* XmlToolPairs() {
  static const std::vector<const char*> pairs = [] {
    std::vector<const char*> v;
    for (const StrTablePair* p = kXmlToolTips; p->key; ++p) {
      v.push_back(p->key);
      v.push_back(p->value);
    }
    v.push_back(nullptr);
    return v;
  }();
  return pairs.data();
}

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
StringTable TheXmlToolTips("xmltools", XmlToolPairs());

OGLToolbarServices ToolbarTextServices() {
  OGLToolbarServices s;
  s.lookupTip = LookupXmlTip;
  s.menuTitle = MenuTitle;
  s.barFont = BarFont;
  return s;
}
