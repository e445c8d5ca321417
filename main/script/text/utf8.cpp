/*
 * Converts between UTF-8 bytes and code points, and counts, slices and transliterates text by
 * character. DecodeUtf8Char decides where a character ends, and the loops here step by the length
 * it reports, so they agree on character positions. They test for the NUL before decoding and
 * advance by at least one byte, so they end on malformed text too. The way back runs through
 * EncodeCodePoint, after CodePointsToUtf8 has taken out the entries that stand for raw bytes.
 */
#include "script/text/utf8.h"

#include <cstdlib>
#include <cstring>

namespace {
inline bool IsCont(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// Code point carried for an invalid byte.
inline int InvalidByteCp(unsigned char b) { return 0xDC00 + b; }
}  // namespace

// Lead bytes C0 and C1 could begin only overlong forms, and F5 upwards only values above 0x10FFFF,
// so they match no branch and leave -1 with length 1. As an example, E2 82 AC gives 0x2000 | 0x80
// | 0x2C = 0x20AC with length 3.
int DecodeUtf8Char(const char* p, int* length) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
  unsigned char c = s[0];
  int len = 1;
  int cp = -1;
  if (c < 0x80) {
    cp = c;
  } else if (c >= 0xC2 && c <= 0xDF) {
    if (IsCont(s[1])) {
      cp = ((c & 0x1F) << 6) | (s[1] & 0x3F);
      len = 2;
    }
  } else if (c >= 0xE0 && c <= 0xEF) {
    // A NUL ends the text, and it is not a continuation byte, so the checks
    // never read past the terminator.
    if (IsCont(s[1]) && IsCont(s[2])) {
      int v = ((c & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
      // E0 9F BF would give 0x7FF, which fits in two bytes. It is refused with length 1, so the
      // two bytes after it are then judged on their own.
      if (v >= 0x800) {
        cp = v;
        len = 3;
      }
    }
  } else if (c >= 0xF0 && c <= 0xF4) {
    if (IsCont(s[1]) && IsCont(s[2]) && IsCont(s[3])) {
      int v = ((c & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
      // Refuses F0 8F BF BF (0xFFFF, overlong) and F4 90 80 80 (0x110000, too large).
      if (v >= 0x10000 && v <= 0x10FFFF) {
        cp = v;
        len = 4;
      }
    }
  }
  if (length) *length = len;
  return cp;
}

int DecodeUtf8Scalar(const char* p, int* length) {
  const int cp = DecodeUtf8Char(p, length);
  // ED A0 80 decodes to 0xD800 and is refused here; as A0 and 80 start no sequence either, the
  // three bytes come out as three invalid ones.
  if (cp < 0xD800 || cp > 0xDFFF) return cp;
  if (length) *length = 1;
  return -1;
}

int Utf8ToCodePoints(const char* text, Tab<int>& out) {
  out.Clear();
  int invalid = 0;
  if (!text) return 0;
  for (const char* p = text; *p;) {
    int len;
    int cp = DecodeUtf8Char(p, &len);
    if (cp < 0) {
      cp = InvalidByteCp(static_cast<unsigned char>(*p));
      ++invalid;
    }
    out.Add(cp);
    p += len;
  }
  return invalid;
}

int EncodeCodePoint(int cp, char* out) {
  if (cp < 0 || cp > 0x10FFFF) return 0;
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void AppendCodePoint(Str& s, int cp) {
  char b[5];
  int n = EncodeCodePoint(cp, b);
  b[n] = 0;
  // Str::Append stops at a NUL, so U+0000 appends nothing either way.
  s.Append(b);
}

int CodePointsToUtf8(const Tab<int>& cps, Str& out) {
  out.Empty();
  int raw = 0;
  for (int cp : cps) {
    // This test must come before the encoder, which would write such an entry as a three-byte
    // sequence: 0xDCFF has to become the single byte FF.
    if (cp >= 0xDC00 && cp <= 0xDCFF) {
      ++raw;
      char b[2] = {static_cast<char>(cp & 0xFF), 0};
      out.Append(b);  // 0xDC00 gives the empty byte: nothing
      continue;
    }
    if (cp < 0 || cp > 0x10FFFF) {
      ++raw;  // dropped: no UTF-8 form
      continue;
    }
    AppendCodePoint(out, cp);
  }
  return raw;
}

int UTF8CharCount(const char* text) {
  int n = 0;
  if (!text) return 0;
  for (const char* p = text; *p; ++n) {
    int len;
    DecodeUtf8Char(p, &len);
    p += len;
  }
  return n;
}

int Utf8Length(const Str& s) { return UTF8CharCount(s.Text()); }

void Utf8SubString(Str& out, const char* text, int start, int length) {
  out.Empty();
  if (!text) return;
  int total = UTF8CharCount(text);
  // With five characters, -2 becomes 3 and -9 becomes -4, then 0.
  if (start < 0) {
    start += total;
    if (start < 0) start = 0;
  }
  // From here start is below total, so the skipping loop cannot step over the terminator.
  if (start >= total || length == 0) return;
  const char* p = text;
  for (int i = 0; i < start; ++i) {
    int len;
    DecodeUtf8Char(p, &len);
    p += len;
  }
  const char* q = p;
  for (int i = 0; *q && (length < 0 || i < length); ++i) {
    int len;
    DecodeUtf8Char(q, &len);
    q += len;
  }
  // Copying the bytes keeps invalid bytes and valid sequences as they were,
  // which is what re-encoding the code points would give.
  out.SetMidC(p, 0, static_cast<int>(q - p));
}

void UTF8SubStr(Str* out, const char* text, int start, int count) {
  // Here a negative start or count means an empty result, not "from the end" or "all" as in
  // Utf8SubString.
  if (start < 0 || count <= 0) {
    out->Empty();
    return;
  }
  Utf8SubString(*out, text, start, count);
}

char* Utf8To1252(const char* text, int replacement, const Utf8TranslitEntry* table, int count) {
  Str out;
  if (text) {
    for (const char* p = text; *p;) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (c < 0x80) {
        out.AppendChar(static_cast<char>(c));
        ++p;
        continue;
      }
      int len;
      int cp = DecodeUtf8Char(p, &len);
      p += len;
      const char* found = nullptr;
      if (cp >= 0) {
        // A count of 0 makes hi -1, so an empty table is not read.
        int lo = 0, hi = count - 1;
        while (lo <= hi) {
          int mid = (lo + hi) / 2;
          if (table[mid].codePoint == cp) {
            found = table[mid].text;
            break;
          }
          if (table[mid].codePoint < cp) lo = mid + 1;
          else hi = mid - 1;
        }
      }
      if (found) out.Append(found);
      else if (replacement) out.AppendChar(static_cast<char>(replacement));
    }
  }
  // A null text also yields an allocated, empty string, so the caller frees the result in either
  // case.
  char* result = static_cast<char*>(std::malloc(out.Len() + 1));
  QM_ASSERT(result != nullptr);
  std::memcpy(result, out.Text(), out.Len() + 1);
  return result;
}
