/*
 * Parses path text into a list of owned names and writes such a list back as text. Parse drops the
 * old contents, gathers one name at a time and hands it to Push, which stores a malloc'd copy;
 * Clear and Pop free those copies. ToString escapes each name, so a separator inside a name
 * survives a round trip.
 */
#include "prefs/wfppath.h"

#include <cstdlib>
#include <cstring>

namespace {
char* DupBytes(const char* s, int n) {
  char* d = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
  QM_ASSERT(d != nullptr);
  std::memcpy(d, s, static_cast<size_t>(n));
  d[n] = 0;
  return d;
}
}  // namespace

void WFPPath::Clear() {
  for (char* n : names) std::free(n);
  names.Clear();
  absolute = 0;
}

void WFPPath::Push(const char* name) {
  const char* s = name ? name : "";
  names.Add(DupBytes(s, static_cast<int>(std::strlen(s))));
}

void WFPPath::Pop() {
  if (names.Count() == 0) return;
  std::free(names[names.Count() - 1]);
  names.RemoveAt(names.Count() - 1);
}

void WFPPath::Parse(const char* text) {
  Clear();
  if (!text) text = "";
  const char* p = text;
  if (*p == '/') {
    absolute = 1;
    ++p;
  }
  Str current;
  while (*p) {
    if (*p == '\\') {
      // Both characters are consumed together, so an escaped slash never reaches the separator
      // test below: a\/b/c gives the two names a/b and c.
      if (p[1] == '\\' || p[1] == '/') {
        current.AppendChar(p[1]);
        p += 2;
      } else {
        // A lone backslash stays; the next character is read normally.
        current.AppendChar('\\');
        ++p;
      }
      continue;
    }
    if (*p == '/') {
      if (!current.IsEmpty()) Push(current);
      current.Empty();
      ++p;
      continue;
    }
    current.AppendChar(*p++);
  }
  if (!current.IsEmpty()) Push(current);
}

void WFPPath::EscapeName(const char* name, Str* out) {
  out->Empty();
  if (!name) return;
  for (const char* p = name; *p; ++p) {
    if (*p == '/' || *p == '\\') out->AppendChar('\\');
    out->AppendChar(*p);
  }
}

void WFPPath::ToString(Str* out) const {
  out->Empty();
  if (absolute) out->Set("/");
  Str escaped;
  for (int i = 0; i < names.Count(); ++i) {
    if (i) out->AppendChar('/');
    EscapeName(names[i], &escaped);
    out->AppendStr(escaped);
  }
}
