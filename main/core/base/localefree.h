// Numbers, names and keywords read and written the same in every locale.
// Files, scripts, the command connection and the assistant's answers always
// hold the C locale's "2.5" (never "2,5"), and ".TIF" is ".tif" under a
// Turkish locale as under any other: the user's language picks the texts
// shown, never how data is read.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// snprintf under the C locale; returns what snprintf returns.
int CFormat(char* buf, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// vsnprintf under the C locale.
int CVFormat(char* buf, size_t size, const char* format, va_list args);
// fprintf and vfprintf under the C locale.
int CPrint(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
int CVPrint(FILE* file, const char* format, va_list args);
// atof under the C locale (0 for null).
double CAtof(const char* text);
// strtod under the C locale; *end (when given) receives the end of the number.
double CStrtod(const char* text, char** end = nullptr);
// vsscanf under the C locale; returns what sscanf returns.
int CScan(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));
// fscanf under the C locale.
int CScanFile(FILE* file, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// The process's locale for a desktop program: the user's for texts and
// character classes, the C locale's for numbers.
void AdoptUserLocale();
// The decimal mark of the user's own locale (from the environment, as
// AdoptUserLocale reads it), '.' or ',': for reading what a person types
// into a number field; never for files, scripts or requests.
char UserDecimalMark();
// How the user's own locale writes a number's marks (its LC_NUMERIC, read
// from the environment as UserDecimalMark reads it): the decimal mark, '.'
// or ',', and the digit-group mark when it is a point or a comma (0 for none,
// or for a space of any width). For reading typed numbers only.
struct NumberMarks {
  char decimal = '.';
  char group = 0;
};
NumberMarks UserNumberMarks();

// ASCII letters folded, every other byte kept: the same in every locale.
inline int AsciiLower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
inline int AsciiUpper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
// strcasecmp and strncasecmp with ASCII folding only.
int AsciiCaseCompare(const char* a, const char* b);
int AsciiCaseCompareN(const char* a, const char* b, size_t n);
// strcasestr with ASCII folding only: the first place `text` holds `part`,
// or null.
const char* AsciiCaseFind(const char* text, const char* part);
