// WFPPath: a parsed preset path. Path texts separate names with "/"; inside a
// name "/" is written "\/" and "\" is written "\\"; nothing else is escaped.
#pragma once

#include "core/base/str.h"
#include "core/base/tab.h"

class WFPPath {
public:
  WFPPath() = default;
  ~WFPPath() { Clear(); }
  WFPPath(const WFPPath&) = delete;
  WFPPath& operator=(const WFPPath&) = delete;

  // Replaces the contents by the parse of `text` (null parses as ""). Empty
  // names (from "//" or a trailing "/") are dropped.
  void Parse(const char* text);
  // "/" when absolute, then the escaped names joined by "/".
  void ToString(Str* out) const;
  static void EscapeName(const char* name, Str* out);
  void Clear();

  // Appends a copy of `name`; Pop removes and frees the last name.
  void Push(const char* name);
  void Pop();
  int Count() const { return names.Count(); }
  const char* operator[](int i) const { return names[i]; }

  Tab<char*> names;  // malloc'd, owned; top-down
  int absolute = 0;
};
