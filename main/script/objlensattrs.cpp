// The lens names of a camera's or moving object's script object: the solve
// bits, the zoom terms at the frame, the advanced lens and its parameters,
// and the solver mode names shared with writing.
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "scene/types/datatypes.h"
#include "core/base/localefree.h"
#include "scene/types/fields.h"
#include "scene/lens/advlens.h"
#include "scene/qili.h"
#include "script/objthing_pvt.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace objthing {

namespace {

// Two names may share a bit: calcDistortion and calcQuadratic both read bit 0.
const struct {
  const char* name;
  int bit;
} kCalcBits[] = {
    {"calcDistortion", 0},      {"calcQuadratic", 0},      {"calcCubic", 1},         {"calcQuartic", 2},
    {"calcCenter", 3},          {"calcEccentricity", 4},   {"calcZoomSquashSlope", 5}, {"calcZoomSquashFOV", 6},
    {"calcRolling", 7},         {"zoomAffectsDistortion", 8},
};

// In the order reading searches them: the first mode of a value names it.
const struct {
  const char* name;
  int mode;
} kSolverModes[] = {
    {"Disabled", 7},         {"Automatic", 0}, {"Refine", 1},     {"Tripod", 2},
    {"Refine Tripod", 3},    {"Indirectly", 6}, {"GeoHTrack", 10}, {"Individual mocap", 9},
    {"Stereo", 8},           {"From Seed Points", 4}, {"From Path", 5},
};

double DoubleOr(Scene* db, double def, int row, int field) {
  return db->GetSafeType(A_OBJ, row, field) == DT_DBL ? db->GetDouble(A_OBJ, row, field) : def;
}

// The parameter number of a name, 1 to 128; -1 for anything else.
int ParamNumber(const char* name, const char* prefix, const char* suffix) {
  // NumberBetween gives -1 unless only digits stand between prefix and suffix, and takes at most
  // nine of them, so its value cannot overflow. lensparam128 gives 128; lensparam0 and
  // lensparam129 give -1.
  const int n = NumberBetween(name, prefix, suffix);
  return n >= 1 && n <= 128 ? n : -1;
}

// True for a lens-parameter name whose number is out of range: it gives
// nothing rather than going on to the tables.
bool IsParamName(const char* name) {
  if (!Starts(name, "lensparam") && !Starts(name, "lensmode")) return false;
  // 9 and 8 are the lengths of the two prefixes. Only the first character after them is tested, so
  // lensparam3x also counts as a parameter name, and ParamValue then gives null for it.
  const char* digits = name + (Starts(name, "lensparam") ? 9 : 8);
  return std::isdigit(static_cast<unsigned char>(*digits)) != 0;
}

// The zoom terms at the frame, from this row's own field of view.
TmsRef* ZoomValue(Tamsel* interp, QilI* scene, int row, const char* name, int at) {
  const bool squash = Is(name, "vertScale");
  const int power = Is(name, "zoomQuadratic") ? 2 : Is(name, "zoomCubic") ? 3 : Is(name, "zoomQuartic") ? 4 : 0;
  if (!squash && power == 0) return nullptr;
  const int frame = interp->CurrentFrame();
  if (frame < 0) return nullptr;
  double v = kDefaultFovRad;
  scene->GetObjFOV(ObjRef{row}, frame, &v);
  // The cotangent of half the field of view, which grows as the lens zooms in: 90 degrees gives 1,
  // 60 degrees about 1.73.
  const double s = 1 / std::tan(v / 2);
  if (squash) {
    const double z = DoubleOr(scene, 0, row, ObjF::ZoomSquashFov);
    const double k = DoubleOr(scene, 0, row, ObjF::ZoomSquashSlope);
    // Moves s the fraction k of the way towards the cotangent at z, then divides by that
    // cotangent. With z at 90 degrees, s 1.73 and k 0.5 this is (0.5 * (1 - 1.73) + 1.73) * 1,
    // about 1.37.
    return NewDoubleThing(interp, at, (k * (1 / std::tan(z / 2) - s) + s) * std::tan(z / 2));
  }
  const int field = power == 2 ? ObjF::Distortion : power == 3 ? ObjF::Cubic : ObjF::Quartic;
  // The stored coefficient is divided by the matching power of s: with s 2, a quadratic 0.08 reads
  // 0.02 and a cubic 0.08 reads 0.01.
  return NewDoubleThing(interp, at, DoubleOr(scene, 0, row, field) / std::pow(s, power));
}

TmsRef* ParamValue(Tamsel* interp, QilI* scene, int row, const char* name, int at) {
  const ObjRef o{row};
  const int frame = interp->CurrentFrame();
  int n = ParamNumber(name, "lensmode", "");
  if (n > 0) {
    // Names count from 1 and the list from 0, so lensmode3 reads entry 2.
    if (scene->GetSafeType(A_OBJ, row, ObjF::AdvLensModes, n - 1) != DT_CHAR) return nullptr;
    signed char c = 0;
    scene->Get(DT_CHAR, &c, 1, A_OBJ, row, ObjF::AdvLensModes, n - 1);
    return NewDoubleThing(interp, at, c);
  }
  // Each attempt overwrites n, so a later one runs only when the earlier have failed; otherwise a
  // matched number would be lost.
  const bool keyed = (n = ParamNumber(name, "lensparam", "IsKeyed")) > 0;
  const bool animated = !keyed && (n = ParamNumber(name, "lensparam", "Animated")) > 0;
  if (!keyed && !animated) n = ParamNumber(name, "lensparam", "");
  // Each parameter has its own field, in sequence from AdvLensParamFirst, so lensparam5 reads the
  // field four past it.
  if (n < 0 || scene->GetSafeType(A_OBJ, row, ObjF::AdvLensParamFirst + n - 1) != DT_LIS) return nullptr;
  if (animated) return NewDoubleThing(interp, at, scene->IsObjAdvLensParamAnimated(n - 1, o));
  if (frame < 0) return nullptr;
  if (keyed) return NewDoubleThing(interp, at, scene->FindObjAdvLensParamKey(n - 1, o, frame) >= 0);
  return NewDoubleThing(interp, at, scene->GetObjAdvLensParam(n - 1, o, frame));
}

}  // namespace

int CalcBitOf(const char* name) {
  for (const auto& c : kCalcBits)
    if (Is(name, c.name)) return c.bit;
  return -1;
}

int SolverModeOf(const char* name) {
  for (const auto& m : kSolverModes)
    if (AsciiCaseCompare(name, m.name) == 0) return m.mode;
  return -1;
}

const char* SolverModeName(int mode) {
  for (const auto& m : kSolverModes)
    if (m.mode == mode) return m.name;
  return nullptr;
}

// Null stands both for a name not known here and for a known one without a value, such as a
// parameter at a negative frame; QilObjThing::CodeAttr goes on to the base's names in either case.
TmsRef* LensValue(Tamsel* interp, QilI* scene, int row, const char* name, int at) {
  const ObjRef o{row};
  auto num = [&](double v) { return NewDoubleThing(interp, at, v); };
  const int type = IntOr(scene, 1, A_OBJ, row, ObjF::AdvLensType);
  // With a word of 5, calcQuartic (bit 2) reads 1 and calcCubic (bit 1) reads 0.
  if (const int bit = CalcBitOf(name); bit >= 0)
    return num((IntOr(scene, 0, A_OBJ, row, ObjF::CalcBits) >> bit) & 1);
  if (TmsRef* r = ZoomValue(interp, scene, row, name, at)) return r;
  if (Is(name, "lensHasDistortion")) return num(scene->ObjLensHasDistortion(o));
  if (Is(name, "lensAtDefaults")) return num(scene->IsObjLensAtDefaults(o));
  if (Is(name, "lensAnyAnimated")) return num(scene->IsObjLensAnimated(o));
  if (Is(name, "lenstype") || Is(name, "lensType")) return num(type);
  if (Is(name, "lenstypeName") || Is(name, "lensTypeName")) {
    const char* text = AdvLensTypeName(type);
    return text ? NewStringThing(interp, text, at) : nullptr;
  }
  if (Is(name, "hasAnamorphicDistance")) return num(scene->HasObjAnamorphicDistance(o));
  if (IsParamName(name)) return ParamValue(interp, scene, row, name, at);
  return nullptr;
}

}  // namespace objthing
