#include <cinttypes>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>

#include "core/base/localefree.h"

// The C forms, integers and texts, and what only looks like a call: all pass.
// std::strtod(text, nullptr) in a comment is no call.
struct Folder {
  int tolower(int c) const { return c; }
};
double atof(const char* text);
std::string Sound(const char* t, FILE* f, int n, int64_t big, const Folder& folder) {
  char b[64];
  CFormat(b, sizeof b, "%.3f", 0.5);
  CPrint(f, "%g\n", CAtof(t) + CStrtod(t));
  double x = 0;
  CScan(t, "%lg", &x);
  std::snprintf(b, sizeof b, "%d%% %s %5.2s", n, t, t);
  std::snprintf(b, sizeof b, "%" PRId64 " of %zu",
                big, sizeof b);
  std::fprintf(f, n ? "%d\n" : "%x\n", n);
  int a = 0;
  std::sscanf(t, "%d %[^f] %*s", &a, b);
  const char* text = "strtod(t, nullptr) tolower('A')";
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s.imbue(std::locale("C"));
  return std::to_string(n) + std::to_string(a) + text + s.str() + std::to_string(folder.tolower(AsciiLower('A')));
}
