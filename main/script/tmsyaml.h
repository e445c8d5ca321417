// YAML text to script values and back, in block style: a list with keys is a
// mapping, a list without keys a sequence. The reader takes what the writer
// writes and a little more: plain, single- and double-quoted scalars, inline
// lists and maps, and documents separated by "---" lines. A text is a stream
// of documents: reading gives one element per document, and a list without
// keys is written as one document per element.
#pragma once

#include "core/base/str.h"

class Tamsel;
class TmsRef;

// Lists open inside one another at most this deep, reading and writing.
constexpr int kMaxYamlNesting = 512;

// Appends the text of value laid out at nesting level `level`; a value of no
// YAML type appends nothing and is reported at `line`.
void YAMLwrite(TmsRef* value, Str& out, int level, int line);
// Replaces out by the whole text (no final line end after a single
// document); always 1.
int YAMLToText(TmsRef* value, int line, Str& out);
// 1, or 0 when the file cannot be opened or written.
int WriteYAMLFile(TmsRef* value, const char* path, int line);

// A new list with one element per document (an empty document is an absent
// element), or null after an error, which is reported with the YAML line.
TmsRef* ParseYAMLText(Tamsel* interp, const char* text, int line);
// Null without a message when the file cannot be read.
TmsRef* ReadYAMLFile(Tamsel* interp, const char* path, int line);

// The whole text is a number: an optional sign, digits with an optional
// fraction or a point and digits, and an optional exponent.
int LooksLikeNumber(const char* text);
