// Points and tracker locations from text files. Lines are read at most 259
// characters at a time and every field is bounded: a longer line or a field
// longer than 127 characters is skipped whole rather than cut into parts
// that would read as other points.
#include "app/ptimport.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scene/fields.h"
#include "scene/qili.h"

namespace {

constexpr int kLineMax = 259;
constexpr int kFieldMax = 127;

// Reads the next line into buf (kLineMax + 1 bytes, no line end); a longer
// line is consumed and reported as `tooLong`. False at the end of the file.
bool ReadLine(FILE* f, char* buf, bool* tooLong) {
  *tooLong = false;
  int n = 0;
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') {
    if (n < kLineMax) buf[n++] = static_cast<char>(c);
    else *tooLong = true;
  }
  if (c == EOF && n == 0 && !*tooLong) return false;
  if (n > 0 && buf[n - 1] == '\r') --n;
  buf[n] = 0;
  return true;
}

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

bool SameNameUpper(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
    if (!*a) return true;
  }
}

template <typename LineFn>
void ForEachLine(const char* path, LineFn fn) {
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return;
  char line[kLineMax + 1];
  bool tooLong = false;
  while (ReadLine(f, line, &tooLong))
    if (!tooLong) fn(line);
  std::fclose(f);
}

int AxisModeOf(QilI* scene) { return scene->GetInt(A_SCENE, ScnF::AxisMode); }

}  // namespace

Vector ScenePointFromFile(int axisMode, double x, double y, double z) {
  switch (axisMode) {
    case 1: return Vector{x, -z, y};
    case 2: return Vector{x, z, y};
    default: return Vector{x, y, z};
  }
}

bool ParsePointsLine(const char* line, Vector* pt, char* name) {
  name[0] = 0;
  char f[3][kFieldMax + 1];
  const char* p = line;
  for (auto& field : f)
    if (!NextField(&p, field)) return false;
  const char* rest = SkipBlanks(p);
  if (!*rest) {
    *pt = Vector{std::atof(f[0]), std::atof(f[1]), std::atof(f[2])};
    return true;
  }
  if (std::isdigit(static_cast<unsigned char>(*rest)) || *rest == '-') {
    // name x y z: the rest is z.
    std::snprintf(name, kLineMax + 1, "%s", f[0]);
    *pt = Vector{std::atof(f[1]), std::atof(f[2]), std::atof(rest)};
    return true;
  }
  // x y z name: the rest of the line, blanks included.
  std::snprintf(name, kLineMax + 1, "%s", rest);
  TrimEnd(name);
  *pt = Vector{std::atof(f[0]), std::atof(f[1]), std::atof(f[2])};
  return true;
}

bool ParseLocationLine(const char* line, Vector* pt, char* name) {
  name[0] = 0;
  double x, y, z;
  if (std::sscanf(line, "%lg%lg%lg %259[^\n]", &x, &y, &z, name) == 4) {
    TrimEnd(name);
    *pt = Vector{x, y, z};
    return name[0] != 0;
  }
  const char* p = line;
  char field[kFieldMax + 1];
  if (!NextField(&p, field)) return false;
  if (std::sscanf(p, "%lg%lg%lg", &x, &y, &z) != 3) return false;
  std::snprintf(name, kLineMax + 1, "%s", field);
  *pt = Vector{x, y, z};
  return true;
}

void ImportExtraPoints(QilI* scene, const char* path) {
  const int axisMode = AxisModeOf(scene);
  ForEachLine(path, [&](const char* line) {
    Vector pt;
    char name[kLineMax + 1];
    if (!ParsePointsLine(line, &pt, name)) return;
    const int h = scene->NewHelper();
    if (name[0]) scene->SetString(name, A_HELPER, h, HelpF::Name);
    scene->SetHelperPos(h, ScenePointFromFile(axisMode, pt.x, pt.y, pt.z));
  });
}

void ImportTrackerLocations(QilI* scene, const char* path) {
  FILE* probe = path ? std::fopen(path, "rb") : nullptr;
  if (!probe) return;
  std::fclose(probe);
  const int axisMode = AxisModeOf(scene);
  scene->DeselectAll();
  ForEachLine(path, [&](const char* line) {
    Vector pt;
    char name[kLineMax + 1];
    if (!ParseLocationLine(line, &pt, name)) return;
    int t = -1;
    const int n = scene->GetCount(A_TRACKER);
    Str other;
    for (int i = 0; i < n && t < 0; ++i) {
      scene->GetString(&other, A_TRACKER, i, TrkF::Name);
      if (SameNameUpper(other.Text(), name)) t = i;
    }
    if (t < 0) {
      t = scene->CreateTracker(scene->activeObject.row);
      scene->SetName(t, name);
      if (scene->playRate < 0) scene->SetDirection(t, 1);
    }
    const Vector seed = ScenePointFromFile(axisMode, pt.x, pt.y, pt.z);
    scene->Set(DT_VECTOR, &seed, sizeof seed, A_TRACKER, t, TrkF::LockPos);
    scene->SetInt(1, A_TRACKER, t, TrkF::IsSeed);
    scene->SetSelected(t, 1);
  });
}
