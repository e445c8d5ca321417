/*
 * Maps each byte to its code point, then appends that as one to three UTF-8 bytes.
 */
#include "core/base/cp1252.h"

#include <cstdint>
#include <cstring>

#include "core/base/cp1252table.h"
#include "core/base/str.h"

namespace {


// Three bytes suffice, as the table's code points stay below 0x10000: byte 0x80 gives 0x20AC,
// written E2 82 AC.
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

char* Cp1252ToUtf8(const char* text) {
  Str out;
  // A null text is read as an empty one.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
    unsigned cp = *p;
    cp = Cp1252CodePoint(static_cast<unsigned char>(cp));
    AppendUtf8(out, cp);
  }
  return strdup(out.Text());
}
