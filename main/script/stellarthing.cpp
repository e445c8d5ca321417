/*
 * Lets scripts read, set and run a rotation solver. Two tables map attribute names to the solver's
 * integer and floating fields; a name in neither table goes to the shared lens solver functions,
 * and so does a method not matched here. Numbers that end up as integers are rounded and
 * range-checked before they reach the solver. Each handle takes a counted reference in its
 * constructor and drops it in its destructor, so a setting changed through one handle shows in its
 * clones.
 */
#include "script/stellarthing.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "script/lenssolverthing.h"
#include "script/sceneframe.h"
#include "script/tamsel.h"
#include "script/values.h"
#include "tools/stellar.h"

namespace {

// Values are evaluated before their kind is asked; null passes through, so IsNumber is false for
// it.
TmsRef* Value(TmsRef* v) { return v ? v->Evaluate() : nullptr; }
bool IsNumber(TmsRef* v) { return Value(v) && Value(v)->Kind() == kTmsNumber; }
bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Blip maps larger than this would only cost memory: a frame has far fewer
// blips than such a grid has cells.
constexpr int kMaxBlipMap = 8192;

// A pointer to member names the field without naming a solver, so one static table serves all
// solvers through solver->*field.
struct IntAttr {
  const char* name;
  int Stellar::*field;
};
const IntAttr kInts[] = {{"goes360", &Stellar::goes360}, {"mapgx", &Stellar::mapgx}, {"mapgy", &Stellar::mapgy},
                         {"maxalternate", &Stellar::maxalternate}, {"targetframe", &Stellar::targetframe}};
struct NumberAttr {
  const char* name;
  double Stellar::*field;
};
const NumberAttr kNumbers[] = {{"rolloff", &Stellar::rolloff},           {"umatchrng", &Stellar::umatchrng},
                               {"vmatchrng", &Stellar::vmatchrng},       {"umatchrngfin", &Stellar::umatchrngfin},
                               {"vmatchrngfin", &Stellar::vmatchrngfin}, {"weight360", &Stellar::weight360}};

template <class T, size_t N>
const T* Find(const T (&table)[N], const char* name) {
  // The result points into the static table and stays valid; null means the name is not listed,
  // which lets callers search and test in one condition.
  for (const T& row : table)
    if (Is(row.name, name)) return &row;
  return nullptr;
}

}  // namespace

QilStellarThing::QilStellarThing(Tamsel* in, int at, int obj, Stellar* s) : TmsRef(in, at), object(obj), solver(s) {
  solver->AddRef();
}

QilStellarThing::~QilStellarThing() { solver->Release(); }

double QilStellarThing::Compare(TmsRef* other) {
  // Orders handles by the solver's address, so a handle and its clone compare as 0 while two
  // solvers never do. Any other type of value, or null, counts as different.
  auto* o = dynamic_cast<QilStellarThing*>(other);
  if (!o) return 1;
  return solver < o->solver ? -1 : solver > o->solver ? 1 : 0;
}

void QilStellarThing::Describe(char* buf) { std::snprintf(buf, 256, "QilStellar %p", static_cast<void*>(solver)); }

TmsRef* QilStellarThing::GetAttr(const char* name, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return GetAttr(name, at); });
  if (const IntAttr* a = Find(kInts, name)) return NewDoubleThing(interp, at, solver->*(a->field));
  if (const NumberAttr* a = Find(kNumbers, name)) return NewDoubleThing(interp, at, solver->*(a->field));
  return LensSolverAttrOrError(*solver, this, name, at);
}

bool QilStellarThing::OutOfRange(const char* name, double value, int low, int high) {
  Str m;
  m.Printf("%s: %g is outside %d to %d", name, value, low, high);
  Tamsel::ExecError(interp, m, line);
  // Handled: the error is the script's answer, nothing is stored.
  return true;
}

int QilStellarThing::SetAttr(const char* name, TmsRef* value, TmsRef*) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, nullptr); });
  Stellar& s = *solver;
  const IntAttr* ia = Find(kInts, name);
  const NumberAttr* na = Find(kNumbers, name);
  if (!ia && !na) return LensSolverSetAttrOrError(s, this, name, value);
  // A value of the wrong kind is not stored, as with the base's attributes.
  if (!IsNumber(value)) return 1;
  const double v = Value(value)->ToDouble();
  if (na) {
    s.*(na->field) = v;
    return 1;
  }
  // Rounding comes before the range check, so 1.6 for "mapgx" becomes 2 and is accepted, while 1.4
  // becomes 1 and is refused.
  const double r = std::rint(v);
  // The frame, the map sizes and the alternates index per-frame and per-cell
  // arrays: values from the script are checked here.
  int low = -2000000000, high = 2000000000;
  // For a shot of 100 frames this allows -1 to 99, and "maxalternate" below goes up to 201. The
  // default bounds fit in an int, so the cast after the check cannot overflow.
  if (Is(name, "targetframe")) low = -1, high = s.nf - 1;
  if (Is(name, "mapgx") || Is(name, "mapgy")) low = 2, high = kMaxBlipMap;
  if (Is(name, "maxalternate")) high = 2 * s.nf + 1;
  // Written as a negated "inside" test so that a NaN, for which both comparisons are false, is
  // refused too.
  if (!(r >= low && r <= high)) return OutOfRange(name, r, low, high);
  s.*(ia->field) = static_cast<int>(r);
  return 1;
}

TmsRef* QilStellarThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  Stellar& s = *solver;
  const int n = args.Count();
  if (n == 0 && Is(name, "Setup")) return NewStringThing(interp, s.Setup().Text(), at);
  if (n == 0 && Is(name, "SavePath")) return s.SavePath(), nullptr;
  if (n == 0 && Is(name, "SaveTrk")) return s.SaveTrk(), nullptr;
  if (n == 0 && Is(name, "FindLoop")) return s.FindLoop(), nullptr;
  // An argument that is not a number fails the condition, and the call falls through to the lens
  // solver's methods at the end.
  if (n == 1 && Is(name, "RemoveRolling") && IsNumber(args[0])) return s.RemoveRolling(Value(args[0])->ToDouble()), nullptr;
  if (n == 2 && Is(name, "Match") && IsNumber(args[0]) && IsNumber(args[1])) {
    const double f = std::rint(Value(args[0])->ToDouble()), r = std::rint(Value(args[1])->ToDouble());
    // Both frames are already rounded here: with 100 frames, 99.4 passes as 99 but 99.6 becomes
    // 100 and is reported. NaN is refused as well.
    if (!(f >= 0 && f < s.nf && r >= 0 && r < s.nf)) {
      Str m;
      m.Printf("Match: the frames %g and %g must lie in 0 to %d", f, r, s.nf - 1);
      Tamsel::ExecError(interp, m, at);
      return nullptr;
    }
    return NewDoubleThing(interp, at, s.Match(static_cast<int>(f), static_cast<int>(r)));
  }
  return LensSolverCallMethod(s, this, name, args, at);
}

TmsRef* NewStellarThing(Tamsel* interp, int object, int line) {
  auto* s = new Stellar(interp->scene, object);
  // The handle must take its reference before the creator's is released. The count goes from 1 to
  // 2 and back to 1; in the other order it would reach 0 and delete the solver.
  auto* thing = new QilStellarThing(interp, line, object, s);
  s->Release();  // the script value holds the one reference
  return thing;
}
