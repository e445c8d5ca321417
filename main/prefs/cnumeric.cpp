#include "prefs/cnumeric.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {
// One C locale object for the process, made on first use.
locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// Switches the calling thread to the C locale for its lifetime.
class CLocaleScope {
public:
  CLocaleScope() : previous(uselocale(CLocale())) {}
  ~CLocaleScope() { uselocale(previous); }

private:
  locale_t previous;
};
}  // namespace

int CFormat(char* buf, int size, const char* format, ...) {
  CLocaleScope scope;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buf, static_cast<size_t>(size), format, args);
  va_end(args);
  return n;
}

double CAtof(const char* text) {
  if (!text) return 0;
  return strtod_l(text, nullptr, CLocale());
}

double CStrtod(const char* text, const char** end) {
  char* e = nullptr;
  double d = strtod_l(text, &e, CLocale());
  if (end) *end = e;
  return d;
}
