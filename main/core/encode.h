// The two text encodings of web requests: Base64 (RFC 4648, standard
// alphabet with "=" padding), used for the Basic authorisation value and for
// uploaded data, and the form encoding of POST bodies.
#pragma once

#include "core/base/str.h"

// Writes the Base64 encoding of n bytes and a terminating 0 into out and
// returns the number of characters written (without the 0). out must hold at
// least Base64EncodedSize(n) bytes. n >= 0.
int Base64Encode(const void* bytes, int n, char* out);

// Room Base64Encode needs for n bytes, terminator included: 4*((n+2)/3)+1.
inline int Base64EncodedSize(int n) { return 4 * ((n + 2) / 3) + 1; }

// Appends the form encoding of text to out: digits, ASCII letters, "-", "."
// and "_" stay, a blank becomes "+", every other byte "%XX" (upper-case hex).
// A null text appends nothing.
void FormEncode(const char* text, Str& out);

// The stricter encoding of the assistant's requests: as FormEncode, but
// only digits, ASCII letters and "_" stay ("-" and "." become %2D and %2E).
void URLEncode(const char* text, Str& out);
