// The scripts' 2-D image points, 3-D vectors and 3x4 transforms. They are
// immutable: setting an attribute builds a changed copy and assigns it to
// the place that held the value; the two-operand operators reach them as
// member functions named by the operator's text.
#pragma once

#include <cstddef>

#include "script/tmsref.h"

// Immutable values of `n` doubles.
template <int n>
class TmsFixedThing : public TmsRef {
public:
  TmsFixedThing(Tamsel* interp, int line, const double* values) : TmsRef(interp, line) {
    for (int i = 0; i < n; ++i) v[i] = values[i];
  }
  TmsRef* Evaluate() override { return this; }
  // Copies them only when `out` is not null.
  int GetComponents(double* out) override {
    for (int i = 0; out && i < n; ++i) out[i] = v[i];
    return n;
  }
  // 0 when every double is exactly equal, else 1.
  double Compare(TmsRef* other) override;
  double v[n];

protected:
  // A value of this class holding `values`, assigned to target (which then
  // holds the only reference). Always 1.
  int AssignChanged(const double* values, TmsRef* target);
};

class PointThing : public TmsFixedThing<2> {
public:
  using TmsFixedThing::TmsFixedThing;
  TmsRef* Clone() override;
  int Kind() override { return kTmsPoint; }
  char* ToCString(char* buf, int size) override;
  void ToStr(Str& out) override;
  const char* TypeName() override { return "Point"; }
  void Describe(char* buf) override;
  TmsRef* GetAttr(const char* name, int line) override;
  bool GetNumberAttr(const char* name, double* out) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};

class VectorThing : public TmsFixedThing<3> {
public:
  using TmsFixedThing::TmsFixedThing;
  TmsRef* Clone() override;
  int Kind() override { return kTmsVector; }
  char* ToCString(char* buf, int size) override;
  void ToStr(Str& out) override;
  const char* TypeName() override { return "Vector"; }
  void Describe(char* buf) override;
  TmsRef* GetAttr(const char* name, int line) override;
  bool GetNumberAttr(const char* name, double* out) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
  // A loop reading vertices makes and drops a vector at each step, so the
  // memory of freed vectors is kept on a per-thread list for the next.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);
};

// Rows A, B, C of the matrix, then the position: a point p as a row maps to
// p R + P.
class TransformThing : public TmsFixedThing<12> {
public:
  using TmsFixedThing::TmsFixedThing;
  TmsRef* Clone() override;
  int Kind() override { return kTmsTransform; }
  const char* TypeName() override { return "Transform"; }
  void Describe(char* buf) override;
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};

// Each result has reference count 0.
PointThing* NewPointThing(Tamsel* interp, const double* uv, int line);
VectorThing* NewVectorThing(Tamsel* interp, const double* xyz, int line);
TransformThing* NewTransformThing(Tamsel* interp, const double* elements, int line);

// The rotation of the "orient" angles (degrees) into the nine elements of R.
void RotationFromOrient(const double* degrees, double* r);
