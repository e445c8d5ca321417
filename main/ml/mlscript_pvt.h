// Argument helpers of the model script objects.
#pragma once

#include <string>

#include "script/imagething.h"
#include "script/listthing.h"
#include "script/tmsref.h"

class ImgBuffer;

namespace mlscript {

inline TmsRef* Arg(Tab<TmsRef*>& args, int i) { return i < args.Count() && args[i] ? args[i]->Evaluate() : nullptr; }
// The argument count and the first four arguments, evaluated (null past
// the end).
struct CallArgs {
  int n;
  TmsRef *a0, *a1, *a2, *a3;
};
inline CallArgs ArgsOf(Tab<TmsRef*>& args) {
  return {args.Count(), Arg(args, 0), Arg(args, 1), Arg(args, 2), Arg(args, 3)};
}
inline bool Is(TmsRef* v, int kind) { return v && v->Kind() == kind; }
inline int Rounded(TmsRef* v) { return TmsToInt(v->ToDouble()); }
inline std::string TextOf(TmsRef* v) {
  Str s;
  if (v) v->ToStr(s);
  return s.Text();
}
// A new image object holding a reference to the buffer, or null.
inline TmsRef* ImageObject(Tamsel* interp, int line, ImgBuffer* b) {
  return b ? new QilImageThing(interp, line, b) : nullptr;
}

}  // namespace mlscript
