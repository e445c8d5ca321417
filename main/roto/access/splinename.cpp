/*
 * Makes spline names by searching for one that no row of the spline table has, and derives the
 * base name of an image layer from its file path.
 */
#include "roto/access/splinename.h"

#include <string>
#include <unordered_set>

#include "scene/types/fields.h"
#include "scene/qili.h"

Str MakeUniqueSplineName(QilI* scene, const char* base, bool forceNumber) {
  std::unordered_set<std::string> taken;
  for (int r = 0, n = scene->GetSafeCount(A_SPLINE); r < n; ++r) {
    if (scene->GetSafeType(A_SPLINE, r, SplF::Name) != DT_STR) continue;
    Str name;
    scene->GetString(&name, A_SPLINE, r, SplF::Name);
    taken.insert(name.Text());
  }
  Str out;
  // A free base is returned bare unless a number is forced; otherwise the lowest free number is
  // added, so with "Spline1" and "Spline3" taken the result is "Spline2".
  if (!forceNumber && !taken.count(base)) {
    out.Set(base);
    return out;
  }
  // At most one number per spline is taken, so the search ends soon.
  for (int n = 1; n <= 2147483646; ++n) {
    std::string candidate = std::string(base) + std::to_string(n);
    if (taken.count(candidate)) continue;
    out.Set(candidate.c_str());
    return out;
  }
  return out;
}

// "shots/matte07.png" gives "matte": folder, extension and trailing digits go. A name of digits
// alone ends up empty and becomes "Alpha".
Str AlphaLayerName(const char* path) {
  std::string name(path ? path : "");
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  else if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    const std::string ext = name.substr(dot + 1);
    const bool frameNumber = !ext.empty() && ext.find_first_not_of("0123456789") == std::string::npos;
    if (!frameNumber) name.erase(dot);
  }
  while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
  if (name.size() > 15) name.resize(15);
  Str out;
  out.Set(name.empty() ? "Alpha" : name.c_str());
  return out;
}
