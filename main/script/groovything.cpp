#include "script/groovything.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "lens/groovy.h"
#include "lens/lensmodel.h"
#include "script/sceneframe.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

struct SolverValue {
  const char* name;
  double QmLensSolver::*value;
  double scale;  // script units per stored unit
};

// The lens values scripts read and write on every lens solver; angles are
// degrees to scripts.
const SolverValue kSolverValues[] = {
    {"lensfov", &QmLensSolver::lensfov, 1.0 / kDegree}, {"lensradius", &QmLensSolver::lensradius, 1.0},
    {"quadratic", &QmLensSolver::quadratic, 1.0},        {"cubic", &QmLensSolver::cubic, 1.0},
    {"quartic", &QmLensSolver::quartic, 1.0},
};

const SolverValue* FindSolverValue(const char* name) {
  for (const SolverValue& v : kSolverValues)
    if (std::strcmp(v.name, name) == 0) return &v;
  return nullptr;
}

bool IsNumber(TmsRef* v) { return v && v->Evaluate() && v->Evaluate()->Kind() == kTmsNumber; }

double NumberOf(TmsRef* v) { return v->Evaluate()->ToDouble(); }

}  // namespace

QilGroovyThing::QilGroovyThing(Tamsel* in, int at, Groovy* s) : TmsRef(in, at), solver(s) { solver->AddRef(); }

QilGroovyThing::~QilGroovyThing() { solver->Release(); }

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
  if (const SolverValue* v = FindSolverValue(name)) return NewDoubleThing(interp, at, g.*(v->value) * v->scale);
  if (std::strcmp(name, "doLens") == 0) return NewDoubleThing(interp, at, g.doLens);
  if (std::strcmp(name, "lenstype") == 0) return NewDoubleThing(interp, at, g.lenstype);
  if (std::strcmp(name, "distotype") == 0) return NewDoubleThing(interp, at, g.distotype);
  Tamsel::ExecError(interp, "No such attribute", at);
  return nullptr;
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
    const double v = number ? std::rint(NumberOf(value)) : 0;
    // A count outside int's range would be undefined to convert.
    if (number && std::fabs(v) < 2e9) g.minTrackers = static_cast<int>(v);
    return 1;
  }
  if (const SolverValue* v = FindSolverValue(name)) {
    if (number) g.*(v->value) = NumberOf(value) / v->scale;
    if (number && g.model) g.model->LoadParams();
    return 1;
  }
  if (std::strcmp(name, "doLens") == 0 && number) {
    g.doLens = NumberOf(value) != 0.0;
    return 1;
  }
  Tamsel::ExecError(interp, "No such attribute", line);
  return 0;
}

TmsRef* QilGroovyThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  Groovy& g = *solver;
  const int n = args.Count();
  if (n == 0) {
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
    const int ok = std::fabs(type) < 1e6 && std::fabs(flags) < 1e9 &&
                   g.SetLensType(static_cast<int>(std::rint(type)), static_cast<int>(std::rint(flags)));
    if (!ok) Tamsel::ExecError(interp, "SetLensType: unknown lens type", at);
    return nullptr;
  }
  Tamsel::ExecError(interp, "No such method, or wrong number of arguments", at);
  return nullptr;
}

TmsRef* NewGroovyThing(Tamsel* interp, int object, int line) {
  auto* g = new Groovy(interp->scene, object);
  auto* thing = new QilGroovyThing(interp, line, g);
  g->Release();  // the script value holds the one reference
  return thing;
}
