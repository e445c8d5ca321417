// UTF-8 routines. A character is one valid UTF-8 sequence or one byte that is
// not part of one (an invalid byte); no byte is ever lost: an invalid byte b
// is carried as the code point 0xDC00 + b and written back as that byte.
#pragma once

#include "core/base/str.h"
#include "core/base/tab.h"

// The code point at p, or -1 when the byte there starts no valid sequence
// (overlong forms and values above U+10FFFF are invalid; surrogates are
// valid). `length` (may be null) receives the bytes taken, 1 for an invalid
// byte. A NUL byte is the code point 0 of length 1.
int DecodeUtf8Char(const char* p, int* length);
// The same under its other name.
inline int utf8_decode4(const char* p, int* length) { return DecodeUtf8Char(p, length); }
// DecodeUtf8Char, but a surrogate (U+D800 to U+DFFF, which no valid text
// holds) also counts as an invalid byte: -1 with length 1. The assistant's
// tokenizer reads its input so.
int DecodeUtf8Scalar(const char* p, int* length);

// One entry per character (out emptied first); returns the invalid bytes.
int Utf8ToCodePoints(const char* text, Tab<int>& out);
// Replaces `out` by the UTF-8 text of the entries: 0xDC01..0xDCFF become the
// single byte, 0xDC00 nothing, entries above 0x10FFFF (or negative) are
// dropped. Returns the number of entries not written as UTF-8: those from
// 0xDC00 to 0xDCFF and the dropped ones.
int CodePointsToUtf8(const Tab<int>& cps, Str& out);
int Utf8Length(const Str& s);
int UTF8CharCount(const char* text);
// Appends the UTF-8 form of cp (1 to 4 bytes); nothing above 0x10FFFF or
// below 0.
void AppendCodePoint(Str& s, int cp);
// Writes the UTF-8 form of cp into out (room for 4 bytes, no terminator);
// returns the bytes written, 0 above 0x10FFFF or below 0.
int EncodeCodePoint(int cp, char* out);
// Characters from `start` (0-based; negative counts from the end, clamped at
// the first; past the end gives nothing), at most `length` (all when
// negative). Invalid bytes are copied unchanged.
void Utf8SubString(Str& out, const char* text, int start, int length);
// Characters start .. start+count-1 (start >= 0).
void UTF8SubStr(Str* out, const char* text, int start, int count);

// A transliteration entry: a code point and its code-page 1252 text.
struct Utf8TranslitEntry {
  int codePoint;
  const char* text;
};
// A new malloc'd text in code page 1252 (caller frees): ASCII bytes are
// copied; every other character is looked up by bisection in `table` (sorted
// by code point); missing ones and invalid bytes give `replacement`, or
// nothing when it is 0.
char* Utf8To1252(const char* text, int replacement, const Utf8TranslitEntry* table, int count);
