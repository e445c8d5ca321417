// JSON text to script values and back: a list with at least one keyed
// element is an object, a list without keys an array; numbers, strings,
// booleans and the absent value are JSON's numbers, strings, true/false and
// null. Errors go to the interpreter as run-time errors.
#pragma once

#include "core/base/str.h"
#include "prefs/json.h"

class Tamsel;
class TmsRef;

// Arrays and objects open inside one another at most this deep, reading and
// writing, so a hostile text or value cannot exhaust the stack.
constexpr int kMaxJsonNesting = 512;

// Appends the text of value laid out for nesting level `level` (0 at the
// top). 1, or -1 when value itself cannot be written (nothing appended, the
// error reported at `line`); an element that cannot be written leaves its
// list's result at 1.
int JSONwrite(TmsRef* value, CharBuf& out, int level, int line);
// The whole text with one line end, moved into out; JSONwrite's result.
int JSONToText(TmsRef* value, int line, Str& out);
// The text and one more line end into the file; 0 when it cannot be opened
// or written, else JSONwrite's result.
int WriteJSONFile(TmsRef* value, const char* path, int line);

// One value read at *pos, which is left on the first character after it. A
// new value (count 0), or null for null and after an error.
TmsRef* ParseJSONValue(Tamsel* interp, const char** pos, int line);
// The first value of the file; null without a message when it cannot be read.
TmsRef* ReadJSONFile(Tamsel* interp, const char* path, int line);

// The string's JSON form without the enclosing quotes.
void JSONEscapeString(Str& s);
// 1 when every element is present and a number (also for an empty list).
int AllElementsNumbers(TmsRef* list);
