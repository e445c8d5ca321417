// Typed reads of one field of a scene row for the item objects: a field
// that is missing or of another type (a damaged file) reads as the
// fallback, never as a bad path.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/base/str.h"
#include "scene/types/datatypes.h"
#include "scene/qili.h"

inline int RowInt(QilI* s, int table, int row, int field, int otherwise) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : otherwise;
}

inline double RowDouble(QilI* s, int table, int row, int field, double otherwise) {
  const int type = s->GetSafeType(table, row, field);
  if (type == DT_DBL) return s->GetDouble(table, row, field);
  return type == DT_INT ? s->GetInt(table, row, field) : otherwise;
}

inline std::string RowText(QilI* s, int table, int row, int field) {
  if (s->GetSafeType(table, row, field) != DT_STR) return "";
  Str text;
  s->GetString(&text, table, row, field);
  return text.Text();
}

// A 64-bit id as decimal digits; "0" when missing.
inline std::string RowUniqueId(QilI* s, int table, int row, int field) {
  int64_t id = 0;
  if (s->GetSafeType(table, row, field) == DT_LONG) s->Get(DT_LONG, &id, sizeof id, table, row, field);
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64, id);
  return text;
}

inline Vector RowVector(QilI* s, int table, int row, int field) {
  Vector p{0, 0, 0};
  if (s->GetSafeType(table, row, field) == DT_VECTOR) s->Get(DT_VECTOR, &p, sizeof p, table, row, field);
  return p;
}
