/*
 * Implements the script values for points, vectors and transforms, which hold 2, 3 and 12 doubles.
 * Operators give new values and leave their operands alone; setting an attribute changes a copy,
 * which AssignChanged hands to the assignment's target. A transform keeps its three rows in
 * elements 0 to 8 and its position in 9 to 11, and vectors are multiplied as rows from the left.
 * Members that do not fit the arguments end in NoMember, which reports and gives null. Vectors
 * take their memory from a per-thread store of freed blocks.
 */
#include "script/geomthings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/localefree.h"
#include "core/transform.h"
#include "script/freeblocks.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

constexpr double kToDegrees = 57.29577951308232;
constexpr double kToRadians = 0.017453292519943295;
const char kNoAttribute[] = "Not an object with attributes, or unknown attribute";
const char kNoMember[] = "Call, but not a function, or no member functions";

// Freed vectors' memory, for the next vector made on the thread.
thread_local TmsFreeBlocks<1024> freeVectors;

// The text into buf (cut to size), or a new allocated copy without one.
char* TextOut(const char* text, char* buf, int size) {
  // Without a buffer the caller owns the returned copy and has to free it. With one, the same
  // buffer comes back, and a size of 0 leaves it unwritten.
  if (!buf) return TmsCopyText(text);
  if (size > 0) std::snprintf(buf, static_cast<size_t>(size), "%s", text);
  return buf;
}

TmsRef* Number(Tamsel* interp, double value, int line) { return NewDoubleThing(interp, line, value); }

TmsRef* NoAttribute(Tamsel* interp, int line) {
  Tamsel::ExecError(interp, kNoAttribute, line);
  return nullptr;
}

TmsRef* NoMember(Tamsel* interp, int line) {
  Tamsel::ExecError(interp, kNoMember, line);
  return nullptr;
}

// The one argument a member takes, of the kind asked; null when the call
// does not fit.
TmsRef* OneArg(Tab<TmsRef*>& args, int kind) {
  // A null result lets a Call try one argument kind after another, as VectorThing does with
  // vector, transform and number.
  return args.Count() == 1 && args[0] && args[0]->Kind() == kind ? args[0] : nullptr;
}

// The components scaled to unit length; the zero vector stays zero.
template <int n>
void Normalise(const double* in, double* out) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += in[i] * in[i];
  // The length is complete before the first write, so in and out may be the same array. {3,4,0}
  // has length 5 and gives {0.6,0.8,0}.
  const double length = std::sqrt(sum);
  for (int i = 0; i < n; ++i) out[i] = length > 0 ? in[i] / length : 0;
}

template <int n>
double Magnitude(const double* v) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += v[i] * v[i];
  return std::sqrt(sum);
}

// Copies the whole of t.m, so v must point to all twelve elements, position included.
Transform AsTransform(const double* v) {
  Transform t;
  std::memcpy(t.m, v, sizeof t.m);
  return t;
}

// Expands along the first row and reads just the nine rotation elements. Scales of 2, 3 and 4 on
// the diagonal give 24; a mirroring transform gives a negative value.
double Determinant(const double* e) {
  return e[0] * (e[4] * e[8] - e[5] * e[7]) - e[1] * (e[3] * e[8] - e[5] * e[6]) + e[2] * (e[3] * e[7] - e[4] * e[6]);
}

// R inverse by the adjugate (all zero for a determinant of 0) and the
// position -P R inverse.
void Inverse(const double* e, double* out) {
  const double det = Determinant(e);
  // Compared with exact zero, so a nearly singular matrix is still inverted, with large elements.
  // For a scale of 2 at position {4,0,0}, det is 8, the diagonal becomes 4 / 8 = 0.5 and the
  // position x becomes 0 - 4 * 0.5 = -2.
  const double k = det != 0 ? 1 / det : 0;
  out[0] = (e[4] * e[8] - e[5] * e[7]) * k;
  out[1] = (e[2] * e[7] - e[1] * e[8]) * k;
  out[2] = (e[1] * e[5] - e[2] * e[4]) * k;
  out[3] = (e[5] * e[6] - e[3] * e[8]) * k;
  out[4] = (e[0] * e[8] - e[2] * e[6]) * k;
  out[5] = (e[2] * e[3] - e[0] * e[5]) * k;
  out[6] = (e[3] * e[7] - e[4] * e[6]) * k;
  out[7] = (e[1] * e[6] - e[0] * e[7]) * k;
  out[8] = (e[0] * e[4] - e[1] * e[3]) * k;
  if (det == 0)
    for (int i = 0; i < 9; ++i) out[i] = 0;  // not -0 from a negative cofactor
  // 0 - x rather than -x: a singular R gives plain zeros, not negative ones.
  for (int j = 0; j < 3; ++j) out[9 + j] = 0.0 - (e[9] * out[j] + e[10] * out[3 + j] + e[11] * out[6 + j]);
}

TmsRef* AnglesVector(Tamsel* interp, const double* radians, int line) {
  const double deg[3] = {radians[0] * kToDegrees, radians[1] * kToDegrees, radians[2] * kToDegrees};
  return NewVectorThing(interp, deg, line);
}

int ScriptRotationOrder(Tamsel* interp) {
  // Read from the script variable at each call, so a change takes effect at once. With no
  // interpreter, variable or value the order is 0, which "Conform" treats as its default.
  TmsRef* order = interp && interp->rotOrderVar ? interp->rotOrderVar->Evaluate() : nullptr;
  return order ? TmsToInt(order->ToDouble()) : 0;
}

}  // namespace

// Tells equal (0) from different (1) and gives no ordering. Numbers must match exactly, so a value
// holding a NaN differs even from itself.
template <int n>
double TmsFixedThing<n>::Compare(TmsRef* other) {
  double w[12];
  // GetComponents(nullptr) just asks for the count. Type and count are checked before w is filled,
  // and w is sized for the largest of the three kinds.
  if (!other || std::strcmp(other->TypeName(), TypeName()) || other->GetComponents(nullptr) != n) return 1;
  other->GetComponents(w);
  for (int i = 0; i < n; ++i)
    if (v[i] != w[i]) return 1;
  return 0;
}

// Builds the changed value as a clone, so other holders of the original keep seeing the old
// numbers. The cast relies on Clone returning the same class.
template <int n>
int TmsFixedThing<n>::AssignChanged(const double* values, TmsRef* target) {
  TmsRef* changed = Clone();
  std::memcpy(static_cast<TmsFixedThing<n>*>(changed)->v, values, sizeof v);
  if (target) changed->line = target->line;
  // The reference taken here keeps the clone alive through Assign, whatever the target does with
  // it. The Release afterwards gives up this function's hold, so without a target the change is
  // simply dropped.
  changed->AddRef();
  if (target) target->Assign(changed);
  changed->Release();
  return 1;
}

// The template members are defined in this file, so other files can link just the sizes listed
// here; a new size needs its own line.
template class TmsFixedThing<2>;
template class TmsFixedThing<3>;
template class TmsFixedThing<12>;

// The angles are not in axis order: the first turns about z, the second about x and the third
// about y. {90,0,0} gives row A {0,1,0} and row B {-1,0,0}, a turn about z. On a row vector the y
// turn acts first, then x, then z. Just nine elements are written, so a caller's position
// survives.
void RotationFromOrient(const double* degrees, double* r) {
  const double x = degrees[0] * kToRadians, y = degrees[1] * kToRadians, z = degrees[2] * kToRadians;
  const double sx = std::sin(x), cx = std::cos(x), sy = std::sin(y), cy = std::cos(y), sz = std::sin(z),
               cz = std::cos(z);
  r[0] = cz * cx - sz * sy * sx;
  r[1] = cz * sx + sz * sy * cx;
  r[2] = -sz * cy;
  r[3] = -cy * sx;
  r[4] = cy * cx;
  r[5] = sy;
  r[6] = sz * cx + cz * sy * sx;
  r[7] = sz * sx - cz * sy * cx;
  r[8] = cz * cy;
}

// ---- points ----

TmsRef* PointThing::Clone() { return NewPointThing(interp, v, line); }

char* PointThing::ToCString(char* buf, int size) {
  char text[96];
  // %lg keeps six significant digits, so 1234567 becomes 1.23457e+06; the text is for reading and
  // does not restore the exact value.
  CFormat(text, sizeof text, "{%lg,%lg}", v[0], v[1]);
  return TextOut(text, buf, size);
}

void PointThing::ToStr(Str& out) { out.Printf("{%lg,%lg}", v[0], v[1]); }

// The caller's buffer must have room for 256 characters, as the size is not passed in.
void PointThing::Describe(char* buf) { CFormat(buf, 256, "Point %lg,%lg", v[0], v[1]); }

// Answers the numeric attributes without making a script value. On false, out is untouched, and
// GetAttr goes on to "norm".
bool PointThing::GetNumberAttr(const char* name, double* out) {
  if (!std::strcmp(name, "u")) *out = v[0];
  else if (!std::strcmp(name, "v")) *out = v[1];
  else if (!std::strcmp(name, "length")) *out = Magnitude<2>(v);
  else return false;
  return true;
}

TmsRef* PointThing::GetAttr(const char* name, int at) {
  double n;
  if (GetNumberAttr(name, &n)) return Number(interp, n, at);
  if (!std::strcmp(name, "norm")) {
    double n[2];
    Normalise<2>(v, n);
    return NewPointThing(interp, n, at);
  }
  return NoAttribute(interp, at);
}

int PointThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  const int i = !std::strcmp(name, "u") ? 0 : !std::strcmp(name, "v") ? 1 : -1;
  // "length" and "norm" can be read but not set; they give 0 here like an unknown name, and no
  // report is made.
  if (i < 0) return 0;
  double w[2] = {v[0], v[1]};
  w[i] = value ? value->ToDouble() : 0;
  return AssignChanged(w, target);
}

TmsRef* PointThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  double w[2];
  if (TmsRef* p = OneArg(args, kTmsPoint)) {
    p->GetComponents(w);
    if (!std::strcmp(name, "Dot")) return Number(interp, v[0] * w[0] + v[1] * w[1], at);
    // The zero marks a name that is neither sum nor difference. {1,2} - {3,5} uses s = -1 and
    // gives {-2,-3}.
    const double s = !std::strcmp(name, "+") ? 1 : !std::strcmp(name, "-") ? -1 : 0;
    if (!s) return NoMember(interp, at);
    const double r[2] = {v[0] + s * w[0], v[1] + s * w[1]};
    return NewPointThing(interp, r, at);
  }
  if (TmsRef* k = OneArg(args, kTmsNumber)) {
    const bool times = !std::strcmp(name, "*");
    if (!times && std::strcmp(name, "/")) return NoMember(interp, at);
    // Division multiplies by the reciprocal, so a divisor of 0 raises no script error: the factor
    // is infinite, and a component of 0 becomes NaN.
    const double f = times ? k->ToDouble() : 1 / k->ToDouble();
    const double r[2] = {v[0] * f, v[1] * f};
    return NewPointThing(interp, r, at);
  }
  return NoMember(interp, at);
}

// ---- vectors ----

TmsRef* VectorThing::Clone() { return NewVectorThing(interp, v, line); }

char* VectorThing::ToCString(char* buf, int size) {
  char text[128];
  CFormat(text, sizeof text, "{%lg,%lg,%lg}", v[0], v[1], v[2]);
  return TextOut(text, buf, size);
}

void VectorThing::ToStr(Str& out) { out.Printf("{%lg,%lg,%lg}", v[0], v[1], v[2]); }

void VectorThing::Describe(char* buf) { CFormat(buf, 256, "Vector %lg %lg %lg", v[0], v[1], v[2]); }

static int AxisIndex(const char* name) {
  // Accepts names of exactly one letter, so "xy" and the empty name give -1. The first test also
  // keeps name[1] from being read past the end of an empty name.
  if (!name[0] || name[1]) return -1;
  return name[0] == 'x' ? 0 : name[0] == 'y' ? 1 : name[0] == 'z' ? 2 : -1;
}

bool VectorThing::GetNumberAttr(const char* name, double* out) {
  const int i = AxisIndex(name);
  if (i >= 0) *out = v[i];
  else if (!std::strcmp(name, "length")) *out = Magnitude<3>(v);
  else return false;
  return true;
}

TmsRef* VectorThing::GetAttr(const char* name, int at) {
  double n;
  if (GetNumberAttr(name, &n)) return Number(interp, n, at);
  if (!std::strcmp(name, "norm")) {
    double n[3];
    Normalise<3>(v, n);
    return NewVectorThing(interp, n, at);
  }
  return NoAttribute(interp, at);
}

int VectorThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  const int i = AxisIndex(name);
  if (i < 0) return 0;
  double w[3] = {v[0], v[1], v[2]};
  // A missing value sets the component to 0, as for points.
  w[i] = value ? value->ToDouble() : 0;
  return AssignChanged(w, target);
}

TmsRef* VectorThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  double w[3], r[3];
  // Handled first because it takes no argument, while the branches below each need exactly one.
  if (!std::strcmp(name, "Norm")) {
    if (args.Count()) return NoMember(interp, at);
    Normalise<3>(v, r);
    return NewVectorThing(interp, r, at);
  }
  if (TmsRef* o = OneArg(args, kTmsVector)) {
    o->GetComponents(w);
    if (!std::strcmp(name, "Dot")) return Number(interp, v[0] * w[0] + v[1] * w[1] + v[2] * w[2], at);
    if (!std::strcmp(name, "Cross")) {
      // The usual right-handed order: {1,0,0} crossed with {0,1,0} gives {0,0,1}. Swapping the
      // operands flips the sign.
      r[0] = v[1] * w[2] - v[2] * w[1];
      r[1] = v[2] * w[0] - v[0] * w[2];
      r[2] = v[0] * w[1] - v[1] * w[0];
    } else if (!std::strcmp(name, "Conform")) {
      // The angles follow the script's rotation order: 1, 2 and 3 pick a routine of their own, and
      // any other number falls to the default.
      switch (ScriptRotationOrder(interp)) {
        case 1: UnwrapAnglesXYZ(r, v, w); break;
        case 2: UnwrapAnglesZYX(r, v, w); break;
        case 3: UnwrapAnglesYXZ(r, v, w); break;
        default: UnwrapAngles(r, v, w); break;
      }
    } else if (!std::strcmp(name, "+") || !std::strcmp(name, "-")) {
      const double s = *name == '+' ? 1 : -1;
      for (int i = 0; i < 3; ++i) r[i] = v[i] + s * w[i];
    } else if (!std::strcmp(name, "%")) {
      // Multiplies component by component, so {1,2,3} % {4,5,6} is {4,10,18}; "Dot" is the member
      // that sums the products.
      for (int i = 0; i < 3; ++i) r[i] = v[i] * w[i];
    } else {
      return NoMember(interp, at);
    }
    return NewVectorThing(interp, r, at);
  }
  if (TmsRef* t = OneArg(args, kTmsTransform)) {
    if (std::strcmp(name, "*")) return NoMember(interp, at);
    double m[12];
    t->GetComponents(m);
    // The position is added too, so the vector is treated as a point: {1,2,3} times an identity
    // placed at {10,0,0} is {11,2,3}. For a direction, a script multiplies by the transform's
    // "rot" instead.
    for (int j = 0; j < 3; ++j) r[j] = v[0] * m[j] + v[1] * m[3 + j] + v[2] * m[6 + j] + m[9 + j];
    return NewVectorThing(interp, r, at);
  }
  if (TmsRef* k = OneArg(args, kTmsNumber)) {
    const bool times = !std::strcmp(name, "*");
    if (!times && std::strcmp(name, "/")) return NoMember(interp, at);
    const double f = times ? k->ToDouble() : 1 / k->ToDouble();
    for (int i = 0; i < 3; ++i) r[i] = v[i] * f;
    return NewVectorThing(interp, r, at);
  }
  return NoMember(interp, at);
}

// ---- transforms ----

TmsRef* TransformThing::Clone() { return NewTransformThing(interp, v, line); }

void TransformThing::Describe(char* buf) {
  CFormat(buf, 256, "Transform, trans %lg,%lg,%lg", v[9], v[10], v[11]);
}

TmsRef* TransformThing::GetAttr(const char* name, int at) {
  // The interpreter's attributes are asked first and win over a name handled below. A transform
  // without an interpreter has just the ones below.
  if (interp) {
    if (TmsRef* shared = interp->GetTransformAttr(v, name, 0, nullptr)) {
      shared->line = at;
      return shared;
    }
  }
  double m[12];
  const Transform t = AsTransform(v);
  double a[3];
  if (!std::strcmp(name, "inv")) {
    Inverse(v, m);
    return NewTransformThing(interp, m, at);
  }
  if (!std::strcmp(name, "flip")) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[3 * i + j] = v[3 * j + i];
    std::memcpy(m + 9, v + 9, 3 * sizeof(double));
    return NewTransformThing(interp, m, at);
  }
  if (!std::strcmp(name, "det")) return Number(interp, Determinant(v), at);
  if (!std::strcmp(name, "rot")) {
    std::memcpy(m, v, 9 * sizeof(double));
    m[9] = m[10] = m[11] = 0;
    return NewTransformThing(interp, m, at);
  }
  if (!std::strcmp(name, "angXYZ")) {
    // h is the length of row A's part in the x-y plane, which for unit rows is the cosine of the
    // middle angle.
    const double h = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (h >= 1e-8) {
      a[0] = std::atan2(v[5], v[8]), a[1] = std::atan2(-v[2], h), a[2] = std::atan2(v[1], v[0]);
    } else {
      // Row A lies along z here, so the turns about x and z can no longer be told apart: x is set
      // to 0 and z takes the whole turn. RotY(90) has row A near {0,0,-1} and comes here with a
      // middle angle of 90.
      a[0] = 0, a[1] = std::atan2(-v[2], 0), a[2] = std::atan2(-v[3], v[4]);
    }
    return AnglesVector(interp, a, at);
  }
  if (!std::strcmp(name, "angZXY")) {
    XformToAngles(&t, a);
    return AnglesVector(interp, a, at);
  }
  if (!std::strcmp(name, "angZYX")) {
    XformToAnglesZYX(&t, a);
    return AnglesVector(interp, a, at);
  }
  if (!std::strcmp(name, "angYXZ") || !std::strcmp(name, "orient")) {
    XformToAnglesAlt(&t, a);
    if (name[0] == 'o') {
      // Puts the angles in the order RotationFromOrient reads, z, x, y, so an "orient" that is
      // read can be set again. "angYXZ" gives the same three angles unshuffled.
      const double reordered[3] = {a[2], a[0], a[1]};
      return AnglesVector(interp, reordered, at);
    }
    return AnglesVector(interp, a, at);
  }
  return NoAttribute(interp, at);
}

int TransformThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  double m[12];
  // The edit starts from a full copy, so setting one row or element leaves the rest as it was.
  std::memcpy(m, v, sizeof m);
  static const char* const kRows[4] = {"rowA", "rowB", "rowC", "rowP"};
  static const char* const kElements[9] = {"ax", "ay", "az", "bx", "by", "bz", "cx", "cy", "cz"};
  const bool vector = value && value->Kind() == kTmsVector;
  for (int r = 0; r < 4; ++r)
    if (!std::strcmp(name, kRows[r])) {
      if (!vector) return 0;
      // Row r starts at element 3r, which puts "rowP" at 9, the position. A value that is no
      // vector is refused before this, since it might not fill three numbers.
      value->GetComponents(m + 3 * r);
      return AssignChanged(m, target);
    }
  if (!std::strcmp(name, "orient")) {
    if (!vector) return 0;
    double degrees[3];
    value->GetComponents(degrees);
    // Replaces the nine rotation elements, so a scale held in the old rows is lost, while the
    // position in m stays.
    RotationFromOrient(degrees, m);
    return AssignChanged(m, target);
  }
  const double x = value ? value->ToDouble() : 0;
  for (int i = 0; i < 9; ++i)
    if (!std::strcmp(name, kElements[i])) {
      m[i] = x;
      return AssignChanged(m, target);
    }
  static const char* const kPosition[6] = {"x", "px", "y", "py", "z", "pz"};
  for (int i = 0; i < 6; ++i)
    if (!std::strcmp(name, kPosition[i])) {
      // The names come in pairs for the same element, hence i / 2: "y" is entry 2 and "py" entry
      // 3, and both set element 10.
      m[9 + i / 2] = x;
      return AssignChanged(m, target);
    }
  return 0;
}

TmsRef* TransformThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  TmsRef* other = OneArg(args, kTmsTransform);
  if (!other || std::strcmp(name, "*")) return NoMember(interp, at);
  double w[12];
  other->GetComponents(w);
  const Transform a = AsTransform(v), b = AsTransform(w);
  Transform product;
  // This transform is the first factor and the argument the second; swapping them changes the
  // result in general.
  XformMul(&product, &a, &b);
  return NewTransformThing(interp, product.m, at);
}

PointThing* NewPointThing(Tamsel* interp, const double* uv, int line) { return new PointThing(interp, line, uv); }

void* VectorThing::operator new(size_t size) {
  // The store hands out blocks of one size, so an object of a derived, larger class must go to the
  // global operator instead of getting a block too small for it.
  return size == sizeof(VectorThing) ? freeVectors.Take(size) : ::operator new(size);
}

// Mirrors the size test in operator new, so that just blocks of the right size enter the store. A
// vector dropped on another thread joins that thread's store, which needs no lock.
void VectorThing::operator delete(void* p, size_t size) {
  if (size == sizeof(VectorThing)) freeVectors.Give(p);
  else ::operator delete(p);
}

VectorThing* NewVectorThing(Tamsel* interp, const double* xyz, int line) {
  return new VectorThing(interp, line, xyz);
}

TransformThing* NewTransformThing(Tamsel* interp, const double* elements, int line) {
  return new TransformThing(interp, line, elements);
}
