// Stand-in for the scene objects' time stamps and decimal parsing until the
// scene subsystem provides them; the preset tree takes its uids from here.
#pragma once

#include <cstdint>

// A new time stamp in 100 ns ticks since 1601-01-01 UTC, strictly greater
// than every earlier result in this process. Thread-safe.
int64_t CurrentTimeStamp();
// An optional minus sign and the decimal digits at the start of `text`,
// stopping at the first other character; no overflow check; 0 without
// digits or for null. 64 bits wide, since preset uids go through it.
int64_t ParseDecimalInt(const char* text);
