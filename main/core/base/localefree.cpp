/*
 * Formats, scans and compares text independently of the locale the process runs under. The printf
 * and scanf wrappers switch the calling thread to one shared C locale for the length of a call,
 * while CAtof and CStrtod pass that locale as an argument and switch nothing. The case functions
 * consult no locale at all.
 */
#include "core/base/localefree.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace {
// One C locale object for the process, made on first use.
locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// Switches the calling thread to the C locale for the scope's lifetime.
class CNumericScope {
public:
  // uselocale changes this thread only and returns what was in force, so scopes nest and other
  // threads keep their locale.
  CNumericScope() : previous_(uselocale(CLocale())) {}
  ~CNumericScope() { uselocale(previous_); }
  CNumericScope(const CNumericScope&) = delete;
  CNumericScope& operator=(const CNumericScope&) = delete;

private:
  locale_t previous_;
};

int VScanFileInC(FILE* file, const char* format, va_list args) {
  CNumericScope scope;
  return std::vfscanf(file, format, args);
}
}  // namespace

int CVFormat(char* buf, size_t size, const char* format, va_list args) {
  CNumericScope scope;
  return std::vsnprintf(buf, size, format, args);
}

int CFormat(char* buf, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = CVFormat(buf, static_cast<size_t>(size), format, args);
  va_end(args);
  return n;
}

int CVPrint(FILE* file, const char* format, va_list args) {
  CNumericScope scope;
  return std::vfprintf(file, format, args);
}

int CPrint(FILE* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = CVPrint(file, format, args);
  va_end(args);
  return n;
}

double CAtof(const char* text) {
  if (!text) return 0;
  return strtod_l(text, nullptr, CLocale());
}

double CStrtod(const char* text, char** end) { return strtod_l(text, end, CLocale()); }

int CScan(const char* text, const char* format, ...) {
  CNumericScope scope;
  va_list args;
  va_start(args, format);
  int n = std::vsscanf(text, format, args);
  va_end(args);
  return n;
}

int CScanFile(FILE* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = VScanFileInC(file, format, args);
  va_end(args);
  return n;
}

void AdoptUserLocale() {
  std::setlocale(LC_ALL, "");
  // Must follow the LC_ALL call, which sets the numeric category too and would undo this one.
  std::setlocale(LC_NUMERIC, "C");
}

char UserDecimalMark() { return UserNumberMarks().decimal; }

NumberMarks UserNumberMarks() {
  NumberMarks marks;
  // A locale object built from the environment, because after AdoptUserLocale the process's own
  // numeric category is "C" and would report '.' for every user.
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (!user) return marks;
  const char* decimal = nl_langinfo_l(RADIXCHAR, user);
  if (decimal && std::strcmp(decimal, ",") == 0) marks.decimal = ',';
  const char* group = nl_langinfo_l(THOUSEP, user);
  if (group && (std::strcmp(group, ",") == 0 || std::strcmp(group, ".") == 0)) marks.group = group[0];
  freelocale(user);
  return marks;
}

int AsciiCaseCompareN(const char* a, const char* b, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    const int x = AsciiLower(static_cast<unsigned char>(a[k]));
    const int y = AsciiLower(static_cast<unsigned char>(b[k]));
    if (x != y) return x - y;
    // Here x equals y, so both strings ended together; going on would read past their terminators.
    if (x == 0) return 0;
  }
  return 0;
}

// The largest size_t as the limit leaves only a difference or the terminator to end the
// comparison.
int AsciiCaseCompare(const char* a, const char* b) { return AsciiCaseCompareN(a, b, static_cast<size_t>(-1)); }

const char* AsciiCaseFind(const char* text, const char* part) {
  const size_t n = std::strlen(part);
  for (; *text; ++text)
    if (AsciiCaseCompareN(text, part, n) == 0) return text;
  // Reached with text at its terminator: an empty part is found even in an empty text, as strstr
  // does.
  return n == 0 ? text : nullptr;
}
