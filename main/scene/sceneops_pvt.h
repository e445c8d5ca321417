// Small readers shared by the scene-level edits and the upgrade steps: a
// value where the slot holds the expected type, a default elsewhere, so
// data from a file never trips an assertion.
#pragma once

#include <cstdint>

#include "scene/types/datatypes.h"
#include "scene/scene.h"

namespace sceneops {

inline int IntOr(Scene* s, int def, int a0, int a1 = -1, int a2 = -1, int a3 = -1) {
  return s->GetSafeType(a0, a1, a2, a3) == DT_INT ? s->GetInt(a0, a1, a2, a3) : def;
}
inline double DoubleOr(Scene* s, double def, int a0, int a1 = -1, int a2 = -1, int a3 = -1) {
  return s->GetSafeType(a0, a1, a2, a3) == DT_DBL ? s->GetDouble(a0, a1, a2, a3) : def;
}
inline int64_t LongOr(Scene* s, int64_t def, int a0, int a1 = -1, int a2 = -1, int a3 = -1) {
  if (s->GetSafeType(a0, a1, a2, a3) != DT_LONG) return def;
  int64_t v;
  s->Get(DT_LONG, &v, 8, a0, a1, a2, a3);
  return v;
}
inline bool IsList(Scene* s, int a0, int a1 = -1, int a2 = -1, int a3 = -1) {
  return s->GetSafeType(a0, a1, a2, a3) == DT_LIS;
}
// Elements of a list, 0 when the slot holds none.
inline int ListCount(Scene* s, int a0, int a1 = -1, int a2 = -1, int a3 = -1) {
  return IsList(s, a0, a1, a2, a3) ? s->GetCount(a0, a1, a2, a3) : 0;
}
// The element type of a list (its default's type), DT_NUL for no list.
int ListElemType(Scene* s, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
// Rows of a root table, 0 when it is missing.
inline int Rows(Scene* s, int table) {
  return s->GetSafeType(table) == DT_NOD ? s->GetCount(table) : 0;
}
// Fields of a row (or children of table 0 when row is -1).
inline int Fields(Scene* s, int table, int row) { return s->GetSafeCount(table, row); }

}  // namespace sceneops
