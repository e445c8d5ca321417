// The built-in functions that build points, vectors and transforms ("Point",
// "Vector", "Transform", "RotX", "RotY", "RotZ", "Offset", "Mangle",
// "Demangle"), renumber file names ("IncrementFileName",
// "RenumberFileName"), make a spline interpolator and an integer list
// ("IdentityMap").
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/str.h"
#include "core/transform.h"
#include "image/numname.h"
#include "scene/handed.h"
#include "scene/qili.h"
#include "script/builtins.h"
#include "script/builtins_pvt.h"
#include "script/intlistthing.h"
#include "script/listthing.h"
#include "script/geomthings.h"
#include "script/splineinterp.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

constexpr double kToRadians = 0.017453292519943295;

// Both tests answer false for null, so the functions below can check an argument's presence and
// kind in one step.
bool IsNumber(TmsRef* v) { return v && v->Kind() == kTmsNumber; }
bool IsVector(TmsRef* v) { return v && v->Kind() == kTmsVector; }

// The names in these lines are not the ones scripts call; those are given in
// RegisterGeometryFunctions, where MakePointThing, for example, is defined as "Point".
TMS_BUILTIN(MakePointThing, "MakePoint", 0)
TMS_BUILTIN(MakeVectorThing, "MakeVector", 0)
TMS_BUILTIN(MakeTransformThing, "MakeTransform", 0)
TMS_BUILTIN(IdentityMapThing, "IdentityMap", 0)
TMS_BUILTIN(IncrementFileNameThing, "IncrementFileName", 0)
TMS_BUILTIN(RenumberFileNameThing, "RenumberFileName", 0)
TMS_BUILTIN(NewSplineInterpolatorThing, "NewSplineInterpolator", 0)

TmsRef* MakePointThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  // A wrong count or kind of argument gives null with no report from here, as in the other plain
  // builders; SpecialTransformThing reports its own misuse.
  if (args.Count() != 2 || !IsNumber(args[0]) || !IsNumber(args[1])) return nullptr;
  const double uv[2] = {args[0]->ToDouble(), args[1]->ToDouble()};
  return NewPointThing(interp, uv, line);
}

TmsRef* MakeVectorThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (args.Count() != 3 || !IsNumber(args[0]) || !IsNumber(args[1]) || !IsNumber(args[2])) return nullptr;
  const double xyz[3] = {args[0]->ToDouble(), args[1]->ToDouble(), args[2]->ToDouble()};
  return NewVectorThing(interp, xyz, line);
}

// Four vectors (rows and position) or one scale; any other shape, a single
// vector included, gives nothing.
TmsRef* MakeTransformThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  // Zeroed first because the one-number form sets just the diagonal: Transform(2) puts 2 in
  // elements 0, 4 and 8 and leaves the position at the origin.
  double m[12] = {};
  if (args.Count() == 4) {
    for (int i = 0; i < 4; ++i) {
      if (!IsVector(args[i])) return nullptr;
      // Vector i fills elements 3i to 3i + 2, so the first three become the rows and the fourth,
      // at 9 to 11, the position.
      args[i]->GetComponents(m + 3 * i);
    }
  } else if (args.Count() == 1 && IsNumber(args[0])) {
    m[0] = m[4] = m[8] = args[0]->ToDouble();
  } else {
    return nullptr;
  }
  return NewTransformThing(interp, m, line);
}

// One object answers all six names; `transformName` is the one it was
// registered under.
class SpecialTransformThing : public TmsRef {
public:
  SpecialTransformThing(Tamsel* interp, const char* transformName)
      : TmsRef(interp, 0), transformName(transformName) {}
  TmsRef* Clone() override { return new SpecialTransformThing(interp, transformName); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsFunction; }
  const char* TypeName() override { return "SpecialTransform"; }
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
  // The pointer is kept, not a copy of the text, and clones share it. The name must therefore
  // outlive the object, which the string literals used at registration do.
  const char* transformName;

private:
  bool AxisModeTransform(int mode, int line, double* m);
};

// The conversion of "Mangle" (internal to the mode) or "Demangle" (the mode
// to internal). A mode outside -1..2 is taken as 0 and reported.
bool SpecialTransformThing::AxisModeTransform(int mode, int line, double* m) {
  // An unknown mode does not stop the script: mode 5 is reported, then handled as 0.
  if (mode < -1 || mode > 2) {
    Str message;
    message.Printf("Axis mode %d in %s is not 0, 1 or 2; Z up is used.", mode, transformName);
    Tamsel::ExecError(interp, message, line);
    mode = 0;
  }
  // Mode -1 leaves the choice to the scene, so without one it has to become 0 before the call
  // below.
  if (mode == -1 && !interp->scene) mode = 0;
  Transform toInternal, toDisplay;
  GetAxisModeTransform(interp->scene, &toInternal, &toDisplay, mode);
  // The call fills both directions and the name picks one, so "Demangle" with the same mode undoes
  // "Mangle".
  const Transform& t = !std::strcmp(transformName, "Mangle") ? toDisplay : toInternal;
  std::memcpy(m, t.m, sizeof t.m);
  return true;
}

TmsRef* SpecialTransformThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  const bool offset = !std::strcmp(transformName, "Offset");
  // "Offset" takes a vector and the other five names a number. Once this has passed, the branches
  // below use args[0] without further checks.
  if (args.Count() != 1 || !args[0] || (offset ? !IsVector(args[0]) : !IsNumber(args[0]))) {
    Tamsel::ExecError(interp, "Call, but not a function, or no member functions", line);
    return nullptr;
  }
  // Starts as the identity, so the offset and rotation branches write just the elements that
  // differ from it.
  double m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  if (offset) {
    args[0]->GetComponents(m + 9);
  } else if (transformName[0] == 'R') {
    // Of the six registered names, those beginning with R are the three rotations, and their
    // fourth letter is the axis. The angle comes in degrees.
    const double a = args[0]->ToDouble() * kToRadians, c = std::cos(a), s = std::sin(a);
    // Rows A, B, C: the images of the x, y and z axes.
    const char axis = transformName[3];
    if (axis == 'X') {
      m[4] = c, m[5] = s, m[7] = -s, m[8] = c;
    } else if (axis == 'Y') {
      m[0] = c, m[2] = -s, m[6] = s, m[8] = c;
    } else {
      // RotZ(90) has c near 0 and s = 1, which makes row A about {0,1,0} and row B about {-1,0,0}:
      // x turns to y, and y to minus x.
      m[0] = c, m[1] = s, m[3] = -s, m[4] = c;
    }
  } else {
    // Overwrites all twelve elements, so nothing of the identity set above remains.
    AxisModeTransform(TmsToInt(args[0]->ToDouble()), line, m);
  }
  return NewTransformThing(interp, m, line);
}

TmsRef* IdentityMapThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  if (args.Count() != 1 || !IsNumber(args[0])) return nullptr;
  const int n = TmsToInt(args[0]->ToDouble());
  QilIntListThing* list = new QilIntListThing(interp, line, n);  // a negative count is empty
  // Runs to the list's own count rather than n, which may be negative. IdentityMap(4) gives 1, 2,
  // 3, 4.
  for (int i = 0; i < list->count; ++i) list->values[i] = i + 1;
  return list;
}

// A name as text; false when there is none.
bool NameText(TmsRef* v, Str* out) {
  // Called without a buffer, ToCString returns allocated text that belongs to this function. An
  // empty text is freed here; otherwise Adopt hands it to out, so it must not be freed again.
  char* text = v ? v->ToCString(nullptr, 0) : nullptr;
  if (!text || !*text) {
    std::free(text);
    return false;
  }
  out->Adopt(text);
  return true;
}

// IncrementFileName(name) and RenumberFileName(name, frame).
TmsRef* NumberedFileName(Tamsel* interp, Tab<TmsRef*>& args, int line, bool renumber) {
  Str name;
  // Missing arguments or an empty name give an empty string rather than null, so the script still
  // gets a text value. The count is checked first because args[0], and args[1] when renumbering,
  // are read after it.
  if (!TmsArgsThere(args, renumber ? 2 : 1) || !NameText(args[0], &name)) return NewStringThing(interp, "", line);
  if (renumber) SetNumberedNameFrame(&name, TmsToInt(args[1]->ToDouble()));
  else IncrementNumberedName(&name);
  return NewStringThing(interp, name.Text(), line);
}

TmsRef* IncrementFileNameThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  return NumberedFileName(interp, args, line, false);
}

TmsRef* RenumberFileNameThing::Call(const char*, Tab<TmsRef*>& args, int line) {
  return NumberedFileName(interp, args, line, true);
}

TmsRef* NewSplineInterpolatorThing::Call(const char*, Tab<TmsRef*>&, int line) {
  // Arguments are ignored, and each call makes an interpolator of its own.
  return new SplineInterpolatorThing(interp, line);
}

}  // namespace

// Binds the script names to their objects. The six transform names share one class but get an
// object each, since the object's name decides what its Call does.
void RegisterGeometryFunctions(Tamsel* interp) {
  interp->Define("Point", new MakePointThing(interp, 0));
  interp->Define("Vector", new MakeVectorThing(interp, 0));
  interp->Define("Transform", new MakeTransformThing(interp, 0));
  for (const char* name : {"RotX", "RotY", "RotZ", "Offset", "Mangle", "Demangle"})
    interp->Define(name, new SpecialTransformThing(interp, name));
  interp->Define("IdentityMap", new IdentityMapThing(interp, 0));
  interp->Define("IncrementFileName", new IncrementFileNameThing(interp, 0));
  interp->Define("RenumberFileName", new RenumberFileNameThing(interp, 0));
  interp->Define("SplineInterpolator", new NewSplineInterpolatorThing(interp, 0));
}
