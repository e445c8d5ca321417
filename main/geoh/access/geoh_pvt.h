// Helpers the GeoH object operations share: typed reads of object and mesh
// fields that tolerate a slot of another type, the sorted unique-id lists
// and rows by unique id.
#pragma once

#include <cstdint>

#include "core/transform.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/scene.h"

namespace geoh {

inline Transform Identity() { return Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}; }
// a then b.
inline Transform Mul(const Transform& a, const Transform& b) {
  Transform out;
  XformMul(&out, &a, &b);
  return out;
}
// The general inverse (a singular 3×3 part gives zeros).
inline Transform Inverse(const Transform& a) {
  Transform out;
  XformInvert(&out, &a);
  return out;
}

inline bool IsList(Scene* db, int table, int row, int field) {
  return db->GetSafeType(table, row, field) == DT_LIS;
}
inline int ListCount(Scene* db, int table, int row, int field) {
  return IsList(db, table, row, field) ? db->GetCount(table, row, field) : 0;
}
inline int IntOr(Scene* db, int def, int table, int row, int field) {
  return db->GetSafeType(table, row, field) == DT_INT ? db->GetInt(table, row, field) : def;
}
inline double DoubleOr(Scene* db, double def, int table, int row, int field) {
  return db->GetSafeType(table, row, field) == DT_DBL ? db->GetDouble(table, row, field) : def;
}
inline int64_t LongOr(Scene* db, int64_t def, int table, int row, int field) {
  if (db->GetSafeType(table, row, field) != DT_LONG) return def;
  int64_t v = 0;
  db->Get(DT_LONG, &v, 8, table, row, field);
  return v;
}
inline int64_t LongAt(Scene* db, int table, int row, int field, int i) {
  int64_t v = 0;
  db->Get(DT_LONG, &v, 8, table, row, field, i);
  return v;
}
inline int IntAt(Scene* db, int table, int row, int field, int i) {
  int v = 0;
  db->Get(DT_INT, &v, 4, table, row, field, i);
  return v;
}
inline Transform XformOr(Scene* db, int table, int row, int field) {
  Transform t = Identity();
  if (db->GetSafeType(table, row, field) == DT_TRANSFORM)
    db->Get(DT_TRANSFORM, &t, sizeof t, table, row, field);
  return t;
}

int64_t ObjUid(Scene* db, int row);
int64_t MeshUid(Scene* db, int row);
int ObjByUid(Scene* db, int64_t uid);   // -1 for 0 or unknown
int MeshByUid(Scene* db, int64_t uid);  // -1 for 0 or unknown
bool IsCameraRow(Scene* db, int row);
bool IsLockedRow(Scene* db, int row);  // field 64 non-zero
bool Backward(Scene* db);              // the scene's GeoH tracking direction

// Ascending int64 lists: the index of id, or -1 with *at the insert place.
int FindSortedId(Scene* db, int table, int row, int field, int64_t id, int* at);
void InsertSortedId(Scene* db, int table, int row, int field, int64_t id);
void RemoveSortedId(Scene* db, int table, int row, int field, int64_t id);
// Ascending int lists.
int FindSortedInt(Scene* db, int table, int row, int field, int value, int* at);

// Calls f(child row) for each GeoH child of row in list order. The list
// must mirror the parent links: an id that names no object, an object whose
// parent link names another, and an id not above the one before it (a
// repeat) are passed over, so a damaged list cannot visit an object twice.
template <typename F>
void ForEachGeoHChild(Scene* db, int row, F&& f) {
  const int64_t self = ObjUid(db, row);
  int64_t previous = 0;
  for (int i = 0, n = ListCount(db, A_OBJ, row, ObjF::GeoHChildren); i < n; ++i) {
    const int64_t id = LongAt(db, A_OBJ, row, ObjF::GeoHChildren, i);
    if (i > 0 && id <= previous) continue;
    previous = id;
    const int c = ObjByUid(db, id);
    if (c >= 0 && LongOr(db, 0, A_OBJ, c, ObjF::GeoHParent) == self) f(c);
  }
}

}  // namespace geoh
