/*
 * Turns NUL-terminated single-byte text into UTF-8: bytes 0x80 to 0x9F go through a table, other
 * values are their own code points, and each is appended as one to three bytes.
 */
#include "core/cp1252.h"

#include <cstdint>
#include <cstring>

#include "core/str.h"

namespace {

// Code points of the bytes 0x80-0x9F; the five the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their own value.
const uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// Three bytes are the longest form needed, since the table's largest value is 0x2122; 0x20AC
// becomes E2 82 AC.
void AppendUtf8(Str& out, unsigned cp) {
  if (cp < 0x80) {
    out.AppendChar(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.AppendChar(static_cast<char>(0xC0 | (cp >> 6)));
    out.AppendChar(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.AppendChar(static_cast<char>(0xE0 | (cp >> 12)));
    out.AppendChar(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.AppendChar(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

// Null is taken as empty text. The result comes from strdup, so the caller releases it with free.
char* Cp1252ToUtf8(const char* text) {
  Str out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
    unsigned cp = *p;
    if (cp >= 0x80 && cp <= 0x9F) cp = kHighControls[cp - 0x80];
    AppendUtf8(out, cp);
  }
  return strdup(out.Text());
}
