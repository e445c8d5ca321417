/*
 * Converts between script values and JSON text in both directions. JsonWriter walks a value
 * recursively into a CharBuf, choosing object or array by whether a list has keys; JsonReader
 * descends through the text with a shared position pointer that each method moves past what it has
 * consumed. Both stop at kMaxJsonNesting, which bounds the recursion, and report faults through
 * Tamsel::ExecError with the script's line. A null pointer stands for JSON null in both
 * directions, and since the reader also returns it after a fault, the result alone doesn't tell
 * the two apart.
 */
#include "script/tmsjson.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "core/base/replacing.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/tmsref.h"
#include "script/text/utf8.h"
#include "script/values.h"

namespace {

const char kTooDeep[] = "JSON nested too deeply";

// Whole numbers as "%.0f", others with eight significant digits, both
// without regard to the locale; JSON has no NaN or infinity, so those are
// null.
void AppendNumber(CharBuf& out, double v) {
  if (!std::isfinite(v)) {
    out.AppendBytes("null", 4);
    return;
  }
  // Large enough for the longest whole double, which has 309 digits and perhaps a sign.
  char buf[400];
  // So 3.0 gives "3" and 1234567.891 gives "1234567.9". Fractions beyond eight significant digits
  // don't survive writing and reading back.
  std::to_chars_result r = v == std::round(v) ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0)
                                              : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 8);
  out.AppendBytes(buf, static_cast<int>(r.ptr - buf));
}

void AppendSpaces(CharBuf& out, int n) {
  static const char kSpaces[] = "                                                                ";
  // Goes out in blocks of up to 64: 150 spaces are 64, 64 and 22. Zero or less adds nothing.
  while (n > 0) {
    int k = n < 64 ? n : 64;
    out.AppendBytes(kSpaces, k);
    n -= k;
  }
}

void EscapeInto(CharBuf& out, const char* p, int n) { WFJSONEscapeBytes(p, n, &out); }

void AppendQuoted(CharBuf& out, const char* text) {
  out.AppendBytes("\"", 1);
  EscapeInto(out, text ? text : "", text ? static_cast<int>(std::strlen(text)) : 0);
  out.AppendBytes("\"", 1);
}

// One writer serves one JSONwrite call, so the nesting fault is reported once per call, not once
// per program.
struct JsonWriter {
  CharBuf& out;
  int line;
  bool tooDeepReported = false;

  int Write(TmsRef* value, int level);
  void WriteObject(ListThing* list, int level);
  void WriteArray(TmsRef* list, int level);
};

// Picks the form by the value's type name. The result is 1 when this value could be written and -1
// when it is of an unknown type or a list too deep.
int JsonWriter::Write(TmsRef* value, int level) {
  if (!value) {
    out.AppendBytes("null", 4);
    return 1;
  }
  const char* type = value->TypeName();
  if (!std::strcmp(type, "Double")) {
    AppendNumber(out, value->ToDouble());
  } else if (!std::strcmp(type, "Boolean")) {
    Str text;
    value->ToStr(text);
    out.AppendBytes(text.Text(), text.Len());
  } else if (!std::strcmp(type, "String")) {
    Str text;
    value->ToStr(text);
    out.AppendBytes("\"", 1);
    EscapeInto(out, text.Text(), text.Len());
    out.AppendBytes("\"", 1);
  } else if (!std::strcmp(type, "List")) {
    // Lists at levels 0 to kMaxJsonNesting - 1 are written, counting from the level the caller
    // started with.
    if (level >= kMaxJsonNesting) {
      // Reported once for the whole value, which may hold many deep branches.
      if (!tooDeepReported) Tamsel::ExecError(value->interp, kTooDeep, line);
      tooDeepReported = true;
      return -1;
    }
    ListThing* list = dynamic_cast<ListThing*>(value);
    // One keyed element is enough to make the whole list an object. An empty list has no keys and
    // is written as "[]", even if it was read from "{}".
    if (list && list->KeyedCount() > 0) WriteObject(list, level);
    else WriteArray(value, level);
  } else {
    Tamsel::ExecError(value->interp, "Unknown object type in JSONwrite, must be List, String, Double, or null", line);
    return -1;
  }
  return 1;
}

void JsonWriter::WriteObject(ListThing* list, int level) {
  const int n = list->ObjectCount();
  if (n == 0) {
    out.AppendBytes("{}", 2);
    return;
  }
  out.AppendBytes("{\n", 2);
  for (int i = 0; i < n; ++i) {
    AppendSpaces(out, 2 * (level + 1));
    // There may be fewer keys than elements, so the index is checked. An element without a key is
    // named by its position from 1: a second one becomes "element2".
    const char* key = i < list->keys.Count() ? list->keys[i] : nullptr;
    if (key && *key) {
      AppendQuoted(out, key);
    } else {
      char name[32];
      std::snprintf(name, sizeof name, "\"element%d\"", i + 1);
      out.Append(name);
    }
    out.AppendBytes(": ", 2);
    Write(list->ElementAt(i), level + 1);
    out.AppendBytes(i + 1 < n ? ",\n" : "\n", i + 1 < n ? 2 : 1);
  }
  // Members are indented one step deeper than the closing brace. The opening brace isn't indented,
  // because it follows a key or the indentation the caller has written.
  AppendSpaces(out, 2 * level);
  out.AppendBytes("}", 1);
}

void JsonWriter::WriteArray(TmsRef* list, int level) {
  const int n = list->ObjectCount();
  if (n == 0) {
    out.AppendBytes("[]", 2);
    return;
  }
  // Short lists of numbers stay on one line, as "[1, 2, 3]"; 17 numbers, or a list holding a null,
  // take a line for each element.
  if (n <= 16 && AllElementsNumbers(list)) {
    out.AppendBytes("[", 1);
    for (int i = 0; i < n; ++i) {
      if (i) out.AppendBytes(", ", 2);
      Write(list->ElementAt(i), 0);
    }
    out.AppendBytes("]", 1);
    return;
  }
  out.AppendBytes("[\n", 2);
  for (int i = 0; i < n; ++i) {
    AppendSpaces(out, 2 * (level + 1));
    Write(list->ElementAt(i), level + 1);
    out.AppendBytes(i + 1 < n ? ",\n" : "\n", i + 1 < n ? 2 : 1);
  }
  AppendSpaces(out, 2 * level);
  out.AppendBytes("]", 1);
}

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// State for one parse. `depth` counts the open containers, and `scratch` holds the last quoted
// text until the next one is read, so its content must be used or moved before parsing on.
struct JsonReader {
  Tamsel* interp;
  int line;
  int depth = 0;
  // Set when the nesting limit is passed: every open level then gives up
  // without reporting further faults of its own.
  bool abandoned = false;
  std::string scratch;

  TmsRef* Value(const char** pos);
  void Fail(const char* message) {
    if (!abandoned) Tamsel::ExecError(interp, message, line);
  }
  // Reads a quoted text after its opening quote into scratch; false at the
  // end of the text.
  bool QuotedText(const char** pos);
  TmsRef* Array(const char** pos);
  TmsRef* Object(const char** pos);
  TmsRef* Number(const char** pos);
  TmsRef* Word(const char** pos);
  // After an element: true when the container goes on, false when it ended
  // at *pos (closing character taken) or failed (*failed set).
  bool Separator(const char** pos, char close, bool* failed);
  bool Enter() {
    if (depth >= kMaxJsonNesting) {
      // Reported before `abandoned` is set, because Fail is silent afterwards. `depth` isn't
      // raised on this path, so the caller must return without lowering it.
      Fail(kTooDeep);
      abandoned = true;
      return false;
    }
    ++depth;
    return true;
  }
};

void SkipSpace(const char** pos) {
  while (IsJsonSpace(**pos)) ++*pos;
}

// Ordinary characters are copied in runs and escapes one by one. On success *pos is past the
// closing quote; on failure it is at the end of the text.
bool JsonReader::QuotedText(const char** pos) {
  scratch.clear();
  const char* p = *pos;
  for (;;) {
    const char* run = p;
    while (*p && *p != '"' && *p != '\\') ++p;
    scratch.append(run, static_cast<size_t>(p - run));
    if (!*p) {
      *pos = p;
      return false;
    }
    if (*p == '"') {
      *pos = p + 1;
      return true;
    }
    // Reading one ahead stays within the text, since the backslash is followed at worst by the
    // terminating zero.
    const char e = p[1];
    switch (e) {
      case '"': scratch += '"'; p += 2; break;
      case '\\': scratch += '\\'; p += 2; break;
      case 'b': scratch += '\b'; p += 2; break;
      case 'f': scratch += '\f'; p += 2; break;
      case 'n': scratch += '\n'; p += 2; break;
      case 'r': scratch += '\r'; p += 2; break;
      case 't': scratch += '\t'; p += 2; break;
      case 'u': {
        p += 2;
        char bytes[4];
        scratch.append(bytes, static_cast<size_t>(WFJSONDecodeEscape(&p, bytes)));
        break;
      }
      // Steps over the backslash only, so that the next turn meets the terminator and reports the
      // text as unterminated.
      case 0: scratch += '\\'; p += 1; break;
      // An unknown escape is kept as written: \q stays a backslash and a q.
      default: scratch += '\\'; scratch += e; p += 2; break;
    }
  }
}

bool JsonReader::Separator(const char** pos, char close, bool* failed) {
  SkipSpace(pos);
  if (**pos == ',') {
    ++*pos;
    SkipSpace(pos);
    // A comma just before the closing character is accepted, so "[1,2,]" has two elements.
    if (**pos == close) {
      ++*pos;
      return false;
    }
    return true;
  }
  if (**pos == close) {
    ++*pos;
    return false;
  }
  *failed = true;
  Fail(**pos ? "Missing comma in JSON file" : "Ran off end of JSON file");
  return false;
}

TmsRef* JsonReader::Array(const char** pos) {
  if (!Enter()) return nullptr;
  ListThing* list = NewListThing(interp, line);
  bool failed = false;
  for (;;) {
    SkipSpace(pos);
    if (!**pos) {
      failed = true;
      Fail("Ran off end of JSON file");
      break;
    }
    if (**pos == ']') {
      ++*pos;
      break;
    }
    // A faulty element doesn't end the array: its fault is reported, a null is added and reading
    // goes on if a separator follows. "[1,,2]" thus gives 1, null and 2 with one fault.
    list->AddKeyed(nullptr, Value(pos));
    // `abandoned` is tested first, because the position then still lies inside the container that
    // was too deep and a separator would be meaningless there.
    if (abandoned || !Separator(pos, ']', &failed)) break;
  }
  --depth;
  if (failed || abandoned) {
    list->Release();  // discards the partly built list
    return nullptr;
  }
  return list;
}

TmsRef* JsonReader::Object(const char** pos) {
  if (!Enter()) return nullptr;
  ListThing* list = NewListThing(interp, line);
  bool failed = false;
  std::string name;
  for (;;) {
    SkipSpace(pos);
    if (!**pos) {
      failed = true;
      Fail("Ran off end of JSON file");
      break;
    }
    if (**pos == '}') {
      ++*pos;
      break;
    }
    if (**pos != '"') {
      failed = true;
      Fail("Missing quoted field name in JSON file");
      break;
    }
    ++*pos;
    if (!QuotedText(pos)) {
      failed = true;
      Fail("Unterminated field name in JSON file");
      break;
    }
    // Moved out of scratch, because reading the value may overwrite it. The name is local to this
    // call, so nested objects can't disturb it.
    name.swap(scratch);
    SkipSpace(pos);
    if (**pos != ':') {
      failed = true;
      Fail(**pos ? "Missing colon in JSON file" : "Ran off end of JSON file");
      break;
    }
    ++*pos;
    list->AddKeyed(name.c_str(), Value(pos));
    if (abandoned || !Separator(pos, '}', &failed)) break;
  }
  --depth;
  if (failed || abandoned) {
    list->Release();
    return nullptr;
  }
  return list;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

TmsRef* JsonReader::Number(const char** pos) {
  const char* start = *pos;
  const char* p = start;
  if (*p == '-') ++p;
  int digits = 0;
  while (IsDigit(*p)) ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) ++p, ++digits;
  }
  // Digits on either side of the point will do, so "5." and "-.5" pass while "-" and "-." fail.
  if (!digits) {
    *pos = p;
    Fail("JSON Number with no digits");
    return nullptr;
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!IsDigit(*p)) {
      *pos = p;
      Fail("JSON Number with no exponent digits");
      return nullptr;
    }
    while (IsDigit(*p)) ++p;
  }
  *pos = p;
  double v = 0;
  std::from_chars_result r = std::from_chars(start, p, v);
  // from_chars leaves v unchanged when out of range, so the text is converted again: "1e999"
  // becomes infinity, which AppendNumber would write as null.
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow gives an infinity and underflow zero, as the C library does.
    const std::string text(start, p);
    v = CStrtod(text.c_str(), nullptr);
  }
  return NewDoubleThing(interp, line, v);
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Takes the whole run of letters before comparing, so "nullable" isn't read as null. Case is
// ignored, and a bad word is consumed, which lets the container go on after it.
TmsRef* JsonReader::Word(const char** pos) {
  const char* start = *pos;
  while (IsAsciiLetter(**pos)) ++*pos;
  const size_t n = static_cast<size_t>(*pos - start);
  if (n == 4 && !AsciiCaseCompareN(start, "true", 4)) return NewBooleanThing(interp, 1, line);
  if (n == 5 && !AsciiCaseCompareN(start, "false", 5)) return NewBooleanThing(interp, 0, line);
  if (n == 4 && !AsciiCaseCompareN(start, "null", 4)) return nullptr;
  Fail("Bad identifier in JSON");
  return nullptr;
}

TmsRef* JsonReader::Value(const char** pos) {
  SkipSpace(pos);
  const char c = **pos;
  if (!c) {
    Fail("Ran off end of JSON file");
    return nullptr;
  }
  if (c == '"') {
    ++*pos;
    if (!QuotedText(pos)) {
      Fail("Unterminated string constant in JSON file");
      return nullptr;
    }
    return NewStringThing(interp, scratch.c_str(), line);
  }
  if (c == '[') {
    ++*pos;
    return Array(pos);
  }
  if (c == '{') {
    ++*pos;
    return Object(pos);
  }
  if (c == '-' || IsDigit(c)) return Number(pos);
  if (IsAsciiLetter(c)) return Word(pos);
  // The position stays on the bad character, so an enclosing container usually reports a missing
  // comma as well and is discarded.
  Fail("Bad character in JSON file");
  return nullptr;
}

}  // namespace

// `level` sets the indentation of nested lines and counts towards the nesting limit; 0 suits a
// value that stands alone.
int JSONwrite(TmsRef* value, CharBuf& out, int level, int line) {
  JsonWriter writer{out, line};
  return writer.Write(value, level);
}

int JSONToText(TmsRef* value, int line, Str& out) {
  CharBuf buf(1000);
  const int result = JSONwrite(value, buf, 0, line);
  buf.AppendBytes("\n", 1);
  buf.MoveTo(&out);
  return result;
}

// Returns 0 when the path is null or the file can't be opened, written or put in place; otherwise
// the writer's own 1 or -1. JSONToText already ends with a newline, so the file ends with two.
int WriteJSONFile(TmsRef* value, const char* path, int line) {
  FILE* f = path ? OpenReplacing(path) : nullptr;
  if (!f) return 0;
  Str text;
  const int result = JSONToText(value, line, text);
  const bool wrote = std::fwrite(text.Text(), 1, static_cast<size_t>(text.Len()), f) == static_cast<size_t>(text.Len()) &&
                     std::fputc('\n', f) != EOF;
  return CloseReplacing(f, wrote) ? result : 0;
}

// Reads a single value and leaves *pos just after it, so a caller can continue with the text that
// follows.
TmsRef* ParseJSONValue(Tamsel* interp, const char** pos, int line) {
  JsonReader reader{interp, line};
  return reader.Value(pos);
}

TmsRef* ReadJSONFile(Tamsel* interp, const char* path, int line) {
  char* text = path ? ReadFileText(path) : nullptr;
  if (!text) return nullptr;
  const char* pos = text;
  TmsRef* value = ParseJSONValue(interp, &pos, line);
  // Can be freed at once: numbers have been converted and strings were built from the reader's
  // scratch, not from this text.
  std::free(text);
  return value;
}

// Adds no surrounding quotes. The result is built in a separate buffer, since escaping can
// lengthen the text while it is still being read.
void JSONEscapeString(Str& s) {
  CharBuf buf(s.Len() + 16);
  EscapeInto(buf, s.Text(), s.Len());
  buf.MoveTo(&s);
}

// A null element counts as not a number. An empty list gives 1, so WriteArray deals with that case
// before asking.
int AllElementsNumbers(TmsRef* list) {
  const int n = list->ObjectCount();
  for (int i = 0; i < n; ++i) {
    TmsRef* e = list->ElementAt(i);
    if (!e || std::strcmp(e->TypeName(), "Double")) return 0;
  }
  return 1;
}
