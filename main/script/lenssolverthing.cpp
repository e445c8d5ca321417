/*
 * Gives scripts a lens solver's values and methods by name. Attributes are looked up in two tables
 * of plain fields, then in string tests for those that need a conversion, a setter or a check.
 * Calls are matched by name and argument count, with checks on argument kinds, and a call that
 * fits no form ends in one common script error. The two OrError functions wrap attribute access
 * and decide which failures a script hears about. Angle attributes are stored in radians and seen
 * by scripts in degrees.
 */
#include "script/lenssolverthing.h"

#include <cmath>
#include <cstring>

#include "lens/lensmodel.h"
#include "lens/lensgridrun.h"
#include "lens/lenssolver.h"
#include "lens/lenssolverapply.h"
#include "lens/lenssolverlni.h"
#include "lens/lenssolvermaps.h"
#include "scene/qili.h"
#include "script/geomthings.h"
#include "script/lenssolvermesh.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/tmsref.h"
#include "script/values.h"

namespace {

constexpr double kDeg = 1.0 / kLensDegPerRad;

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Looks through a variable to what it holds. The result can be null, which the kind tests below
// allow for.
TmsRef* Value(TmsRef* v) { return v ? v->Evaluate() : nullptr; }
bool IsNumber(TmsRef* v) { return Value(v) && Value(v)->Kind() == kTmsNumber; }
bool IsPoint(TmsRef* v) { return Value(v) && Value(v)->Kind() == kTmsPoint; }
// Has no null test of its own: call it only after IsNumber has accepted the value.
double NumberOf(TmsRef* v) { return Value(v)->ToDouble(); }

// Rounded to the nearest integer, and kept inside int's range.
int Rounded(double v) {
  // Converting a double outside int's range is undefined, so large values are held at 2000000000
  // either way. The negated test also catches NaN, which gives 0.
  if (!(std::fabs(v) < 2e9)) return v > 0 ? 2000000000 : v < 0 ? -2000000000 : 0;
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int>(std::rint(v));
}
// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2; the limits are those of Rounded.
int Truncated(double v) {
  if (!(std::fabs(v) < 2e9)) return v > 0 ? 2000000000 : v < 0 ? -2000000000 : 0;
  return static_cast<int>(v);
}

// Plain number attributes: the field and the script's units per stored unit.
struct NumberAttr {
  const char* name;
  double QmLensSolver::*field;
  // Reading multiplies by this and writing divides by it, so a value survives the round trip; a
  // stored lensfov of 1 reads as about 57.3.
  double scale;
};

// A row here makes a field both readable and writable, and each write through the table reloads
// the model's parameters.
const NumberAttr kNumbers[] = {
    {"alpha", &QmLensSolver::alpha, 1.0},           {"lensfov", &QmLensSolver::lensfov, kLensDegPerRad},
    {"lensradius", &QmLensSolver::lensradius, 1.0}, {"quadratic", &QmLensSolver::quadratic, 1.0},
    {"cubic", &QmLensSolver::cubic, 1.0},           {"quartic", &QmLensSolver::quartic, 1.0},
    {"anavsqz", &QmLensSolver::anavsqz, 1.0},       {"fixedadj", &QmLensSolver::fixedadj, 1.0},
    {"padcomp", &QmLensSolver::padcomp, 1.0},       {"anarot", &QmLensSolver::anarot, kLensDegPerRad},
};

struct IntAttr {
  const char* name;
  int QmLensSolver::*field;
  // A script's 2.7 becomes 3 in doLens but 2 in iter.
  int rounded;  // else truncated
};

const IntAttr kInts[] = {
    {"iter", &QmLensSolver::iter, 0},     {"doLens", &QmLensSolver::doLens, 1},
    {"refFrame", &QmLensSolver::refFrame, 1}, {"anamode", &QmLensSolver::anamode, 0},
    {"overrangeOK", &QmLensSolver::overrangeOK, 1},
};

template <class T, size_t N>
const T* Find(const T (&table)[N], const char* name) {
  for (const T& row : table)
    if (Is(row.name, name)) return &row;
  return nullptr;
}

// The model reads the lens values when it is prepared.
void Reprepare(QmLensSolver& s) {
  // Without a model the new value is simply kept in the solver.
  if (s.lensModel) s.lensModel->LoadParams();
}

TmsRef* Number(TmsRef* caller, int line, double v) { return NewDoubleThing(caller->interp, line, v); }

}  // namespace

TmsRef* LensSolverGetAttribute(QmLensSolver& s, TmsRef* caller, const char* name, int line) {
  if (const NumberAttr* a = Find(kNumbers, name)) return Number(caller, line, s.*(a->field) * a->scale);
  if (const IntAttr* a = Find(kInts, name)) return Number(caller, line, s.*(a->field));
  if (Is(name, "lenstype")) return Number(caller, line, s.lenstype);
  if (Is(name, "distotype")) return Number(caller, line, s.DistoType());
  if (Is(name, "anavradadj")) {
    // The field holds a signed square, so the root is taken of the magnitude and the sign put
    // back: a stored -9 reads as -3.
    const double a = s.anavradadj;
    return Number(caller, line, a < 0.0 ? -std::sqrt(-a) : std::sqrt(a));
  }
  if (Is(name, "outfov")) return Number(caller, line, s.outfov * kLensDegPerRad);
  if (Is(name, "maxoutfov")) return Number(caller, line, s.maxoutfov * kLensDegPerRad);
  if (Is(name, "outaspect")) return Number(caller, line, s.outaspect);
  if (Is(name, "uvCenter")) return NewPointThing(caller->interp, s.uvCenter, line);
  if (Is(name, "tilt")) return NewPointThing(caller->interp, s.tilt, line);
  if (Is(name, "outaim")) return NewPointThing(caller->interp, s.outaim, line);
  if (Is(name, "trueFOV")) return Number(caller, line, s.TrueFOV());
  if (Is(name, "mesh")) {
    // The stored number may name no mesh, so it is checked against the scene. The null given then
    // is a normal answer, which LensSolverAttrOrError does not report.
    const int m = s.mesh;
    return s.scene && m >= 0 && m < s.scene->GetSafeCount(A_MESH) ? new QilMeshThing(caller->interp, line, m) : nullptr;
  }
  return nullptr;
}

// Returns 1 when the value was stored. A 0 covers unknown names, read-only attributes and values
// of the wrong kind alike; LensSolverSetAttrOrError tells them apart.
int LensSolverSetAttribute(QmLensSolver& s, const char* name, TmsRef* value) {
  const bool number = IsNumber(value), point = IsPoint(value);
  if (const NumberAttr* a = Find(kNumbers, name)) {
    if (!number) return 0;
    s.*(a->field) = NumberOf(value) / a->scale;
    Reprepare(s);
    return 1;
  }
  if (const IntAttr* a = Find(kInts, name)) {
    if (!number) return 0;
    s.*(a->field) = a->rounded ? Rounded(NumberOf(value)) : Truncated(NumberOf(value));
    return 1;
  }
  if (Is(name, "anavradadj") || Is(name, "outfov") || Is(name, "maxoutfov") || Is(name, "outaspect")) {
    if (!number) return 0;
    const double v = NumberOf(value);
    // The product keeps the sign while squaring, the inverse of the read: -3 is stored as -9.
    if (Is(name, "anavradadj")) s.anavradadj = v * std::fabs(v), Reprepare(s);
    // These three go through the solver's setters instead of writing the fields directly.
    if (Is(name, "outfov")) s.SetOutFov(v * kDeg);
    if (Is(name, "maxoutfov")) s.SetMaxOutFov(v * kDeg);
    if (Is(name, "outaspect")) s.SetOutAspect(v);
    return 1;
  }
  if (Is(name, "uvCenter") || Is(name, "tilt") || Is(name, "outaim")) {
    double p[2] = {0, 0};
    // The kind is tested before the components are read, and a value with fewer than two is
    // refused before any field changes.
    if (!point || Value(value)->GetComponents(p) < 2) return 0;
    if (Is(name, "uvCenter")) s.uvCenter[0] = p[0], s.uvCenter[1] = p[1];
    // Writing a tilt also switches it on, even when both numbers are zero.
    if (Is(name, "tilt")) s.tilt[0] = p[0], s.tilt[1] = p[1], s.tiltOn = 1;
    if (Is(name, "outaim")) s.SetOutAim(p[0], p[1]);
    Reprepare(s);
    return 1;
  }
  return 0;
}

namespace {

// One script call's context, passed to the helpers. It holds references, so it must not outlive
// the call.
struct Call {
  QmLensSolver& s;
  TmsRef* caller;
  Tab<TmsRef*>& args;
  int line;

  // Positions are not checked against the argument count; the caller must have matched the count
  // first.
  bool Numbers(std::initializer_list<int> at) const {
    for (int i : at)
      if (!IsNumber(args[i])) return false;
    return true;
  }
  int Int(int i) const { return Rounded(NumberOf(args[i])); }
  Str Text(int i) const {
    // Any kind of value is accepted and converted to text; a null one gives an empty string.
    Str out;
    if (Value(args[i])) Value(args[i])->ToStr(out);
    return out;
  }
  void Error(const char* message) const { Tamsel::ExecError(caller->interp, message, line); }
  TmsRef* Result(double v) const { return NewDoubleThing(caller->interp, line, v); }
  // Script errors for methods that need the lens model.
  bool NeedsModel(const char* method) const {
    // Reports the error itself, so a caller that gets false just returns and adds no second
    // message.
    if (s.lensModel) return true;
    Str m;
    m.Printf("%s: no lens model (call SetLensType first)", method);
    Error(m);
    return false;
  }
  bool SizeOK(const char* method, int w, int h) const {
    // Sizes arrive already rounded, so a script's 0.4 is tested as 0 and refused.
    if (w >= 1 && h >= 1 && w <= kLensMapMaxSize && h <= kLensMapMaxSize) return true;
    Str m;
    m.Printf("%s: the map size %d x %d is outside 1 to %d", method, w, h, kLensMapMaxSize);
    Error(m);
    return false;
  }
};

// A null result is normal for methods that return nothing, so matched tells the caller separately
// whether the name was known.
TmsRef* NoArgs(const Call& c, const char* name, bool* matched) {
  QmLensSolver& s = c.s;
  *matched = true;
  if (Is(name, "RMSErr")) return c.Result(s.RMSPixels());
  if (Is(name, "UpdateLens")) return s.UpdateLens(), nullptr;
  if (Is(name, "UpdateCenter")) return s.UpdateCenter(), nullptr;
  if (Is(name, "UpdateTilt")) return s.UpdateTilt(), nullptr;
  if (Is(name, "Preserve")) return s.Preserve(), nullptr;
  if (Is(name, "Rollback")) return s.Rollback(), nullptr;
  if (Is(name, "AssignTrackerNames")) {
    if (!s.scene || s.object < 0) return c.Error("AssignTrackerNames: no object"), nullptr;
    return NewStringThing(c.caller->interp, AssignGridTrackerNames(s.scene, s.object, s.refFrame).c_str(), c.line);
  }
  // The names that need a model are recognised before the model is asked for; otherwise an unknown
  // name would be reported as a missing model.
  const bool mapping = Is(name, "ApplyLensToTrackers") || Is(name, "MaxInscribe") || Is(name, "MaxAimedInscribe") ||
                       Is(name, "MinBounding") || Is(name, "MinAimedBounding") || Is(name, "Quantum") ||
                       Is(name, "RezRat") || Is(name, "HPlate");
  if (!mapping) return *matched = false, nullptr;
  if (!c.NeedsModel(name)) return nullptr;
  if (Is(name, "ApplyLensToTrackers")) return ApplyLensToTrackers(s), nullptr;
  if (Is(name, "MaxInscribe")) return c.Result(s.MaxInscribe() * kLensDegPerRad);
  if (Is(name, "MaxAimedInscribe")) return c.Result(s.MaxAimedInscribe() * kLensDegPerRad);
  if (Is(name, "MinBounding")) return c.Result(s.MinBounding() * kLensDegPerRad);
  if (Is(name, "MinAimedBounding")) return c.Result(s.MinAimedBounding() * kLensDegPerRad);
  if (Is(name, "Quantum")) return c.Result(s.Quantum());
  if (Is(name, "RezRat")) return c.Result(s.RezRat());
  // Reached only by the last name in the list above. A name added there needs its own line before
  // this one, or it would return this value.
  return c.Result(s.HPlate());
}

constexpr const char* kNoCall = "Call, but not a function, or no member functions";

TmsRef* SaveVR(const Call& c) {
  // Arguments 0 and 4 are read as text, so only the others must be numbers.
  if (!c.Numbers({1, 2, 3})) return c.Error(kNoCall), nullptr;
  const int w = c.Int(1), h = c.Int(2);
  if (!c.NeedsModel("SaveVRMap") || !c.SizeOK("SaveVRMap", w, h)) return nullptr;
  Str error;
  if (!SaveLensVRMap(c.s, c.Text(0), w, h, c.Int(3), c.Text(4), &error)) c.Error(error);
  return nullptr;
}

TmsRef* SaveLin(const Call& c) {
  // Argument 5 is passed on as a double, while the other numbers are rounded to integers.
  if (!c.Numbers({1, 2, 3, 5, 6, 7})) return c.Error(kNoCall), nullptr;
  const int w = c.Int(1), h = c.Int(2), ow = c.Int(6), oh = c.Int(7);
  if (!c.NeedsModel("SaveLinMap") || !c.SizeOK("SaveLinMap", w, h) || !c.SizeOK("SaveLinMap", ow, oh))
    return nullptr;
  Str error;
  if (!SaveLensLinMap(c.s, c.Text(0), w, h, c.Int(3), c.Text(4), NumberOf(c.args[5]), ow, oh, &error)) {
    c.Error(error);
    // A failed save gives 0 as well as the error, whereas a call refused by the checks above gives
    // null.
    return c.Result(0.0);
  }
  return c.Result(c.s.outfov);
}

}  // namespace

TmsRef* LensSolverCallMethod(QmLensSolver& s, TmsRef* caller, const char* name, Tab<TmsRef*>& args, int line) {
  const Call c{s, caller, args, line};
  const int n = args.Count();
  bool present = true;
  // An argument that evaluates to null keeps every form from matching, so the helpers can use the
  // values without testing them again. With no arguments this stays true.
  for (int i = 0; i < n; ++i) present = present && Value(args[i]) != nullptr;
  bool matched = false;
  TmsRef* result = nullptr;
  if (present && n == 0) {
    result = NoArgs(c, name, &matched);
  } else if (present && n == 2 && Is(name, "SetLensType") && c.Numbers({0, 1})) {
    matched = true;
    s.SetLensType(c.Int(0), c.Int(1));
  } else if (present && n == 2 && Is(name, "MakeGridMesh") && c.Numbers({0, 1})) {
    matched = true;
    if (c.NeedsModel("MakeGridMesh") && !MakeLensGridMesh(s, c.Int(0), c.Int(1))) {
      Str m;
      m.Printf("MakeGridMesh: at most %d columns and rows", kLensGridMeshMax);
      c.Error(m);
    }
  } else if (present && n == 2 && Is(name, "WriteLNI")) {
    matched = true;
    Str error;
    // The model test comes first, so a missing model gives one error and no file is attempted.
    if (c.NeedsModel("WriteLNI") && !WriteLensSolverFile(s, c.Text(0), c.Text(1), &error)) c.Error(error);
  } else if (present && n == 5 && Is(name, "SaveVRMap")) {
    matched = true;
    result = SaveVR(c);
  } else if (present && n == 8 && Is(name, "SaveLinMap")) {
    matched = true;
    result = SaveLin(c);
  }
  // Methods that fail for their own reasons have set matched and reported already, so they get no
  // second error here.
  if (!matched) c.Error(kNoCall);
  return result;
}

TmsRef* LensSolverAttrOrError(QmLensSolver& s, TmsRef* caller, const char* name, int line) {
  if (TmsRef* v = LensSolverGetAttribute(s, caller, name, line)) return v;
  // A solver may have no mesh yet, so a null "mesh" passes without an error.
  if (!Is(name, "mesh")) Tamsel::ExecError(caller->interp, "No such attribute", line);
  return nullptr;
}

int LensSolverSetAttrOrError(QmLensSolver& s, TmsRef* caller, const char* name, TmsRef* value) {
  if (LensSolverSetAttribute(s, name, value)) return 1;
  // After a refused write, reading the name shows whether it exists. A known attribute that is
  // read-only, such as trueFOV, or was given the wrong kind of value stays unchanged without an
  // error. "mesh" is named separately because it can read as null.
  if (TmsHold known(LensSolverGetAttribute(s, caller, name, caller->line)); known.get() || Is(name, "mesh")) return 1;
  Tamsel::ExecError(caller->interp, "No such attribute", caller->line);
  return 0;
}
