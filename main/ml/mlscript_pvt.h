// Argument helpers of the model script objects.
#pragma once

#include <string>

#include "script/imagething.h"
#include "script/listthing.h"
#include "script/tmsref.h"

class ImgBuffer;

namespace mlscript {

inline TmsRef* Arg(Tab<TmsRef*>& args, int i) { return i < args.Count() && args[i] ? args[i]->Evaluate() : nullptr; }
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
