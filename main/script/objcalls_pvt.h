// What the two halves of the camera and object member dispatcher share: the
// call's arguments, read by index.
#pragma once

#include <cstring>

#include "core/base/tab.h"

class Tamsel;
class TmsRef;

struct CallArgs {
  Tab<TmsRef*>& args;
  int n;
  const char* name;
  bool Is(const char* want, int count) const { return n == count && std::strcmp(name, want) == 0; }
  // The evaluated argument, null past the end.
  TmsRef* At(int i) const;
  bool Number(int i) const;
  // The argument rounded to the nearest integer (a number).
  int Int(int i) const;
};

// The lens and anamorphic methods; false when none takes the call.
bool CallLensMember(Tamsel* interp, int row, const CallArgs& c, int line, TmsRef** result);
