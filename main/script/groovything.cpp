/*
 * Matches attribute and method names by string and carries them out on the solver; a name or
 * argument list not matched here goes on to the shared lens solver functions. Reading, setting and
 * calling first move to the scene thread when they start on another one, so the solver's state is
 * touched there. Numbers coming from scripts are range-checked before they become ints. The
 * solver's reference count ties its life to the script values holding it.
 */
#include "script/groovything.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "lens/groovy.h"
#include "lens/lensmodel.h"
#include "script/lenssolverthing.h"
#include "script/sceneframe.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// False for null and for a value that evaluates to null. NumberOf tests neither, so call it only
// after this has said true.
bool IsNumber(TmsRef* v) { return v && v->Evaluate() && v->Evaluate()->Kind() == kTmsNumber; }

double NumberOf(TmsRef* v) { return v->Evaluate()->ToDouble(); }

}  // namespace

QilGroovyThing::QilGroovyThing(Tamsel* in, int at, Groovy* s) : TmsRef(in, at), solver(s) { solver->AddRef(); }

QilGroovyThing::~QilGroovyThing() { solver->Release(); }

// Orders by solver address, so two handles on one solver are equal and two solvers with the same
// settings are not.
double QilGroovyThing::Compare(TmsRef* other) {
  auto* o = dynamic_cast<QilGroovyThing*>(other);
  if (!o) return 1;
  return solver < o->solver ? -1 : solver > o->solver ? 1 : 0;
}

void QilGroovyThing::Describe(char* buf) { std::snprintf(buf, 256, "QilGroovy %p", static_cast<void*>(solver)); }

TmsRef* QilGroovyThing::GetAttr(const char* name, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return GetAttr(name, at); });
  Groovy& g = *solver;
  if (std::strcmp(name, "gridaspadj") == 0) return NewDoubleThing(interp, at, g.gridaspadj);
  if (std::strcmp(name, "mintrackers") == 0) return NewDoubleThing(interp, at, g.minTrackers);
  return LensSolverAttrOrError(g, this, name, at);
}

int QilGroovyThing::SetAttr(const char* name, TmsRef* value, TmsRef*) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, nullptr); });
  Groovy& g = *solver;
  const bool number = IsNumber(value);
  // A value that is not a number is not stored.
  if (std::strcmp(name, "gridaspadj") == 0) {
    if (number) g.gridaspadj = NumberOf(value);
    return 1;
  }
  if (std::strcmp(name, "mintrackers") == 0) {
    // Rounds to the nearest whole number, so 7.6 stores 8. NaN fails the range test below and
    // leaves the old count.
    const double v = number ? std::rint(NumberOf(value)) : 0;
    // A count outside int's range would be undefined to convert.
    if (number && std::fabs(v) < 2e9) g.minTrackers = static_cast<int>(v);
    return 1;
  }
  return LensSolverSetAttrOrError(g, this, name, value);
}

TmsRef* QilGroovyThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  Groovy& g = *solver;
  const int n = args.Count();
  if (n == 0) {
    // The comma runs the solver step and then yields null, so the script gets no value.
    if (std::strcmp(name, "GetTrackers") == 0) return g.BuildTrackers(), nullptr;
    if (std::strcmp(name, "SetErrors") == 0) return g.SetErrors(), nullptr;
    if (std::strcmp(name, "SaveTrk") == 0) return g.SaveTrk(), nullptr;
    if (std::strcmp(name, "SavePath") == 0) return nullptr;
    if (std::strcmp(name, "RMSErr") == 0) {
      double px = 0, nm = 0;
      g.RMSErr(&px, &nm);
      return NewDoubleThing(interp, at, px);
    }
    if (std::strcmp(name, "UpdateLens") == 0) return NewDoubleThing(interp, at, g.UpdateLens());
  }
  if (n == 1 && args[0]) {
    if (std::strcmp(name, "RemoveRolling") == 0 && IsNumber(args[0])) return g.RemoveRolling(NumberOf(args[0])), nullptr;
    if (std::strcmp(name, "FrameErr") == 0 && IsNumber(args[0]))
      return NewDoubleThing(interp, at, g.FrameErr(NumberOf(args[0])));
  }
  if (n == 2 && std::strcmp(name, "SetLensType") == 0 && IsNumber(args[0]) && IsNumber(args[1])) {
    const double type = NumberOf(args[0]), flags = NumberOf(args[1]);
    // The range tests come first because converting a double beyond int is undefined; NaN fails
    // them too, and the solver is then not called.
    const int ok = std::fabs(type) < 1e6 && std::fabs(flags) < 1e9 &&
                   g.SetLensType(static_cast<int>(std::rint(type)), static_cast<int>(std::rint(flags)));
    if (!ok) Tamsel::ExecError(interp, "SetLensType: unknown lens type", at);
    return nullptr;
  }
  return LensSolverCallMethod(g, this, name, args, at);
}

TmsRef* NewGroovyThing(Tamsel* interp, int object, int line) {
  // The solver starts with one reference and the script value adds a second, so the release brings
  // 2 down to 1. Releasing before the value exists would delete the solver.
  auto* g = new Groovy(interp->scene, object);
  auto* thing = new QilGroovyThing(interp, line, g);
  g->Release();  // the script value holds the one reference
  return thing;
}
