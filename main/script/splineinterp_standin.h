// Stand-in for the scripts' spline interpolator until the curve fitting it
// drives is built: an object with its type name and no members.
#pragma once

#include "script/tmsref.h"

class SplineInterpolatorThing : public TmsRef {
public:
  SplineInterpolatorThing(Tamsel* interp, int line) : TmsRef(interp, line) {}
  TmsRef* Clone() override { return new SplineInterpolatorThing(interp, line); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  const char* TypeName() override { return "SplineInterpolator"; }
  double Compare(TmsRef* other) override { return other == this ? 0 : 1; }
};
