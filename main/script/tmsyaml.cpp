/*
 * Converts script values to YAML text and back. Writing walks the value recursively through one
 * YamlWriter into a character buffer. Reading takes the text line by line and keeps a stack of
 * frames, one for each open block, where a smaller indentation closes frames and PopFrame hands
 * each finished value to the frame beneath. Inline [] and {} collections are read by recursive
 * calls instead and enter the stack as one finished value. The bottom frame's list collects the
 * documents; Init must run before ReadDocuments, and after a failure Free drops what the frames
 * still hold.
 */
#include "script/tmsyaml.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "core/base/replacing.h"
#include "prefs/json.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/tmsref.h"
#include "script/text/utf8.h"
#include "script/values.h"

namespace {

const char kTooDeep[] = "YAML nested too deeply";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// ---- writing ----

bool PlainChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == ' ' || c == '+' || c == ',' ||
         c == '-' || c == '.' || c == '_';
}

bool IsOneOfNoCase(const char* s, const char* const* words) {
  for (; *words; ++words)
    if (!AsciiCaseCompare(s, *words)) return true;
  return false;
}

// Beyond the plain rule, texts that other YAML readers would take for a
// number, a date, a truth value, a document marker or an indicator, or
// whose trailing blank they would trim, are quoted too; so are the truth
// and null words in any but their lower-case form, which would otherwise
// read back as a Boolean or null.
bool OtherReadersChange(const char* s, size_t n) {
  static const char* const kTruth[] = {"yes", "no", "on", "off", nullptr};
  static const char* const kWords[] = {"true", "false", "null", nullptr};
  // Wider than a number test on purpose: a text such as 1st or .x is quoted for its first
  // character alone.
  if (IsDigit(s[0]) || s[0] == '.' || s[0] == ',') return true;
  if ((s[0] == '+' || s[0] == '-') && (IsDigit(s[1]) || s[1] == '.' || !s[1])) return true;
  if (!strncmp(s, "---", 3)) return true;
  if (s[n - 1] == ' ') return true;
  if (IsOneOfNoCase(s, kTruth)) return true;
  return IsOneOfNoCase(s, kWords) && strcmp(s, "true") && strcmp(s, "false") && strcmp(s, "null");
}

// The empty text is turned away first, which OtherReadersChange relies on when it looks at the
// last character. Texts containing a dash or a colon followed by a blank are quoted because the
// reader could take them for a list item or a key.
bool WritesPlain(const char* s) {
  const size_t n = std::strlen(s);
  if (!n || s[0] == ' ' || std::strstr(s, "- ") || std::strstr(s, ": ")) return false;
  for (size_t i = 0; i < n; ++i)
    if (!PlainChar(s[i])) return false;
  return !LooksLikeNumber(s) && !OtherReadersChange(s, n);
}

void AppendQuoted(CharBuf& out, const char* s) {
  out.AppendBytes("\"", 1);
  for (const char* p = s; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // Room for the longest escape, six characters, and the terminator snprintf adds.
    char esc[8];
    if (c == '\t') out.AppendBytes("\\t", 2);
    else if (c == '\n') out.AppendBytes("\\n", 2);
    else if (c == '\r') out.AppendBytes("\\r", 2);
    else if (c == '"' || c == '\\') {
      esc[0] = '\\';
      esc[1] = static_cast<char>(c);
      out.AppendBytes(esc, 2);
    } else if (c < 0x20 || c == 0x7F) {
      // DEL too: YAML readers refuse it raw.
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out.AppendBytes(esc, 4);
    } else if (c == 0xC2 && static_cast<unsigned char>(p[1]) >= 0x80 && static_cast<unsigned char>(p[1]) <= 0x9F) {
      // The C1 control characters, likewise.
      std::snprintf(esc, sizeof esc, "\\u%04X", static_cast<unsigned char>(p[1]));
      out.AppendBytes(esc, 6);
      ++p;
    } else {
      out.AppendBytes(p, 1);
    }
  }
  out.AppendBytes("\"", 1);
}

void AppendScalarText(CharBuf& out, const char* s) {
  if (WritesPlain(s)) out.Append(s);
  else AppendQuoted(out, s);
}

// Whole numbers are written out in full, so 3.0 gives 3 and 1e20 gives all 21 digits; others get
// ten significant digits, 1/3 giving 0.3333333333. The largest double has 309 digits before the
// point, which the buffer holds. to_chars ignores the locale and writes no terminator, hence the
// explicit length.
void AppendNumber(CharBuf& out, double v) {
  char buf[400];
  if (std::isfinite(v)) {
    std::to_chars_result r = v == std::round(v) ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0)
                                                : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10);
    out.AppendBytes(buf, static_cast<int>(r.ptr - buf));
  } else {
    CFormat(buf, sizeof buf, "%.10g", v);
    out.Append(buf);
  }
}

void AppendSpaces(CharBuf& out, int n) {
  for (int i = 0; i < n; ++i) out.AppendBytes(" ", 1);
}

bool IsList(TmsRef* v) { return v && !std::strcmp(v->TypeName(), "List"); }
// A null value is fine here: dynamic_cast of null gives null, so the answer is false.
bool IsKeyed(TmsRef* v) {
  ListThing* list = dynamic_cast<ListThing*>(v);
  return list && list->KeyedCount() > 0;
}

struct YamlWriter {
  CharBuf& out;
  int line;
  // Kept for the writer's whole life, so a value with many branches that are too deep reports the
  // error once.
  bool tooDeepReported = false;

  void Write(TmsRef* value, int level);
  // After "key: " or "- ": a list that has elements starts on the next line;
  // an empty one stays on this line, where it reads back as empty.
  void Entry(TmsRef* value, int level) {
    if (IsList(value) && value->ObjectCount() > 0) out.AppendBytes("\n", 1);
    Write(value, level);
  }
};

// Writes no line end after the value; callers place them. A list with a = 1 and b = a list of 2
// and 3 becomes "a: 1", "b: ", "  - 2", "  - 3", each level indenting by two blanks. An element of
// an unknown type reports its error and leaves its key or dash without a value, and the elements
// after it are still written.
void YamlWriter::Write(TmsRef* value, int level) {
  if (!value) {
    out.AppendBytes("null", 4);
    return;
  }
  const char* type = value->TypeName();
  if (!std::strcmp(type, "Double")) {
    AppendNumber(out, value->ToDouble());
    return;
  }
  if (!std::strcmp(type, "Boolean") || !std::strcmp(type, "String")) {
    Str text;
    value->ToStr(text);
    if (*type == 'B') out.Append(text);
    else AppendScalarText(out, text);
    return;
  }
  if (std::strcmp(type, "List")) {
    Tamsel::ExecError(value->interp, "Unknown object type in YAMLwrite, must be List, String, Double, or null", line);
    return;
  }
  if (level >= kMaxYamlNesting) {
    if (!tooDeepReported) Tamsel::ExecError(value->interp, kTooDeep, line);
    tooDeepReported = true;
    return;
  }
  const int n = value->ObjectCount();
  ListThing* list = IsKeyed(value) ? static_cast<ListThing*>(value) : nullptr;
  if (!n) {
    out.Append(list ? "{}" : "[]");
    return;
  }
  for (int i = 0; i < n; ++i) {
    if (i) out.AppendBytes("\n", 1);
    AppendSpaces(out, 2 * level);
    if (list) {
      // The key table can be shorter than the element list, and a key can be missing; the element
      // at i = 2 is then named index3.
      const char* key = i < list->keys.Count() ? list->keys[i] : nullptr;
      if (key && *key) {
        AppendScalarText(out, key);
      } else {
        char name[32];
        std::snprintf(name, sizeof name, "index%d", i + 1);
        out.Append(name);
      }
      out.AppendBytes(": ", 2);
    } else {
      out.AppendBytes("- ", 2);
    }
    Entry(value->ElementAt(i), level + 1);
  }
}

// ---- reading ----

enum FrameKind { kFrameEmpty, kFramePlain, kFrameSequence, kFrameMapping, kFrameSingle };

// One open block on the reader's stack. indent is the smallest column that still belongs to it; an
// item further left closes it. Depending on kind, the content is in list, single or text, and key
// holds a mapping's name while its value is being read. There is no destructor for the pointers:
// PopFrame passes them on or Free releases them.
struct Frame {
  int kind = kFrameEmpty;
  int indent = 0;
  ListThing* list = nullptr;
  TmsRef* single = nullptr;
  std::string key;
  std::string text;
};

// Tells ReadDocuments how to go on: read another item on the same line, move to the next line, or
// stop at the text's end or at an error.
enum ItemEnd { kNextItem, kLineDone, kTextDone, kFailed };

// p and lineStart point into text, so text must not change after Init and the reader must not be
// copied. A null TmsRef from the reading methods can mean the YAML null as well as an error, so
// callers test failed and not the pointer.
struct YAMLReader {
  Tamsel* interp = nullptr;
  int line = 0;
  std::string text;
  const char* p = nullptr;
  const char* lineStart = nullptr;
  int yamlLine = 0;
  std::vector<Frame> frames;
  bool failed = false;
  int flowDepth = 0;

  void Init(Tamsel* interp, const char* source, int line);
  void ReadDocuments();
  void PopFrame();
  TmsRef* ReadFlowMap();
  TmsRef* ReadFlowList();
  TmsRef* ReadFlowValue();
  bool ReadDoubleQuoted(std::string& out);
  bool ReadSingleQuoted(std::string& out);
  TmsRef* ScalarValue(const std::string& s);
  void Free();

  void Fail(const char* message);
  Frame& Top() { return frames.back(); }
  void Push(int indent);
  ItemEnd Item(bool first);
  ItemEnd Key(const std::string& key, bool plain, int column);
  ItemEnd EndOfLine(const char* message);
  void SkipBlanks() {
    while (IsBlank(*p)) ++p;
  }
  void SkipFlowSpace() {
    while (IsBlank(*p) || *p == '\n') {
      if (*p == '\n') ++yamlLine;
      ++p;
    }
  }
};

void YAMLReader::Fail(const char* message) {
  // Later errors are dropped, so the script gets a single message, the one nearest the cause.
  if (failed) return;
  failed = true;
  Str report;
  report.Printf("at YAML line %d: %s", yamlLine, message);
  Tamsel::ExecError(interp, report, line);
}

void YAMLReader::Init(Tamsel* in, const char* source, int scriptLine) {
  interp = in;
  line = scriptLine;
  // Every line end, CR LF, LF CR, CR or LF, becomes one LF.
  text.reserve(std::strlen(source));
  for (const char* s = source; *s; ++s) {
    if (*s == '\r' || *s == '\n') {
      // Two different line-end characters in a row count as one end, while two equal ones are two:
      // CR LF gives one LF, LF LF keeps its empty line.
      if ((s[1] == '\r' || s[1] == '\n') && s[1] != *s) ++s;
      text += '\n';
    } else {
      text += *s;
    }
  }
  // Set after the loop, since appending to text may move its storage.
  p = lineStart = text.c_str();
  frames.clear();
  Frame bottom;
  bottom.kind = kFrameSequence;
  // No column is below -1, so indentation cannot close the bottom frame.
  bottom.indent = -1;
  bottom.list = NewListThing(interp, line);
  frames.push_back(bottom);
  Push(0);
}

void YAMLReader::Push(int indent) {
  // The extra allowance covers the bottom frame and the first document's frame. Nothing is pushed
  // on failure, so callers must test failed before they use Top().
  if (static_cast<int>(frames.size()) > kMaxYamlNesting + 1) {
    Fail(kTooDeep);
    return;
  }
  Frame f;
  f.indent = indent;
  frames.push_back(f);
}

// Values already merged belong to the list that took them and go with it, so releasing what the
// frames themselves hold is enough.
void YAMLReader::Free() {
  for (Frame& f : frames) {
    if (f.list) f.list->Release();
    if (f.single) f.single->Release();
  }
  frames.clear();
}

TmsRef* YAMLReader::ScalarValue(const std::string& s) {
  const char* t = s.c_str();
  if (!AsciiCaseCompare(t, "true")) return NewBooleanThing(interp, 1, line);
  if (!AsciiCaseCompare(t, "false")) return NewBooleanThing(interp, 0, line);
  if (!AsciiCaseCompare(t, "null")) return nullptr;
  if (LooksLikeNumber(t)) {
    // from_chars does not accept a leading plus sign, which LooksLikeNumber does, so +5 is parsed
    // from the 5.
    const char* first = *t == '+' ? t + 1 : t;
    double v = 0;
    std::from_chars_result r = std::from_chars(first, t + s.size(), v);
    // from_chars leaves v untouched when the number is out of range, so CStrtod supplies the
    // result for a text such as 1e999.
    if (r.ec == std::errc::result_out_of_range) v = CStrtod(t, nullptr);
    return NewDoubleThing(interp, line, v);
  }
  return NewStringThing(interp, t, line);
}

// Closes the top frame and gives its value to the one below: under the pending key of a mapping,
// or at the end of a sequence. A frame that stayed empty gives null, so a dash with nothing after
// it, followed by another dash, adds a null element. The bottom frame is never merged, as it has
// no parent.
void YAMLReader::PopFrame() {
  if (frames.size() < 2) {
    Fail("YAML Parsing error, not two to merge.");
    return;
  }
  // Moved out before pop_back, which destroys the element; below is taken only after that.
  Frame top = std::move(frames.back());
  frames.pop_back();
  Frame& below = frames.back();
  TmsRef* value = nullptr;
  switch (top.kind) {
    case kFrameEmpty:
      if (below.kind == kFramePlain) return;
      break;
    case kFramePlain:
      if (below.kind == kFramePlain) {
        if (!below.text.empty()) below.text += ' ';
        below.text += top.text;
        return;
      }
      value = ScalarValue(top.text);
      break;
    case kFrameSequence:
    case kFrameMapping: value = top.list; break;
    case kFrameSingle: value = top.single; break;
    default:
      Fail("YAML Parsing error, unknown kind.");
      return;
  }
  if (below.kind == kFrameMapping) {
    below.list->AddKeyed(below.key.c_str(), value);
    below.key.clear();
  } else if (below.kind == kFrameSequence) {
    below.list->AddKeyed(nullptr, value);
  } else {
    // No parent took the value, so it is dropped here; the popped frame is out of Free's reach.
    if (value) value->Release();
    Fail("YAML Parsing error, bad parent.");
  }
}

// Callers pass at most four digits, so the result fits an int. On a bad digit it returns 0, which
// is also a valid value, so ok must be checked.
int HexValue(const char* s, int digits, bool* ok) {
  int v = 0;
  *ok = true;
  for (int i = 0; i < digits; ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else {
      *ok = false;
      return 0;
    }
    v = v * 16 + d;
  }
  return v;
}

// After the opening quote; false when the text ends first.
bool YAMLReader::ReadDoubleQuoted(std::string& out) {
  out.clear();
  for (;;) {
    const char c = *p;
    if (!c) return false;
    if (c == '"') {
      ++p;
      return true;
    }
    // A raw line end inside the quotes is counted and dropped; the two parts join without a blank.
    if (c == '\n') {
      ++yamlLine;
      ++p;
      continue;
    }
    if (c != '\\') {
      out += c;
      ++p;
      continue;
    }
    const char e = p[1];
    if (!e) return false;
    p += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u':
      case 'U':
      case 'x': {
        const int digits = e == 'u' ? 4 : e == 'U' ? 8 : 2;
        // Makes sure all digits are there before HexValue reads them, so it cannot run past the
        // terminator.
        for (int i = 0; i < digits; ++i)
          if (!p[i]) return false;  // an escape the text's end cuts off
        bool ok;
        // Eight hex digits can pass INT_MAX: read them unsigned.
        unsigned v = 0;
        // Goes in groups of four digits: for \U0001F600 v is first 1, then 1 shifted by 16 bits
        // with 0xF600 added, 0x1F600. It stops at the first bad group, since the next call would
        // set ok afresh.
        for (int i = 0; i < digits; i += 4) {
          const int n = digits - i < 4 ? digits - i : 4;
          v = (v << (4 * n)) | static_cast<unsigned>(HexValue(p + i, n, &ok));
          if (!ok) break;
        }
        // p still stands on the first digit, so what follows the escape letter is read as ordinary
        // text and \xZZ stays as written.
        if (!ok) {  // not hexadecimal: both characters stay
          out += '\\';
          out += e;
          break;
        }
        p += digits;
        if (e == 'x') {
          // A zero is left out, because the strings are handed on through c_str() and would end
          // there.
          if (v) out += static_cast<char>(v);
        } else if (v && v <= 0x10FFFF) {
          char buf[4];
          out.append(buf, static_cast<size_t>(EncodeCodePoint(static_cast<int>(v), buf)));
        }
        break;
      }
      default:
        out += '\\';
        out += e;
        break;
    }
  }
}

// Backslashes mean nothing here; the one escape is a doubled quote, so 'it''s' gives it's.
bool YAMLReader::ReadSingleQuoted(std::string& out) {
  out.clear();
  for (;;) {
    const char c = *p;
    if (!c) return false;
    if (c == '\'') {
      if (p[1] != '\'') {
        ++p;
        return true;
      }
      out += '\'';
      p += 2;
      continue;
    }
    if (c == '\n') ++yamlLine;
    else out += c;
    ++p;
  }
}

TmsRef* YAMLReader::ReadFlowValue() {
  SkipFlowSpace();
  std::string s;
  switch (*p) {
    case '"':
      ++p;
      if (!ReadDoubleQuoted(s)) {
        Fail("Unterminated string in YAML file");
        return nullptr;
      }
      return NewStringThing(interp, s.c_str(), line);
    case '\'':
      ++p;
      if (!ReadSingleQuoted(s)) {
        Fail("Unterminated string in YAML file");
        return nullptr;
      }
      return NewStringThing(interp, s.c_str(), line);
    case '[': ++p; return ReadFlowList();
    case '{': ++p; return ReadFlowMap();
    default: break;
  }
  // A bare value runs to a comma, a closing bracket or brace, or the line's end, and loses its
  // trailing blanks, so blanks inside it stay. With nothing before the comma, as in [,1], the
  // value is an empty string.
  const char* start = p;
  while (*p && *p != '\n' && *p != ',' && *p != ']' && *p != '}') ++p;
  if (!*p) {
    Fail("Ran off end of YAML file");
    return nullptr;
  }
  const char* end = p;
  while (end > start && IsBlank(end[-1])) --end;
  return ScalarValue(std::string(start, end));
}

TmsRef* YAMLReader::ReadFlowList() {
  // The inline readers call each other through ReadFlowValue, so this counter and not the frame
  // stack limits their recursion.
  if (++flowDepth > kMaxYamlNesting) {
    Fail(kTooDeep);
    return nullptr;
  }
  ListThing* list = NewListThing(interp, line);
  for (;;) {
    SkipFlowSpace();
    // Tested at the top of every pass, so a comma before the bracket is accepted and [1,] has one
    // element.
    if (*p == ']') {
      ++p;
      break;
    }
    if (!*p) {
      Fail("Ran off end of YAML file");
      break;
    }
    TmsRef* v = ReadFlowValue();
    if (failed) break;
    list->AddKeyed(nullptr, v);
    SkipFlowSpace();
    if (*p == ',') ++p;
    else if (*p != ']') {
      Fail("Missing comma in inline [] list in YAML file");
      break;
    }
  }
  --flowDepth;
  // Releasing the unfinished list also drops the elements it has taken so far.
  if (failed) {
    list->Release();
    return nullptr;
  }
  return list;
}

// Called with p just after the opening brace and returns with p after the closing one. Unlike a
// block key, a bare key here ends at the first colon whatever follows it, so {a:1} is read as a
// with the value 1.
TmsRef* YAMLReader::ReadFlowMap() {
  if (++flowDepth > kMaxYamlNesting) {
    Fail(kTooDeep);
    return nullptr;
  }
  ListThing* list = NewListThing(interp, line);
  std::string key;
  for (;;) {
    SkipFlowSpace();
    if (*p == '}') {
      ++p;
      break;
    }
    if (!*p) {
      Fail("Unterminated field name in YAML file");
      break;
    }
    if (*p == '"' || *p == '\'') {
      // The increment steps over the opening quote in the same expression that picks the reader
      // for it.
      const bool ok = *p++ == '"' ? ReadDoubleQuoted(key) : ReadSingleQuoted(key);
      if (!ok) {
        Fail("Unterminated field name in YAML file");
        break;
      }
      SkipBlanks();
      if (*p != ':') {
        Fail("Missing colon in YAML file");
        break;
      }
    } else {
      const char* start = p;
      while (*p && *p != ':') {
        if (*p == '\n') ++yamlLine;
        ++p;
      }
      if (!*p) {
        Fail("Unterminated field name in YAML file");
        break;
      }
      const char* end = p;
      while (end > start && IsBlank(end[-1])) --end;
      key.assign(start, end);
    }
    ++p;  // the colon
    SkipBlanks();
    TmsRef* v = ReadFlowValue();
    if (failed) break;
    list->AddKeyed(key.c_str(), v);
    SkipFlowSpace();
    if (*p == ',') ++p;
    else if (*p != '}') {
      Fail("Missing comma in YAML file");
      break;
    }
  }
  --flowDepth;
  if (failed) {
    list->Release();
    return nullptr;
  }
  return list;
}

// Where an item must be the last of its line.
ItemEnd YAMLReader::EndOfLine(const char* message) {
  // The text's end does not count as a line end, so a last line holding a value must be ended as
  // well.
  if (*p != '\n') {
    Fail(message);
    return kFailed;
  }
  return kLineDone;
}

// Opens or continues a mapping at the key's column, notes the key and pushes an empty frame for
// its value; PopFrame later joins the two.
ItemEnd YAMLReader::Key(const std::string& key, bool plain, int column) {
  // A list may stand at the same column as its key, so indentation did not close it. In "a:", "-
  // 1", "b: 2" the key b finds the sequence on top with a's mapping below, and pops the sequence
  // into a first.
  if (plain && Top().kind == kFrameSequence) {
    if (frames.size() < 2 || frames[frames.size() - 2].kind != kFrameMapping) {
      Fail("Unexpected array data in YAML");
      return kFailed;
    }
    PopFrame();
    if (failed) return kFailed;
  } else if (Top().kind != kFrameMapping) {
    if (Top().kind != kFrameEmpty) {
      Fail("Unexpected array data in YAML");
      return kFailed;
    }
    Top().kind = kFrameMapping;
    // Takes the key's real column: in "- a: 1" the frame was pushed with indent 1, the key stands
    // at column 2, and a line "  b: 2" then joins the same mapping.
    Top().indent = column;
    Top().list = NewListThing(interp, line);
  }
  Top().key = key;
  Push(column);
  if (failed) return kFailed;
  SkipBlanks();
  // The value follows on this line or on the more indented lines below.
  return *p == '\n' || !*p ? kLineDone : kNextItem;
}

// Reads one item: a key, a dash, an inline collection or a scalar. first is true for the item that
// begins its line. Columns are counted in bytes from lineStart, a tab being one.
ItemEnd YAMLReader::Item(bool first) {
  const int column = static_cast<int>(p - lineStart);
  while (frames.size() > 1 && column < Top().indent) {
    PopFrame();
    if (failed) return kFailed;
  }
  // Push may move the frames in memory, so t must not be used after a call that pushes.
  Frame& t = Top();
  const char c = *p;
  if (!c) return kTextDone;
  std::string s;
  if (c == '"' || c == '\'') {
    ++p;
    if (!(c == '"' ? ReadDoubleQuoted(s) : ReadSingleQuoted(s))) {
      Fail("Unterminated string in YAML file");
      return kFailed;
    }
    SkipBlanks();
    if (*p == ':') {
      if (p[1] != ' ') {
        Fail("Need space after colon in YAML");
        return kFailed;
      }
      ++p;
      SkipBlanks();
      return Key(s, false, column);
    }
    if (t.kind != kFrameEmpty) {
      Fail(c == '"' ? "Unexpected double-quoted data in YAML" : "Unexpected single-quoted data in YAML");
      return kFailed;
    }
    t.kind = kFrameSingle;
    t.single = NewStringThing(interp, s.c_str(), line);
    if (!first) ++t.indent;
    SkipBlanks();
    return EndOfLine("Extra stuff after string in YAML");
  }
  if (c == '-' && p[1] == ' ') {
    if (t.kind != kFrameEmpty && t.kind != kFrameSequence) {
      Fail("Unexpected list data in YAML");
      return kFailed;
    }
    if (t.kind == kFrameEmpty) {
      t.kind = kFrameSequence;
      t.indent = column;
      t.list = NewListThing(interp, line);
    }
    p += 1;
    SkipBlanks();
    // What belongs to the dash must stand to its right. Returning kNextItem lets the rest of the
    // line be an item of its own, so "- - 1" opens two sequences, at columns 0 and 2.
    Push(column + 1);
    if (failed) return kFailed;
    return *p == '\n' || !*p ? kLineDone : kNextItem;
  }
  if (c == '[' || c == '{') {
    if (t.kind != kFrameEmpty) {
      Fail(c == '[' ? "Unexpected inline list in YAML" : "Unexpected inline array in YAML");
      return kFailed;
    }
    ++p;
    TmsRef* v = c == '[' ? ReadFlowList() : ReadFlowMap();
    if (failed) return kFailed;
    Frame& now = Top();
    now.kind = kFrameSingle;
    now.single = v;
    if (!first) ++now.indent;
    SkipBlanks();
    return EndOfLine("Extra stuff after inline in YAML");
  }
  // A colon ends a key only before a blank, a line end or the text's end, so 12:30 stays one plain
  // text.
  const char* start = p;
  while (*p && *p != '\n' && !(*p == ':' && (p[1] == ' ' || p[1] == '\n' || !p[1]))) ++p;
  s.assign(start, p);
  if (*p == ':') {
    ++p;
    SkipBlanks();
    return Key(s, true, column);
  }
  if (t.kind != kFrameEmpty && t.kind != kFramePlain) {
    Fail("Unexpected data in YAML");
    return kFailed;
  }
  if (t.kind == kFrameEmpty) {
    t.kind = kFramePlain;
    // A value on its key's line needs a deeper indent than the key. In "a: 1", "b: 2" the frame
    // goes from 0 to 1, so b at column 0 closes it.
    if (!first) ++t.indent;
  }
  // A deeper line continues the plain text: "a: one" followed by "  two" gives "one two".
  if (!t.text.empty()) t.text += ' ';
  t.text += s;
  return EndOfLine("Unexpected missing eol in YAML");
}

// The tests stop at the first mismatch, so a shorter text is not read past its terminator.
bool IsSeparatorLine(const char* p) { return p[0] == '-' && p[1] == '-' && p[2] == '-' && p[3] == '\n'; }

void YAMLReader::ReadDocuments() {
  while (!failed) {
    // Lines holding nothing, or only blanks, are skipped.
    for (;;) {
      // Looks ahead with q and leaves p alone, so a line with content keeps its indentation.
      const char* q = p;
      while (IsBlank(*q)) ++q;
      if (*q != '\n') break;
      p = q + 1;
      ++yamlLine;
    }
    // Set before the blanks are skipped, so that Item measures the indentation as the column.
    lineStart = p;
    if (!*p) break;
    if (IsSeparatorLine(p)) {
      while (frames.size() > 1 && !failed) PopFrame();
      p += 4;
      ++yamlLine;
      // A separator that ends the text opens no new document, so "1", "---", "2", "---" gives two
      // documents and no trailing null.
      if (!*p || failed) break;
      Push(0);
      continue;
    }
    SkipBlanks();
    ItemEnd end = kNextItem;
    for (bool first = true; end == kNextItem; first = false) end = Item(first);
    if (end == kFailed || end == kTextDone) break;
    if (*p == '\n') {
      ++p;
      ++yamlLine;
    }
  }
  while (frames.size() > 1 && !failed) PopFrame();
}

}  // namespace

// The whole text must match: a sign, digits with an optional point, an exponent. 5., .5 and -1e3
// pass; a lone point, 1e, 0x10 and inf do not. Both the writer's quoting and ScalarValue depend on
// it, so a change here affects both directions.
int LooksLikeNumber(const char* s) {
  if (*s == '+' || *s == '-') ++s;
  int digits = 0;
  while (IsDigit(*s)) ++s, ++digits;
  if (*s == '.') {
    ++s;
    int fraction = 0;
    while (IsDigit(*s)) ++s, ++fraction;
    if (!digits && !fraction) return 0;
  } else if (!digits) {
    return 0;
  }
  if (*s == 'e' || *s == 'E') {
    ++s;
    if (*s == '+' || *s == '-') ++s;
    if (!IsDigit(*s)) return 0;
    while (IsDigit(*s)) ++s;
  }
  return *s == 0;
}

// Adds to out and keeps what is there; level sets the starting indentation and counts toward the
// nesting limit.
void YAMLwrite(TmsRef* value, Str& out, int level, int line) {
  CharBuf buf(1000);
  YamlWriter writer{buf, line};
  writer.Write(value, level);
  out.Append(buf.text);
}

int YAMLToText(TmsRef* value, int line, Str& out) {
  CharBuf buf(1000);
  YamlWriter writer{buf, line};
  // The elements of a list without keys become separate documents, matching the list that
  // ParseYAMLText returns; any other value is a single document.
  if (IsList(value) && !IsKeyed(value)) {
    const int n = value->ObjectCount();
    for (int i = 0; i < n; ++i) {
      writer.Write(value->ElementAt(i), 0);
      buf.AppendBytes("\n---\n", 5);
    }
  } else {
    writer.Write(value, 0);
  }
  buf.MoveTo(&out);
  return 1;
}

int WriteYAMLFile(TmsRef* value, const char* path, int line) {
  FILE* f = path ? OpenReplacing(path) : nullptr;
  if (!f) return 0;
  Str text;
  YAMLToText(value, line, text);
  // The reader wants every line ended, the last one too, so the file reads
  // back; the encoded text itself stays without a final line end.
  if (text.Len() == 0 || text.Text()[text.Len() - 1] != '\n') text.AppendChar('\n');
  // A short write counts as failure, and CloseReplacing is told of it. Errors in single values do
  // not change the result, since YAMLToText's return value is not used.
  const bool wrote = std::fwrite(text.Text(), 1, static_cast<size_t>(text.Len()), f) == static_cast<size_t>(text.Len());
  return CloseReplacing(f, wrote) ? 1 : 0;
}

// Returns a list of documents even for one value. A null text is read as an empty one, whose
// single document is null.
TmsRef* ParseYAMLText(Tamsel* interp, const char* text, int line) {
  YAMLReader reader;
  reader.Init(interp, text ? text : "", line);
  reader.ReadDocuments();
  if (reader.failed) {
    reader.Free();
    return nullptr;
  }
  ListThing* documents = reader.frames[0].list;
  // Clears the frames without releasing, because the one remaining list now goes to the caller.
  reader.frames.clear();
  return documents;
}

TmsRef* ReadYAMLFile(Tamsel* interp, const char* path, int line) {
  char* text = path ? ReadFileText(path) : nullptr;
  if (!text) return nullptr;
  TmsRef* value = ParseYAMLText(interp, text, line);
  // The reader worked on its own copy of the text, so the file's buffer can be freed.
  std::free(text);
  return value;
}
