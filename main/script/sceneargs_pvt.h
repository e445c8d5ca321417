// The arguments of one scene-object member call, evaluated once, with the
// tests the members' argument lists make.
#pragma once

#include <string>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "script/tmsref.h"

struct SceneArgs {
  static constexpr int kMost = 5;
  explicit SceneArgs(Tab<TmsRef*>& args) : n(args.Count()) {
    for (int i = 0; i < n && i < kMost; ++i) v[i] = args[i] ? args[i]->Evaluate() : nullptr;
  }
  // Exactly `count` arguments, each of the kind.
  bool All(int count, int kind) const {
    if (n != count) return false;
    for (int i = 0; i < count; ++i)
      if (!v[i] || v[i]->Kind() != kind) return false;
    return true;
  }
  bool Strings(int count) const { return All(count, kTmsString); }
  // Exactly `count` arguments, each a value of any kind.
  bool Values(int count) const {
    if (n != count) return false;
    for (int i = 0; i < count; ++i)
      if (!v[i]) return false;
    return true;
  }
  bool IsKind(int i, int kind) const { return i < n && v[i] && v[i]->Kind() == kind; }
  std::string Text(int i) const {
    Str t;
    if (i < kMost && v[i]) v[i]->ToStr(t);
    return t.Text();
  }
  int n;
  TmsRef* v[kMost] = {};
};
