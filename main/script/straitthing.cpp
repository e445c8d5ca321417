/*
 * Wraps a Strait solver as a script value, so a script can collect lines and points for the lens
 * calibration and read back each line's error. Attribute and method requests first move to the
 * scene's thread when they come from another one. Call then tries the line methods by name,
 * argument count and kind, and passes what it has not matched to the lens solver base. The handle
 * and its solver are tied by reference count: the constructor adds one and the destructor gives it
 * back.
 */
#include "script/straitthing.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "lens/strait.h"
#include "script/lenssolverthing.h"
#include "script/sceneframe.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

TmsRef* Value(TmsRef* v) { return v ? v->Evaluate() : nullptr; }
bool IsKind(TmsRef* v, int kind) { return Value(v) && Value(v)->Kind() == kind; }

}  // namespace

QilStraitThing::QilStraitThing(Tamsel* in, int at, int obj, Strait* s) : TmsRef(in, at), object(obj), solver(s) {
  solver->AddRef();
}

QilStraitThing::~QilStraitThing() { solver->Release(); }

// Orders handles by solver address, so two handles are equal exactly when they share a solver; any
// other kind of value compares as 1.
double QilStraitThing::Compare(TmsRef* other) {
  auto* o = dynamic_cast<QilStraitThing*>(other);
  if (!o) return 1;
  return solver < o->solver ? -1 : solver > o->solver ? 1 : 0;
}

// Needs a buffer of at least 256 bytes; longer text would be cut.
void QilStraitThing::Describe(char* buf) { std::snprintf(buf, 256, "QilStrait %p", static_cast<void*>(solver)); }

TmsRef* QilStraitThing::GetAttr(const char* name, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return GetAttr(name, at); });
  return LensSolverAttrOrError(*solver, this, name, at);
}

int QilStraitThing::SetAttr(const char* name, TmsRef* value, TmsRef*) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, nullptr); });
  return LensSolverSetAttrOrError(*solver, this, name, value);
}

TmsRef* QilStraitThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  Strait& s = *solver;
  const int n = args.Count();
  // The comma runs the method first and then gives null, the result of a call without a value.
  if (n == 0 && std::strcmp(name, "AddLine") == 0) return s.AddLine(), nullptr;
  if (n == 0 && std::strcmp(name, "CullLine") == 0) return s.CullLine(), nullptr;
  if (n == 1 && std::strcmp(name, "AddPoint") == 0 && IsKind(args[0], kTmsPoint)) {
    double p[2] = {0, 0};
    if (Value(args[0])->GetComponents(p) >= 2) s.AddPoint(p[0], p[1]);
    return nullptr;
  }
  if (n == 1 && std::strcmp(name, "LineErr") == 0 && IsKind(args[0], kTmsNumber)) {
    const double i = std::rint(Value(args[0])->ToDouble());
    // The index comes from the script: outside the lines it is the script's error.
    if (!(i >= 0 && i < s.LineCount())) {
      Str m;
      m.Printf("LineErr: no line %g (the lines are 0 to %d)", i, s.LineCount() - 1);
      Tamsel::ExecError(interp, m, at);
      return nullptr;
    }
    if (!s.lensModel) {
      Tamsel::ExecError(interp, "LineErr: no lens model (call SetLensType first)", at);
      return nullptr;
    }
    return NewDoubleThing(interp, at, s.LineRMS(static_cast<int>(i)));
  }
  return LensSolverCallMethod(s, this, name, args, at);
}

TmsRef* NewStraitThing(Tamsel* interp, int object, int line) {
  // The creator's own reference may go only after the handle has added its reference; released
  // earlier, the solver would be deleted under the handle.
  auto* s = new Strait(interp->scene, object);
  auto* thing = new QilStraitThing(interp, line, object, s);
  s->Release();  // the script value holds the one reference
  return thing;
}
