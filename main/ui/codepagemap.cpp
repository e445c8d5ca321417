#include "ui/codepagemap.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "core/base/cp1252table.h"
#include "core/base/fileutil.h"
#include "core/base/utils.h"

namespace {

struct MapStore {
  std::deque<std::string> texts;  // stable addresses for the entries
  std::vector<Utf8TranslitEntry> entries;
};

bool ByCodePoint(const Utf8TranslitEntry& a, const Utf8TranslitEntry& b) { return a.codePoint < b.codePoint; }

// The font character map seen as transliteration entries. The map only
// grows by loading and shrinks by clearing, so a count that differs from the
// view's says it is stale.
std::vector<Utf8TranslitEntry>& View() {
  static auto& view = *new std::vector<Utf8TranslitEntry>();
  if (view.size() != static_cast<size_t>(FontCharMap.Count())) {
    view.clear();
    for (const FontCharEntry& e : FontCharMap) view.push_back({e.code, e.text});
  }
  return view;
}

}  // namespace

bool LoadUnicodeMap(const char* path) {
  if (!FileExists(path)) return false;
  LoadFontCharMap(path);
  View().clear();  // the texts may have moved with the map's storage
  View();
  return true;
}

const Utf8TranslitEntry* UnicodeMap(int* count) {
  std::vector<Utf8TranslitEntry>& view = View();
  *count = static_cast<int>(view.size());
  return view.data();
}

void ClearUnicodeMap() {
  ClearFontCharMap();
  View();
}

const Utf8TranslitEntry* Builtin1252Map(int* count) {
  static MapStore builtin = [] {
    MapStore s;
    for (int b = 0x80; b <= 0xFF; ++b) {
      if (Cp1252Undefined(static_cast<unsigned char>(b))) continue;
      s.texts.push_back(std::string(1, static_cast<char>(b)));
      s.entries.push_back({static_cast<int>(Cp1252CodePoint(static_cast<unsigned char>(b))), s.texts.back().c_str()});
    }
    std::sort(s.entries.begin(), s.entries.end(), ByCodePoint);
    return s;
  }();
  *count = static_cast<int>(builtin.entries.size());
  return builtin.entries.data();
}
