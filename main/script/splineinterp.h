// A 1-D natural cubic spline that a script builds from points it adds in
// order of increasing x, evaluates anywhere and inverts. It touches nothing
// in the scene.
#pragma once

#include "script/tmsref.h"

class SplineInterpolatorThing : public TmsRef {
public:
  SplineInterpolatorThing(Tamsel* interp, int line) : TmsRef(interp, line) {}
  ~SplineInterpolatorThing() override;
  // Copies the points; the copy sets itself up again when first used.
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsList; }
  const char* TypeName() override { return "SplineInterpolator"; }
  // By address, in units of the object's size: 0 only for itself.
  double Compare(TmsRef* other) override;
  int ObjectCount() override { return count; }
  // A new point (x, y) of the index-th pair added, from 1.
  TmsRef* ObjectAt(int index, int line) override;
  // "Add"(x, y), "Interpolate"(x), "Invert"(y).
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

  void Add(double x, double y);
  // False when the x values do not strictly increase: the spline has no
  // meaning then and nothing is evaluated.
  bool SetUp();
  // The spline's value at t; SetUp must have succeeded.
  double Interpolate(double t);
  // The x at which the spline takes the value y, assuming monotonic y
  // values; SetUp must have succeeded.
  double Invert(double y);

  int count = 0;
  int capacity = 0;
  double* xs = nullptr;
  double* ys = nullptr;
  double* y2 = nullptr;  // valid while setUp is 1
  int setUp = 0;
};
