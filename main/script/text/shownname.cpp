#include "script/text/shownname.h"

#include <cstdio>

#include "script/text/utf8.h"

bool IsHiddenCodePoint(int cp) {
  static const struct {
    int first, last;
  } kHidden[] = {
      {0x0000, 0x001F}, {0x007F, 0x009F},  // C0 and C1 controls, DEL
      {0x00AD, 0x00AD},                    // soft hyphen
      {0x034F, 0x034F},                    // combining grapheme joiner
      {0x061C, 0x061C},                    // Arabic letter mark
      {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180F},
      {0x200B, 0x200F},  // zero-width space, joiners, LRM, RLM
      {0x2028, 0x202E},  // line and paragraph separators, embeddings, overrides
      {0x2060, 0x206F},  // word joiner, invisible operators, isolates
      {0x3164, 0x3164}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0},
      {0xFFF9, 0xFFFB}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},  // tags, variation selectors
  };
  for (const auto& r : kHidden)
    if (cp >= r.first && cp <= r.last) return true;
  return false;
}

std::string ShownName(const char* text) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p;) {
    int length = 1;
    const int cp = DecodeUtf8Char(p, &length);
    if (cp >= 0 && IsHiddenCodePoint(cp)) {
      char code[16];
      std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(cp));
      out += code;
    } else {
      out.append(p, static_cast<size_t>(length));
    }
    p += length;
  }
  return out;
}
