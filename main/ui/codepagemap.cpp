#include "ui/codepagemap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/base/cp1252table.h"

namespace {

struct MapStore {
  std::deque<std::string> texts;  // stable addresses for the entries
  std::vector<Utf8TranslitEntry> entries;
};

MapStore& Global() {
  static MapStore store;
  return store;
}

bool HexPairs(const char* digits, std::string* out) {
  size_t n = std::strlen(digits);
  if (n % 2) return false;
  for (size_t i = 0; i < n; i += 2) {
    unsigned byte;
    char pair[3] = {digits[i], digits[i + 1], 0};
    if (std::sscanf(pair, "%2x", &byte) != 1) return false;
    if (byte) out->push_back(static_cast<char>(byte));
  }
  return true;
}

bool ByCodePoint(const Utf8TranslitEntry& a, const Utf8TranslitEntry& b) { return a.codePoint < b.codePoint; }

}  // namespace

bool LoadUnicodeMap(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  MapStore& store = Global();
  char line[256];
  bool first = true;
  while (std::fgets(line, sizeof line, f)) {
    size_t len = std::strlen(line);
    // A longer line is read on as further lines, as a 255-character reader does.
    while (len && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
    const char* p = line;
    if (first && std::strncmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    first = false;
    unsigned cp;
    char digits[256];
    if (std::sscanf(p, "%x%255s", &cp, digits) != 2) continue;
    std::string text;
    if (!HexPairs(digits, &text)) continue;
    store.texts.push_back(text);
    store.entries.push_back({static_cast<int>(cp), store.texts.back().c_str()});
  }
  std::fclose(f);
  std::stable_sort(store.entries.begin(), store.entries.end(), ByCodePoint);
  return true;
}

const Utf8TranslitEntry* UnicodeMap(int* count) {
  *count = static_cast<int>(Global().entries.size());
  return Global().entries.data();
}

void ClearUnicodeMap() {
  Global().entries.clear();
  Global().texts.clear();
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
