// Values in the script's axis convention. C is the internal-to-script map and
// C⁻¹ its inverse: a transform T is shown as C⁻¹ · T · C (a script point is
// taken to internal axes, moved, and taken back) and one given by a script
// is stored as C · T · C⁻¹.
#include <cmath>
#include <cstring>

#include "core/base/str.h"
#include "core/transform.h"
#include "scene/handed.h"
#include "scene/qili.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// 180 divided by pi.
constexpr double kToDegrees = 57.29577951308232;

// A missing variable, or one that evaluates to nothing, counts as 0, which is a valid axis mode
// and the default rotation order.
int RoundedVar(TmsRef* var) {
  TmsRef* value = var ? var->Evaluate() : nullptr;
  return value ? TmsToInt(value->ToDouble()) : 0;
}

// toScript is C, toInternal C⁻¹; either may be null when not wanted.
void AxisMaps(Tamsel* interp, Transform* toScript, Transform* toInternal) {
  int mode = interp->ScriptAxisMode();
  // Mode -1 needs a scene to be resolved; without one, mode 0 stands in for it.
  if (mode == -1 && !interp->scene) mode = 0;
  // The internal map comes before the script map in this call, the reverse of this function's own
  // parameters.
  GetAxisModeTransform(interp->scene, toInternal, toScript, mode);
}

// The pointer must lead to as many doubles as Transform::m holds: the nine of the rotation first,
// then the position at 9 to 11.
Transform AsTransform(const double* t) {
  Transform x;
  std::memcpy(x.m, t, sizeof x.m);
  return x;
}

// a, then b, then c (c may be null).
Transform Chain(const Transform& a, const Transform& b, const Transform* c) {
  // Each product goes into a fresh local, so a result is not written over a factor still being
  // read.
  Transform ab;
  XformMul(&ab, &a, &b);
  if (!c) return ab;
  Transform abc;
  XformMul(&abc, &ab, c);
  return abc;
}

// The Euler angles of R (radians) for the rotation order.
void Angles(const double* m, int order, double* out) {
  const double r00 = m[0], r01 = m[1], r02 = m[2], r10 = m[3], r11 = m[4], r12 = m[5], r20 = m[6], r21 = m[7],
               r22 = m[8];
  // Where h falls below this, the middle angle is at plus or minus 90 degrees and the outer two
  // turn about the same line. Just their combination is defined then, so each case sets one of
  // them to 0 and gives the other the whole turn.
  const double eps = 1e-8;
  double h;
  switch (order) {
    case 1:
      // For rows (0,0,-1), (0,1,0), (1,0,0), h is 0 and the second branch gives 0, atan2(1, 0) =
      // 90 degrees and 0.
      h = std::sqrt(r00 * r00 + r01 * r01);
      if (h >= eps) out[0] = std::atan2(r12, r22), out[1] = std::atan2(-r02, h), out[2] = std::atan2(r01, r00);
      else out[0] = 0, out[1] = std::atan2(-r02, 0), out[2] = std::atan2(-r10, r11);
      break;
    case 2:
      h = std::sqrt(r00 * r00 + r10 * r10);
      if (h >= eps) out[0] = std::atan2(-r21, r22), out[1] = std::atan2(r20, h), out[2] = std::atan2(-r10, r00);
      else out[0] = std::atan2(r12, r11), out[1] = std::atan2(r20, 0), out[2] = 0;
      break;
    case 3:
      h = std::sqrt(r10 * r10 + r11 * r11);
      if (h >= eps) out[0] = std::atan2(r12, h), out[1] = std::atan2(-r02, r22), out[2] = std::atan2(-r10, r11);
      else out[0] = std::atan2(r12, 0), out[1] = 0, out[2] = std::atan2(r01, r00);
      break;
    // Takes order 0 and every value outside 1 to 3, so an unset rotation order lands here. The
    // middle angle is out[0].
    default:
      h = std::sqrt(r01 * r01 + r11 * r11);
      if (h >= eps) out[0] = std::atan2(-r21, h), out[1] = std::atan2(r20, r22), out[2] = std::atan2(r01, r11);
      else out[0] = std::atan2(-r21, 0), out[1] = std::atan2(-r02, r00), out[2] = 0;
      break;
  }
}

// The name without the prefix; null when it does not start with it.
const char* Unprefixed(const char* name, const char* prefix) {
  if (!prefix || !*prefix) return name;
  const size_t n = std::strlen(prefix);
  return std::strncmp(name, prefix, n) ? nullptr : name + n;
}

}  // namespace

// Lets -1 through as well as 0 to 2; AxisMaps settles it with the scene. Other values are reported
// and treated as 0.
int Tamsel::ScriptAxisMode() {
  const int mode = RoundedVar(axisModeVar);
  if (mode >= -1 && mode <= 2) return mode;
  Str message;
  message.Printf("Axis mode %d in axisMode is not 0, 1 or 2; Z up is used.", mode);
  ExecError(this, message, 0);
  return 0;
}

// Flag 2 asks for script axes; flag 4 has an effect only together with it. An unknown name or a
// missing prefix gives null without an error message.
TmsRef* Tamsel::GetTransformAttr(const double* t, const char* fullName, int flags, const char* prefix) {
  const char* name = Unprefixed(fullName, prefix);
  if (!name) return nullptr;
  Transform m = AsTransform(t);
  if (flags & 2) {
    Transform toScript, toInternal;
    AxisMaps(this, &toScript, &toInternal);
    // With flag 4 just the output side is converted. An identity transform then shows as C itself,
    // while the full form gives C⁻¹ · C, the identity again.
    m = flags & 4 ? Chain(m, toScript, nullptr) : Chain(toInternal, m, &toScript);
  }
  const double* e = m.m;
  if (!std::strcmp(name, "trans")) return NewTransformThing(this, e, 0);
  static const char* const kRows[5] = {"rowA", "rowB", "rowC", "rowP", "vec"};
  // Rows 0, 1 and 2 start at elements 0, 3 and 6; "rowP" and "vec" both give the position at 9.
  for (int r = 0; r < 5; ++r)
    if (!std::strcmp(name, kRows[r])) return NewVectorThing(this, e + 3 * (r < 3 ? r : 3), 0);
  static const char* const kElements[12] = {"ax", "ay", "az", "bx", "by", "bz", "cx", "cy", "cz", "px", "py", "pz"};
  for (int i = 0; i < 12; ++i)
    if (!std::strcmp(name, kElements[i])) return NewDoubleThing(this, 0, e[i]);
  if (name[0] && !name[1] && name[0] >= 'x' && name[0] <= 'z') return NewDoubleThing(this, 0, e[9 + name[0] - 'x']);
  const bool ang = !std::strcmp(name, "ang");
  const bool single = name[0] == 'r' && name[1] >= 'x' && name[1] <= 'z' && !name[2];
  if (!ang && !single) return nullptr;
  double a[3];
  // The angles come from the matrix after the axis change, so they belong to the same axes as the
  // rows and elements above.
  Angles(e, RoundedVar(rotOrderVar), a);
  for (double& x : a) x *= kToDegrees;
  return ang ? static_cast<TmsRef*>(NewVectorThing(this, a, 0)) : NewDoubleThing(this, 0, a[name[1] - 'x']);
}

TmsRef* Tamsel::GetVectorAttr(const double* v, const char* fullName, int flags, const char* prefix) {
  const char* name = Unprefixed(fullName, prefix);
  if (!name) return nullptr;
  double w[3] = {v[0], v[1], v[2]};
  if (flags & 2) VectorToScript(w);
  // Comes after the axis change, which can flip signs: a map from (x, y, z) to (x, -z, y) turns
  // (1, 2, 3) into (1, -3, 2), and this step makes it (1, 3, 2).
  if (flags & 1)
    for (double& x : w) x = std::fabs(x);
  if (!std::strcmp(name, "vec")) return NewVectorThing(this, w, 0);
  if (name[0] && !name[1] && name[0] >= 'x' && name[0] <= 'z') return NewDoubleThing(this, 0, w[name[0] - 'x']);
  return nullptr;
}

void Tamsel::VectorToScript(double* v) {
  Transform toScript;
  AxisMaps(this, &toScript, nullptr);
  XformApplyRot(v, v, &toScript);
}

// Undoes VectorToScript. With flag 1 the signs are dropped last, so the result is not negative
// whatever the axis map does.
void Tamsel::VectorFromScript(double* v, int flags) {
  Transform toInternal;
  AxisMaps(this, nullptr, &toInternal);
  XformApplyRot(v, v, &toInternal);
  if (flags & 1)
    for (int i = 0; i < 3; ++i) v[i] = std::fabs(v[i]);
}

// Undoes the conversion in GetTransformAttr when flag 4 is the same in both: m · C followed by C⁻¹
// is m again. There is no test of flag 2 here; calling this is the request to convert.
void Tamsel::TransformFromScript(double* t, int flags) {
  Transform toScript, toInternal;
  AxisMaps(this, &toScript, &toInternal);
  const Transform m = AsTransform(t);
  const Transform stored = flags & 4 ? Chain(m, toInternal, nullptr) : Chain(toScript, m, &toInternal);
  std::memcpy(t, stored.m, sizeof stored.m);
}
