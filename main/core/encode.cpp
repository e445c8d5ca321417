#include "core/encode.h"

#include "core/base/assert.h"

namespace {

const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Appends text with the bytes `stays` keeps as they are, a blank as "+" and
// every other byte as "%XX".
void PercentEncode(const char* text, Str& out, bool (*stays)(unsigned char)) {
  if (!text) return;
  static const char kHex[] = "0123456789ABCDEF";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (stays(*p)) {
      out.AppendChar(static_cast<char>(*p));
    } else if (*p == ' ') {
      out.AppendChar('+');
    } else {
      out.AppendChar('%');
      out.AppendChar(kHex[*p >> 4]);
      out.AppendChar(kHex[*p & 15]);
    }
  }
}

bool StaysInForm(unsigned char c) { return IsAlnum(c) || c == '-' || c == '.' || c == '_'; }
bool StaysInUrl(unsigned char c) { return IsAlnum(c) || c == '_'; }

}  // namespace

int Base64Encode(const void* bytes, int n, char* out) {
  QM_ASSERT(n >= 0);
  const unsigned char* in = static_cast<const unsigned char*>(bytes);
  char* o = out;
  int i = 0;
  for (; i + 3 <= n; i += 3) {
    unsigned int w = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    *o++ = kBase64Alphabet[(w >> 18) & 63];
    *o++ = kBase64Alphabet[(w >> 12) & 63];
    *o++ = kBase64Alphabet[(w >> 6) & 63];
    *o++ = kBase64Alphabet[w & 63];
  }
  int rest = n - i;
  if (rest > 0) {
    unsigned int w = in[i] << 16;
    if (rest == 2) w |= in[i + 1] << 8;
    *o++ = kBase64Alphabet[(w >> 18) & 63];
    *o++ = kBase64Alphabet[(w >> 12) & 63];
    *o++ = rest == 2 ? kBase64Alphabet[(w >> 6) & 63] : '=';
    *o++ = '=';
  }
  *o = 0;
  return static_cast<int>(o - out);
}

void FormEncode(const char* text, Str& out) { PercentEncode(text, out, StaysInForm); }

void URLEncode(const char* text, Str& out) { PercentEncode(text, out, StaysInUrl); }
