/*
 * Writes floating-point numbers through the printf family, GLib and std::to_string, with formats
 * that are literal, chosen at run time or passed in. The decimal mark of the printf forms follows
 * the locale's LC_NUMERIC.
 */
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

#include <glib.h>

void PrintF(double x) { printf("%f\n", x); }
void PrintG(FILE* f, double x) { std::fprintf(f, "%.3g", x); }
// The L in the format reads a long double, so the cast must stay with it.
void PrintE(char* b, double x) { std::sprintf(b, "%-8.2Le", static_cast<long double>(x)); }
void PrintA(char* b, double x) { std::snprintf(b, 64, "%a", x); }
void PrintChoice(char* b, bool whole, double x) {
  std::snprintf(b, 64, whole ? "%d" : "%.2f", whole ? static_cast<int>(x) : x);
}
// Argument 2 serves as the integer, the field width and the precision: x = 1.5 and n = 3 print "3
// 1.500" where the mark is a point.
void PrintPositional(char* b, double x, int n) { std::snprintf(b, 64, "%2$d %1$*2$.*2$f", x, n); }
void PrintAny(char* b, const char* format, va_list args) { std::vsnprintf(b, 64, format, args); }
void PrintFile(FILE* f, const char* format, va_list args) { vfprintf(f, format, args); }
// The text is newly allocated, and the caller releases it with g_free.
char* PrintGlib(double x) { return g_strdup_printf("%g", x); }

std::string ShowLiteral() { return std::to_string(0.5); }
// The cast comes before the division to keep the half: n = 3 gives 1.5, not 1.
std::string ShowCast(int n) { return std::to_string(static_cast<double>(n) / 2); }
std::string ShowDeclared(const char* t) {
  double x = 0;
  std::sscanf(t, "%d", reinterpret_cast<int*>(&x));
  return std::to_string(x);
}
