#include <cstdarg>
#include <cstdio>

// The helper itself may call what it wraps.
int CVFormat(char* buf, size_t size, const char* format, va_list args) { return std::vsnprintf(buf, size, format, args); }
