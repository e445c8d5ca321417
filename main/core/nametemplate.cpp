/*
 * Matches in one forward pass without backtracking, storing captures in a table indexed by letter,
 * then expands the output text from that table. The expansion is built in a separate string and
 * assigned last, which is how a failure leaves the output as it was. Name shot_012.exr with
 * template $A_$B.exr turns the output $B-$A into 012-shot.
 */
#include "core/nametemplate.h"

#include <cstring>
#include <string>

const char kNameTemplateSeparators[] = ".,:;/\\()-_[]{}|<>";

namespace {

// strchr also finds the terminating zero, so without the first test the end of a string would
// count as a separator.
bool IsSeparator(char c, const char* separators) { return c != 0 && std::strchr(separators, c) != nullptr; }
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }
// "$" and a capital letter followed by a separator or the end.
bool IsVariable(const char* p, const char* separators) {
  return p[0] == '$' && IsCapital(p[1]) && (p[2] == 0 || IsSeparator(p[2], separators));
}

}  // namespace

int MatchNameTemplate(const char* name, const char* pattern, Str& output, const char* separators) {
  if (!separators || !*separators) separators = kNameTemplateSeparators;
  if (!std::strchr(output.Text(), '$')) return 1;
  if (!name || !pattern) return 0;
  std::string captures[26];
  bool captured[26] = {};
  if (*name || *pattern) {
    if (!*name || !*pattern) return 0;
    const char* n = name;
    const char* t = pattern;
    while (*n && *t) {
      if (!IsVariable(t, separators)) {
        if (*n != *t) return 0;
        ++n;
        ++t;
        continue;
      }
      const int letter = t[1] - 'A';
      if (captured[letter]) return 0;
      const char* end = n;
      while (*end && !IsSeparator(*end, separators)) ++end;
      captures[letter].assign(n, static_cast<size_t>(end - n));
      captured[letter] = true;
      n = end;
      t += 2;
      // The separator that ended the capture and the template's byte after
      // the variable pass together, uncompared.
      if (*n && *t) {
        ++n;
        ++t;
      }
    }
    // Both must end together: name a_ against template $A fails here with a byte left over.
    if (*n || *t) return 0;
  }
  std::string filled;
  for (const char* p = output.Text(); *p;) {
    if (IsVariable(p, separators)) {
      const int letter = p[1] - 'A';
      if (!captured[letter]) return 0;
      filled += captures[letter];
      p += 2;
    } else {
      filled.push_back(*p++);
    }
  }
  output = filled.c_str();
  return 1;
}
