/*
 * Moves one cursor forward through the text, handing it by reference to the helpers. Each round
 * takes a type word, a name word and then a value read according to the type; the loop ends when
 * either word comes out empty, as at the end of the text. SkipLine stops on the line break itself,
 * which the next Word skips as a blank.
 */
#include "legacy/stickytext.h"

#include <cctype>
#include <cstdlib>

#include "core/base/localefree.h"

namespace {

constexpr size_t kTypeMax = 12, kNameMax = 8100, kTextMax = 8191;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

void SkipBlanks(const char*& p) {
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
}

void SkipLine(const char*& p) {
  while (*p && *p != '\r' && *p != '\n') ++p;
}

// A word of at most `max` bytes (the rest of a longer word is skipped).
std::string Word(const char*& p, size_t max) {
  SkipBlanks(p);
  std::string w;
  for (; *p && !std::isspace(static_cast<unsigned char>(*p)); ++p)
    if (w.size() < max) w.push_back(*p);
  return w;
}

}  // namespace

std::vector<StickyItem> ParseStickyText(const std::string& all) {
  std::vector<StickyItem> items;
  const char* p = all.c_str();
  for (;;) {
    const std::string type = Word(p, kTypeMax);
    if (type.empty()) break;
    StickyItem item;
    item.name = Word(p, kNameMax);
    if (item.name.empty()) break;
    if (type == "s") {
      while (*p == ' ' || *p == '\t') ++p;
      // The second digit is looked at only when the first one is valid, so the terminator is never
      // passed. "616200" gives "ab": 0x61, 0x62, and a zero that is dropped.
      for (; HexValue(p[0]) >= 0 && HexValue(p[1]) >= 0; p += 2) {
        const char byte = static_cast<char>(HexValue(p[0]) * 16 + HexValue(p[1]));
        if (byte && item.text.size() < kTextMax) item.text.push_back(byte);
      }
      SkipLine(p);
      item.isText = true;
    } else if (type == "d") {
      SkipBlanks(p);
      // A value that does not read counts as 0; reading goes on from it.
      char* end = nullptr;
      item.number = CStrtod(p, &end);
      if (end == p) item.number = 0;
      p = end;
    } else {
      SkipLine(p);
      continue;
    }
    items.push_back(item);
  }
  return items;
}
