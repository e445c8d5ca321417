/*
 * Changes letter case and compares texts without regard to case through narrow and wide library
 * calls, whose idea of a letter's case can follow the locale's LC_CTYPE.
 */
#include <cctype>
#include <cstring>
#include <strings.h>
#include <cwctype>
#include <cwchar>
#include <algorithm>
#include <string>

int Lower(int c) { return tolower(c); }
int Upper(int c) { return toupper(c); }
int StdLower(int c) { return std::tolower(c); }
int StdUpper(int c) { return std::toupper(c); }
wint_t WideLower(wint_t c) { return std::towlower(c); }
wint_t WideUpper(wint_t c) { return towupper(c); }
bool SameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }
// Only the first three characters count, so "abcd" and "ABCx" match.
bool SameStart(const char* a, const char* b) { return ::strncasecmp(a, b, 3) == 0; }
bool Holds(const char* a, const char* b) { return strcasestr(a, b) != nullptr; }
bool SameWide(const wchar_t* a, const wchar_t* b) { return wcscasecmp(a, b) == 0; }
bool SameWideStart(const wchar_t* a, const wchar_t* b) { return wcsncasecmp(a, b, 3) == 0; }
#define FOLD(c) toupper(c)
// The global ::tolower has one signature; std::tolower also has a template form in <locale>, which
// can keep the compiler from deducing the function argument.
void LowerAll(std::string& s) { std::transform(s.begin(), s.end(), s.begin(), ::tolower); }
