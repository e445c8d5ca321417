// The preset store's own small JSON library: a node tree (WFJson), a
// recursive reader that also takes trailing commas and capitalised literals,
// and an indenting writer whose layout is part of the preset file format.
#pragma once

#include "core/base/str.h"

class WFJson;

enum WFJsonKind {
  WFJ_null = 0,
  WFJ_dbl = 1,
  WFJ_bool = 2,
  WFJ_str = 3,
  WFJ_array = 4,
  WFJ_assoc = 5,  // an object: an associative list
};

// The members of an array or object, in the order read or added. Duplicate
// keys are kept; lookups take the first of a name.
class WFJsonList {
public:
  WFJsonList() = default;
  ~WFJsonList() { Clear(); }
  WFJsonList(const WFJsonList&) = delete;
  WFJsonList& operator=(const WFJsonList&) = delete;

  // Appends the node (ownership passes) and, when `name` is not null, a copy
  // of the name. Objects are always given names, arrays never.
  void Add(const char* name, WFJson* node);
  // The same with a malloc'd name that the list takes over.
  void AddOwned(char* name, WFJson* node);
  void Clear();  // frees names and nodes (recursively) and both arrays

  char** names = nullptr;   // parallel to values for objects ("ky"), else unused
  int nameCount = 0, nameCapacity = 0;
  WFJson** values = nullptr;
  int valueCount = 0, valueCapacity = 0;
};

class WFJson {
public:
  explicit WFJson(int kind = WFJ_null);  // arrays and objects get an empty list
  ~WFJson();                            // frees the payload
  WFJson(const WFJson&) = delete;
  WFJson& operator=(const WFJson&) = delete;

  static WFJson* NewDbl(double d);
  static WFJson* NewBool(bool b);
  static WFJson* NewStr(const char* text);  // copies; null gives ""
  static WFJson* NewArray();
  static WFJson* NewAssoc();

  // 1 and a copy of the text when this is an object whose first member named
  // `name` is a string; else 0 with `out` unchanged.
  int GetString(const char* name, Str* out) const;
  // The first member of that name of an object; null when none or not an
  // object.
  WFJson* Find(const char* name) const;
  // Members of an array or object (0 for other kinds).
  int Count() const { return list ? list->valueCount : 0; }
  WFJson* At(int i) const { return list->values[i]; }
  const char* KeyAt(int i) const { return list->names[i]; }
  // Adds a member (objects) or element (arrays: name null).
  void Add(const char* name, WFJson* node) { list->Add(name, node); }

  int ty;
  union {
    double dval = 0;    // WFJ_dbl; WFJ_bool: 1.0 or 0.0
    char* text;         // WFJ_str: owned
    WFJsonList* list;   // WFJ_array, WFJ_assoc: owned
  };
};

// The writer's buffer: always NUL-terminated; the capacity doubles until the
// text and its terminator fit.
class CharBuf {
public:
  explicit CharBuf(int initialCapacity = 1000);
  ~CharBuf();
  CharBuf(const CharBuf&) = delete;
  CharBuf& operator=(const CharBuf&) = delete;

  void Append(const char* s);
  void AppendBytes(const char* s, int n);
  // Hands the text to `out` (the buffer is left empty).
  void MoveTo(Str* out);

  char* text;
  int length = 0;
  int capacity;
};

// Reader state: a position in a NUL-terminated text, advanced past what was
// read. Nesting deeper than kMaxDepth arrays and objects is refused, so that
// outside text (files, the clipboard) cannot exhaust the stack.
struct WFJsonReader {
  static constexpr int kMaxDepth = 256;
  explicit WFJsonReader(const char* text) : pos(text) {}
  const char* pos;
  int depth = 0;
};

// Reads one value at the reader's position. The caller owns the result; null
// with `error` set (one of the fixed messages) on failure. The text after the
// value is not examined.
WFJson* WFJSONread(WFJsonReader* reader, Str* error);
// The same over a whole text, for convenience.
WFJson* WFJSONread(const char* text, Str* error);

// Appends the node's text at indent level `level` (two spaces a level). A
// null node is written "null". Returns 1; 0 with "Unknown object type in
// WFJSONwrite" for a node of unknown kind. Numbers are always written with
// "." whatever the locale; infinities as 1e999 / -1e999 (which read back as
// infinities) and NaN as null, so the file stays readable.
int WFJSONwrite(const WFJson* node, CharBuf* buf, int level, Str* error);
// Empties `out`, writes the node at level 0 into a 1000-byte buffer, adds
// "\n" and hands the text over. Returns WFJSONwrite's result.
int WFJSONToStr(const WFJson* node, Str* out, Str* error);
// The escaped form of a text (ASCII only): \t \n \r \" \\, other control
// bytes and every non-ASCII character as \uXXXX (surrogate pairs above
// U+FFFF; a byte b that is not part of UTF-8, a surrogate's bytes included,
// as \uDCbb, which reads back as that byte).
void WFJSONEscape(const char* text, CharBuf* buf);
// The same for `length` bytes, which may hold NUL (written \u0000). Every
// JSON writer of the program escapes through it, so every reader of its
// files gets the same bytes back.
void WFJSONEscapeBytes(const char* text, int length, CharBuf* buf);
// After "\u" at *pos: the escape (with the low half of a surrogate pair that
// follows a high half) as bytes at `out`, at most 4; returns how many. A lone
// \uDC80 to \uDCFF gives the one byte the writer kept; \u0000 gives none.
int WFJSONDecodeEscape(const char** pos, char* out);
