// Numbers in files are always written and read with the C locale's ".",
// whatever the process or thread locale says ("2.5", never "2,5").
#pragma once

#include <cstdarg>
#include <cstdint>

// snprintf under the C locale; returns what snprintf returns.
int CFormat(char* buf, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// atof under the C locale (0 for null).
double CAtof(const char* text);
// strtod under the C locale; *end receives the end of the number.
double CStrtod(const char* text, const char** end);
