// The line parsers of points and tracker-location files. Every field is
// bounded: a field longer than 127 characters makes its line skipped whole
// rather than cut into parts that would read as other points.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ptimport.h"

#include "core/base/localefree.h"

namespace {

constexpr int kLineMax = 259;
constexpr int kFieldMax = 127;

const char* SkipBlanks(const char* p) {
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// The next blank-separated field into out (kFieldMax + 1 bytes); false when
// there is none or it is too long.
bool NextField(const char** p, char* out) {
  const char* s = SkipBlanks(*p);
  const char* e = s;
  while (*e && !std::isspace(static_cast<unsigned char>(*e))) ++e;
  const size_t len = static_cast<size_t>(e - s);
  if (len == 0 || len > kFieldMax) return false;
  std::memcpy(out, s, len);
  out[len] = 0;
  *p = e;
  return true;
}

void TrimEnd(char* s) {
  size_t n = std::strlen(s);
  while (n > 0 && std::isspace(static_cast<unsigned char>(s[n - 1]))) s[--n] = 0;
}

}  // namespace

Vector ScenePointFromFile(int axisMode, double x, double y, double z) {
  switch (axisMode) {
    case 1: return Vector{x, -z, y};
    case 2: return Vector{x, z, y};
    default: return Vector{x, y, z};
  }
}

bool ParsePointsLine(const char* line, Vector* pt, char* name, bool* nameLast) {
  name[0] = 0;
  if (nameLast) *nameLast = false;
  char f[3][kFieldMax + 1];
  const char* p = line;
  for (auto& field : f)
    if (!NextField(&p, field)) return false;
  const char* rest = SkipBlanks(p);
  if (!*rest) {
    *pt = Vector{CAtof(f[0]), CAtof(f[1]), CAtof(f[2])};
    return true;
  }
  if (std::isdigit(static_cast<unsigned char>(*rest)) || *rest == '-') {
    // name x y z: the rest is z.
    std::snprintf(name, kLineMax + 1, "%s", f[0]);
    *pt = Vector{CAtof(f[1]), CAtof(f[2]), CAtof(rest)};
    return true;
  }
  // x y z name: the rest of the line, blanks included.
  if (nameLast) *nameLast = true;
  std::snprintf(name, kLineMax + 1, "%s", rest);
  TrimEnd(name);
  *pt = Vector{CAtof(f[0]), CAtof(f[1]), CAtof(f[2])};
  return true;
}

bool ParseLocationLine(const char* line, Vector* pt, char* name, bool* nameLast) {
  name[0] = 0;
  if (nameLast) *nameLast = false;
  double x, y, z;
  if (CScan(line, "%lg%lg%lg %259[^\n]", &x, &y, &z, name) == 4) {
    TrimEnd(name);
    *pt = Vector{x, y, z};
    if (nameLast) *nameLast = true;
    return name[0] != 0;
  }
  const char* p = line;
  char field[kFieldMax + 1];
  if (!NextField(&p, field)) return false;
  if (CScan(p, "%lg%lg%lg", &x, &y, &z) != 3) return false;
  std::snprintf(name, kLineMax + 1, "%s", field);
  *pt = Vector{x, y, z};
  return true;
}

