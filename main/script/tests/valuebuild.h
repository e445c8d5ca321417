// Script values built in tests: numbers, texts, lists and keyed lists, each
// new with reference count 0 (a list takes its elements).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

#include "script/listthing.h"
#include "script/geomthings.h"
#include "script/tamsel.h"
#include "script/values.h"

struct ValueBuild {
  Tamsel* interp;
  TmsRef* Num(double v) const { return NewDoubleThing(interp, 1, v); }
  TmsRef* Text(const char* s) const { return NewStringThing(interp, s, 1); }
  TmsRef* Truth(int t) const { return NewBooleanThing(interp, t, 1); }
  TmsRef* List(std::initializer_list<TmsRef*> items) const {
    ListThing* list = NewListThing(interp, 1);
    for (TmsRef* v : items) list->AddKeyed(nullptr, v);
    return list;
  }
  TmsRef* Keyed(std::initializer_list<std::pair<const char*, TmsRef*>> items) const {
    ListThing* list = NewListThing(interp, 1);
    for (const auto& kv : items) list->AddKeyed(kv.first, kv.second);
    return list;
  }
  // A list holding one list, holding one list ... `depth` lists in all.
  TmsRef* Nested(int depth) const {
    TmsRef* v = Num(1);
    for (int i = 0; i < depth; ++i) v = List({v});
    return v;
  }
};

// The standard output of a shell command, or "failed" when it exits non-zero.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (!f) return "failed";
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return pclose(f) == 0 ? out : "failed";
}
