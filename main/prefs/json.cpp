/*
 * Reads JSON text into a tree of WFJson nodes and writes such a tree back as indented ASCII text.
 * Reading is recursive descent over one shared position: ReadValue looks at the next character and
 * hands over to the reader for that kind, and ReadArray and ReadObject call it again for their
 * members. Failure travels up as a null node with the message already set, and each level deletes
 * the container it was filling. Writing recurses the same way and appends to one CharBuf, whose
 * block finally passes to the caller's Str. Both directions share the escape rules, so bytes that
 * are not UTF-8 survive a round trip.
 */
#include "prefs/json.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/assert.h"
#include "core/base/localefree.h"
#include "script/text/utf8.h"

namespace {
// The copy comes from malloc, since the list and the node destructor release their texts with
// free; s must not be null.
char* DupText(const char* s) {
  size_t n = std::strlen(s) + 1;
  char* d = static_cast<char*>(std::malloc(n));
  QM_ASSERT(d != nullptr);
  std::memcpy(d, s, n);
  return d;
}

// The growth rule of Tab: n becomes n + (3n + 32) / 8.
template <typename T>
void GrowArray(T** items, int count, int* capacity) {
  if (count < *capacity) return;
  // The constant 32 lets an empty array start growing: capacity 0 becomes 4, then 9, 16 and 26.
  // One step makes room for just one more item, so callers grow before each append.
  int grown = *capacity + (3 * *capacity + 32) / 8;
  void* p = std::realloc(*items, sizeof(T) * static_cast<size_t>(grown));
  QM_ASSERT(p != nullptr);
  *items = static_cast<T*>(p);
  *capacity = grown;
}
}  // namespace

// ---- nodes ----

void WFJsonList::Add(const char* name, WFJson* node) {
  AddOwned(name ? DupText(name) : nullptr, node);
}

// Values and names are counted separately, and a nameless node adds nothing to names. In an object
// every member therefore needs a name, or the later names would move to the wrong values.
void WFJsonList::AddOwned(char* name, WFJson* node) {
  GrowArray(&values, valueCount, &valueCapacity);
  values[valueCount++] = node;
  if (name) {
    GrowArray(&names, nameCount, &nameCapacity);
    names[nameCount++] = name;
  }
}

// Deleting a node runs its destructor, which clears its own list, so the whole subtree goes. The
// pointers and counts are reset so that the list can be filled again and a second Clear finds
// nothing to free.
void WFJsonList::Clear() {
  for (int i = 0; i < nameCount; ++i) std::free(names[i]);
  for (int i = 0; i < valueCount; ++i) delete values[i];
  std::free(names);
  std::free(values);
  names = nullptr;
  values = nullptr;
  nameCount = nameCapacity = valueCount = valueCapacity = 0;
}

WFJson::WFJson(int kind) : ty(kind) {
  if (kind == WFJ_array || kind == WFJ_assoc) list = new WFJsonList;
  else if (kind == WFJ_str) text = DupText("");
}

// The kind decides which union member is live, so ty must match the payload at all times; a wrong
// kind would free the bits of a number as a pointer.
WFJson::~WFJson() {
  if (ty == WFJ_str) std::free(text);
  else if (ty == WFJ_array || ty == WFJ_assoc) delete list;
}

WFJson* WFJson::NewDbl(double d) {
  WFJson* j = new WFJson(WFJ_dbl);
  j->dval = d;
  return j;
}

WFJson* WFJson::NewBool(bool b) {
  WFJson* j = new WFJson(WFJ_bool);
  j->dval = b ? 1.0 : 0.0;
  return j;
}

// Starts as a null node because the constructor would allocate an empty text for WFJ_str, and that
// block would leak when text is replaced.
WFJson* WFJson::NewStr(const char* s) {
  WFJson* j = new WFJson(WFJ_null);
  j->ty = WFJ_str;
  j->text = DupText(s ? s : "");
  return j;
}

WFJson* WFJson::NewArray() { return new WFJson(WFJ_array); }
WFJson* WFJson::NewAssoc() { return new WFJson(WFJ_assoc); }

// Linear search with exact, case-sensitive comparison, so its cost grows with the number of
// members. The result still belongs to the list.
WFJson* WFJson::Find(const char* name) const {
  if (ty != WFJ_assoc || !name) return nullptr;
  for (int i = 0; i < list->nameCount && i < list->valueCount; ++i)
    if (std::strcmp(list->names[i], name) == 0) return list->values[i];
  return nullptr;
}

int WFJson::GetString(const char* name, Str* out) const {
  const WFJson* m = Find(name);
  if (!m || m->ty != WFJ_str) return 0;
  out->Set(m->text);
  return 1;
}

// ---- the buffer ----

CharBuf::CharBuf(int initialCapacity) : capacity(initialCapacity > 0 ? initialCapacity : 1) {
  text = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
  QM_ASSERT(text != nullptr);
  text[0] = 0;
}

CharBuf::~CharBuf() { std::free(text); }

// The bytes must not lie inside this buffer, because realloc may move the block before they are
// copied. Callers set no terminator; one is added after each append.
void CharBuf::AppendBytes(const char* s, int n) {
  if (n <= 0) return;
  // Equality also grows, to keep a byte for the terminator: with capacity 16 and length 10, five
  // more bytes fit, while six double the capacity to 32.
  if (length + n >= capacity) {
    int grown = capacity;
    while (length + n >= grown) grown *= 2;
    char* p = static_cast<char*>(std::realloc(text, static_cast<size_t>(grown)));
    QM_ASSERT(p != nullptr);
    text = p;
    capacity = grown;
  }
  std::memcpy(text + length, s, static_cast<size_t>(n));
  length += n;
  text[length] = 0;
}

void CharBuf::Append(const char* s) {
  if (s) AppendBytes(s, static_cast<int>(std::strlen(s)));
}

// The old block now belongs to the Str, so a fresh small one is allocated at once; the buffer
// stays usable and the destructor frees only its own memory.
void CharBuf::MoveTo(Str* out) {
  out->Adopt(text);
  capacity = 16;
  text = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
  QM_ASSERT(text != nullptr);
  text[0] = 0;
  length = 0;
}

// ---- reading ----

namespace {
const char kRanOff[] = "Ran off end of JSON file";

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void SkipSpace(WFJsonReader* r) {
  while (IsSpace(*r->pos)) ++r->pos;
}

// The terminating NUL gives -1 like any other non-digit, which stops ReadHex4 at the end of the
// text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Up to four hexadecimal digits at p; *used receives how many were read.
int ReadHex4(const char* p, int* used) {
  int v = 0, n = 0;
  while (n < 4 && HexValue(p[n]) >= 0) v = v * 16 + HexValue(p[n++]);
  *used = n;
  // Fewer than four digits are accepted: "41" followed by a quote gives 0x41 with two used, and no
  // digit at all gives 0 with none used.
  return v;
}


// After the opening quote: the text up to the closing quote (consumed), as a
// new malloc'd text; null with `unterminated` in `error` when the text ends
// first. One pass to find the end and one to decode, into a block sized once:
// no escape decodes to more bytes than it takes.
char* ReadQuoted(WFJsonReader* r, const char* unterminated, Str* error) {
  const char* end = r->pos;
  for (;;) {
    if (*end == 0 || (*end == '\\' && end[1] == 0)) {
      error->Set(unterminated);
      return nullptr;
    }
    if (*end == '"') break;
    // A backslash takes the next character with it, so an escaped quote does not end the text: in
    // a\"b" the scan passes a, the pair and b, and stops at the last quote.
    end += *end == '\\' ? 2 : 1;
  }
  char* text = static_cast<char*>(std::malloc(static_cast<size_t>(end - r->pos) + 1));
  QM_ASSERT(text != nullptr);
  char* out = text;
  while (r->pos < end) {
    const char* run = r->pos;
    while (r->pos < end && *r->pos != '\\') ++r->pos;
    std::memcpy(out, run, static_cast<size_t>(r->pos - run));
    out += r->pos - run;
    if (r->pos == end) break;
    char e = r->pos[1];
    // Steps past the backslash and its letter before decoding, since WFJSONDecodeEscape expects to
    // start at the first hex digit.
    r->pos += 2;
    switch (e) {
      case '"':
        *out++ = '"';
        break;
      case '\\':
        *out++ = '\\';
        break;
      case 'b':
        *out++ = '\b';
        break;
      case 'f':
        *out++ = '\f';
        break;
      case 'n':
        *out++ = '\n';
        break;
      case 'r':
        *out++ = '\r';
        break;
      case 't':
        *out++ = '\t';
        break;
      // The look-ahead of a high surrogate never passes `end`: a low
      // surrogate escape holds no quote.
      case 'u':
        out += WFJSONDecodeEscape(&r->pos, out);
        break;
      default:
        // Unknown escapes keep their backslash ("\/" stays two characters).
        *out++ = '\\';
        *out++ = e;
        break;
    }
  }
  *out = 0;
  r->pos = end + 1;
  return text;
}

WFJson* ReadNumber(WFJsonReader* r, Str* error) {
  const char* start = r->pos;
  const char* p = start;
  if (*p == '-') ++p;
  int digits = 0;
  while (IsDigit(*p)) ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) ++p, ++digits;
  }
  // Digits on both sides of the point count together, so "5." and "-.5" are accepted while "-" and
  // "-." are refused.
  if (digits == 0) {
    error->Set("JSON Number with no digits");
    return nullptr;
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    int expDigits = 0;
    while (IsDigit(*p)) ++p, ++expDigits;
    if (expDigits == 0) {
      error->Set("JSON Number with no exponent digits");
      return nullptr;
    }
  }
  // Converted from a copy of just the characters read: the text after the
  // number is not the converter's business (nor worth measuring).
  std::string number(start, static_cast<size_t>(p - start));
  r->pos = p;
  return WFJson::NewDbl(CAtof(number.c_str()));
}

// Takes the whole run of letters before comparing, so "nullx" is an error and not a null followed
// by an x.
WFJson* ReadLiteral(WFJsonReader* r, Str* error) {
  const char* start = r->pos;
  while (IsLetter(*r->pos)) ++r->pos;
  const size_t n = static_cast<size_t>(r->pos - start);
  auto is = [&](const char* word) {
    return n == std::strlen(word) && AsciiCaseCompareN(start, word, n) == 0;
  };
  if (is("true")) return WFJson::NewBool(true);
  if (is("false")) return WFJson::NewBool(false);
  if (is("null")) return new WFJson(WFJ_null);
  error->Set("Bad identifier in JSON");
  return nullptr;
}

WFJson* ReadValue(WFJsonReader* r, Str* error);

// After a member: a comma (with an optional trailing comma before the
// closer) or the closer. 1: another member follows; 0: the list ended;
// -1: error.
int AfterMember(WFJsonReader* r, char closer, Str* error) {
  SkipSpace(r);
  char c = *r->pos;
  if (c == ',') {
    ++r->pos;
    SkipSpace(r);
    if (*r->pos == closer) {
      ++r->pos;
      return 0;
    }
    // The comma is consumed but what follows is not checked here: in "[1,,2]" the second comma is
    // left for ReadValue, which refuses it as a bad character.
    return 1;
  }
  if (c == closer) {
    ++r->pos;
    return 0;
  }
  error->Set(c == 0 ? kRanOff : "Missing comma in JSON file");
  return -1;
}

WFJson* ReadArray(WFJsonReader* r, Str* error) {
  ++r->pos;  // '['
  WFJson* node = WFJson::NewArray();
  SkipSpace(r);
  if (*r->pos == ']') {
    ++r->pos;
    return node;
  }
  for (;;) {
    WFJson* v = ReadValue(r, error);
    if (!v) break;
    node->Add(nullptr, v);
    int more = AfterMember(r, ']', error);
    if (more == 0) return node;
    if (more < 0) break;
  }
  // Also frees the elements read so far, since the node owns them from the moment they were added.
  delete node;
  return nullptr;
}

WFJson* ReadObject(WFJsonReader* r, Str* error) {
  ++r->pos;  // '{'
  WFJson* node = WFJson::NewAssoc();
  SkipSpace(r);
  if (*r->pos == '}') {
    ++r->pos;
    return node;
  }
  for (;;) {
    SkipSpace(r);
    if (*r->pos != '"') {
      error->Set(*r->pos == 0 ? kRanOff : "Missing quoted field name in JSON file");
      break;
    }
    ++r->pos;
    char* key = ReadQuoted(r, "Unterminated field name in JSON file", error);
    if (!key) break;
    SkipSpace(r);
    if (*r->pos != ':') {
      std::free(key);
      error->Set(*r->pos == 0 ? kRanOff : "Missing colon in JSON file");
      break;
    }
    ++r->pos;
    WFJson* v = ReadValue(r, error);
    if (!v) {
      // Until AddOwned the key belongs to this function, so each earlier way out has to free it.
      std::free(key);
      break;
    }
    node->list->AddOwned(key, v);
    int more = AfterMember(r, '}', error);
    if (more == 0) return node;
    if (more < 0) break;
  }
  delete node;
  return nullptr;
}

WFJson* ReadValue(WFJsonReader* r, Str* error) {
  SkipSpace(r);
  char c = *r->pos;
  if (c == 0) {
    error->Set(kRanOff);
    return nullptr;
  }
  if (c == '"') {
    ++r->pos;
    char* text = ReadQuoted(r, "Unterminated string constant in JSON file", error);
    if (!text) return nullptr;
    // Takes over the decoded block directly; NewStr would copy it again.
    WFJson* node = new WFJson(WFJ_null);
    node->ty = WFJ_str;
    node->text = text;
    return node;
  }
  if (c == '[' || c == '{') {
    // Outside text decides the depth; refuse it before the stack runs out.
    if (r->depth >= WFJsonReader::kMaxDepth) {
      error->Set("JSON nesting too deep");
      return nullptr;
    }
    // Counts only the containers open around the current position and is lowered again even after
    // a failure. The 256th nested opener sees depth 255 and is read; the 257th sees 256 and is
    // refused.
    ++r->depth;
    WFJson* v = c == '[' ? ReadArray(r, error) : ReadObject(r, error);
    --r->depth;
    return v;
  }
  if (c == '-' || IsDigit(c)) return ReadNumber(r, error);
  if (IsLetter(c)) return ReadLiteral(r, error);
  error->Set("Bad character in JSON file");
  return nullptr;
}
}  // namespace

WFJson* WFJSONread(WFJsonReader* reader, Str* error) {
  Str scratch;
  // The readers below write to error without testing it, so a caller that passes null gets a local
  // one. A successful read leaves error as it was; success shows only in the returned node.
  if (!error) error = &scratch;
  if (!reader->pos) {
    error->Set(kRanOff);
    return nullptr;
  }
  return ReadValue(reader, error);
}

WFJson* WFJSONread(const char* text, Str* error) {
  WFJsonReader reader(text);
  return WFJSONread(&reader, error);
}

int WFJSONDecodeEscape(const char** pos, char* out) {
  int used;
  int cp = ReadHex4(*pos, &used);
  *pos += used;
  if (cp == 0) return 0;
  // A lone \uDC80 to \uDCFF is how the writer keeps a byte that is not
  // UTF-8: it reads back as that byte.
  if (cp >= 0xDC80 && cp <= 0xDCFF) {
    *out = static_cast<char>(cp - 0xDC00);
    return 1;
  }
  const char* p = *pos;
  if (cp >= 0xD800 && cp <= 0xDBFF && p[0] == '\\' && p[1] == 'u') {
    int lowUsed;
    int low = ReadHex4(p + 2, &lowUsed);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      *pos += 2 + lowUsed;
      cp = 0x10000 + ((cp & 0x3FF) << 10) + (low & 0x3FF);
    }
  }
  return EncodeCodePoint(cp, out);
}

// ---- writing ----

void WFJSONEscape(const char* text, CharBuf* buf) {
  if (text) WFJSONEscapeBytes(text, static_cast<int>(std::strlen(text)), buf);
}

void WFJSONEscapeBytes(const char* text, int length, CharBuf* buf) {
  char esc[16];
  const char* end = text + length;
  const char* run = text;  // bytes written unchanged are copied in runs
  const char* p = text;
  auto flush = [&]() {
    buf->AppendBytes(run, static_cast<int>(p - run));
  };
  while (p < end) {
    unsigned char c = static_cast<unsigned char>(*p);
    // Printable ASCII only extends the current run; the byte 127 passes unchanged too. Quotes and
    // backslashes leave the run because they would end or alter the quoted text.
    if (c >= 32 && c < 128 && c != '"' && c != '\\') {
      ++p;
      continue;
    }
    flush();
    int len = 1;
    if (c < 128) {
      switch (c) {
        case '\t': buf->Append("\\t"); break;
        case '\n': buf->Append("\\n"); break;
        case '\r': buf->Append("\\r"); break;
        case '"': buf->Append("\\\""); break;
        case '\\': buf->Append("\\\\"); break;
        default:
          std::snprintf(esc, sizeof esc, "\\u%04X", c);
          buf->Append(esc);
          break;
      }
    } else {
      // An invalid byte keeps its value. The bytes of an encoded surrogate
      // are invalid too: written as one, a low one would read back as the
      // byte its escape stands for, a high one pair with a kept byte.
      int cp = DecodeUtf8Scalar(p, &len);
      if (cp < 0) cp = 0xDC00 + c;
      if (cp < 0x10000) {
        std::snprintf(esc, sizeof esc, "\\u%04X", cp);
      } else {
        // The reverse of the reader's sum: 0x1F600 less 0x10000 is 0xF600, whose upper bits give
        // 0xD83D and lower ten bits 0xDE00. The twelve characters and the NUL fit in esc.
        std::snprintf(esc, sizeof esc, "\\u%04X\\u%04X", 0xD800 + ((cp - 0x10000) >> 10),
                      0xDC00 + (cp & 0x3FF));
      }
      buf->Append(esc);
    }
    p += len;
    // The next run starts after the escaped character, or the flush would write its raw bytes as
    // well.
    run = p;
  }
  flush();
}

namespace {
void Indent(CharBuf* buf, int level) {
  static const char spaces[] = "                                ";  // 32
  int n = 2 * level;
  while (n > 0) {
    int k = n < 32 ? n : 32;
    buf->AppendBytes(spaces, k);
    n -= k;
  }
}

void WriteNumber(double d, CharBuf* buf) {
  // Whole numbers are written in full: the largest double takes 309 digits.
  char num[512];
  // NaN and the infinities are sorted out before the whole-number test, because an infinity equals
  // its own rounding and would be printed as a word the reader refuses.
  if (std::isnan(d)) {
    buf->Append("null");
  } else if (std::isinf(d)) {
    // Out of range for a double, so it reads back as the same infinity.
    buf->Append(d > 0 ? "1e999" : "-1e999");
  } else if (std::round(d) == d) {
    CFormat(num, sizeof num, "%.0f", d);
    buf->Append(num);
  } else {
    // Fractions keep eight significant digits, so 0.017453292519943295 is written as 0.017453293
    // and does not read back exactly.
    CFormat(num, sizeof num, "%.8g", d);
    buf->Append(num);
  }
}
}  // namespace

// The caller has already indented the first line; level only serves the lines inside a container
// and its closing bracket. On failure, what was written before the bad node stays in buf.
int WFJSONwrite(const WFJson* node, CharBuf* buf, int level, Str* error) {
  if (!node) {
    buf->Append("null");
    return 1;
  }
  switch (node->ty) {
    case WFJ_null: buf->Append("null"); return 1;
    case WFJ_bool: buf->Append(node->dval != 0 ? "true" : "false"); return 1;
    case WFJ_dbl: WriteNumber(node->dval, buf); return 1;
    case WFJ_str:
      buf->Append("\"");
      WFJSONEscape(node->text, buf);
      buf->Append("\"");
      return 1;
    case WFJ_array: {
      int n = node->Count();
      if (n == 0) {
        buf->Append("[]");
        return 1;
      }
      // Up to 16 elements that are all numbers go on one line, as in [1, 2, 3]; a seventeenth, or
      // one null or other kind, puts each element on its own line.
      bool allNumbers = n <= 16;
      for (int i = 0; i < n && allNumbers; ++i) allNumbers = node->At(i) && node->At(i)->ty == WFJ_dbl;
      if (allNumbers) {
        buf->Append("[");
        for (int i = 0; i < n; ++i) {
          if (i) buf->Append(", ");
          WriteNumber(node->At(i)->dval, buf);
        }
        buf->Append("]");
        return 1;
      }
      buf->Append("[\n");
      for (int i = 0; i < n; ++i) {
        Indent(buf, level + 1);
        if (!WFJSONwrite(node->At(i), buf, level + 1, error)) return 0;
        buf->Append(i + 1 < n ? ",\n" : "\n");
      }
      Indent(buf, level);
      buf->Append("]");
      return 1;
    }
    case WFJ_assoc: {
      int n = node->Count();
      if (n == 0) {
        buf->Append("{}");
        return 1;
      }
      buf->Append("{\n");
      char generated[32];
      for (int i = 0; i < n; ++i) {
        Indent(buf, level + 1);
        const char* key = i < node->list->nameCount ? node->KeyAt(i) : "";
        // An empty or absent key is replaced by its one-based position, so the first member
        // becomes "element1" and reads back under that name.
        if (!*key) {
          std::snprintf(generated, sizeof generated, "element%d", i + 1);
          key = generated;
        }
        buf->Append("\"");
        WFJSONEscape(key, buf);
        buf->Append("\": ");
        if (!WFJSONwrite(node->At(i), buf, level + 1, error)) return 0;
        buf->Append(i + 1 < n ? ",\n" : "\n");
      }
      Indent(buf, level);
      buf->Append("}");
      return 1;
    }
    default:
      if (error) error->Set("Unknown object type in WFJSONwrite");
      return 0;
  }
}

int WFJSONToStr(const WFJson* node, Str* out, Str* error) {
  out->Empty();
  CharBuf buf(1000);
  int ok = WFJSONwrite(node, &buf, 0, error);
  // The newline and the hand-over happen even when writing failed, so out may hold partial text
  // and the return value has to be checked.
  buf.Append("\n");
  buf.MoveTo(out);
  return ok;
}
