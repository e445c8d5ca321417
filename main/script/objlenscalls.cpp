// A camera's or moving object's lens parameters (numbered from 1 in
// scripts), their keys and flags, and the anamorphic-distance compensation
// of single points and of whole frames.
#include <cmath>
#include <cstring>

#include "core/transform.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/handed.h"
#include "scene/lens/advlens.h"
#include "scene/lens/lenseng.h"
#include "scene/objaxs.h"
#include "scene/qili.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/objcalls_pvt.h"
#include "script/objthing_pvt.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

using namespace objthing;

namespace {

// The context of one call, handed by reference to the helpers below; it owns neither pointer.
struct Lens {
  Tamsel* interp;
  QilI* s;
  int row;
  int line;
  ObjRef o() const { return ObjRef{row}; }
  int Type() const { return IntOr(s, 1, A_OBJ, row, ObjF::AdvLensType); }
  int Count() const { return s->GetObjAdvLensParamCount(o()); }
  // Parameter n (from 1) of the row's type, as a 0-based index; -1 with the
  // report for another n.
  int Param(const CallArgs& c) const {
    // Int rounds, so 2.6 selects parameter 3. Argument 0 must already be known to be a number,
    // which ParamMember checks.
    const int n = c.Int(0);
    if (n >= 1 && n <= Count()) return n - 1;
    interp->ExecError("Bad parameter number", line);
    return -1;
  }
};

bool Numbers(const CallArgs& c, int count) {
  for (int i = 0; i < count; ++i)
    if (!c.Number(i)) return false;
  return true;
}

// The parameter methods taking the parameter number first.
bool ParamMember(const Lens& l, const CallArgs& c, int f, TmsRef** result) {
  // Methods in kOne take just the parameter number, those in kTwo a second number as well. Every
  // name here needs its own branch below, since the last else takes whatever is left as
  // LensSetKeyed.
  static const char* const kOne[] = {"LensParam", "LensParamMode", "LensParamIsAnimated", "LensParamNumKeys",
                                     "LensParamIsKeyed", "LensParamName", "LensParamDefault"};
  static const char* const kTwo[] = {"LensSetParam", "LensSetParamMode", "LensSetKeyed", "LensParamRescaleFactor"};
  bool one = false, two = false;
  for (const char* m : kOne) one = one || (c.Is(m, 1) && Numbers(c, 1));
  for (const char* m : kTwo) two = two || (c.Is(m, 2) && Numbers(c, 2));
  // A right name with the wrong count or kind of arguments is also declined here, and
  // CallLensMember goes on to its other methods.
  if (!one && !two) return false;
  const int i = l.Param(c);
  // The bad number is already reported; true with a null result keeps the other methods from
  // trying the call.
  if (i < 0) return true;
  QilI* s = l.s;
  const ObjRef o = l.o();
  const auto number = [&](double x) { *result = NewDoubleThing(l.interp, l.line, x); };
  const auto is = [&](const char* m) { return std::strcmp(c.name, m) == 0; };
  // Values are read at frame 0 when the script's frame is negative, but f keeps its sign for the
  // key test and the writes, so no key is written at frame 0 in its place.
  const int at = f < 0 ? 0 : f;
  if (is("LensParam")) number(s->GetObjAdvLensParam(i, o, at));
  else if (is("LensParamMode")) {
    signed char mode = 0;
    // The mode list can be shorter than the parameter count; an entry past its end reads as 0.
    if (i < s->GetSafeCount(A_OBJ, l.row, ObjF::AdvLensModes))
      s->Get(DT_CHAR, &mode, 1, A_OBJ, l.row, ObjF::AdvLensModes, i);
    number(mode);
  } else if (is("LensParamIsAnimated")) number(s->IsObjAdvLensParamAnimated(i, o));
  else if (is("LensParamNumKeys")) number(s->ObjAdvLensParamKeyCount(i, o));
  else if (is("LensParamIsKeyed")) number(f >= 0 && s->FindObjAdvLensParamKey(i, o, f) >= 0);
  else if (is("LensParamName")) {
    const char* text = AdvLensParamName(l.Type(), i);
    *result = NewStringThing(l.interp, text ? text : "", l.line);
  } else if (is("LensParamDefault")) number(AdvLensParamDefault(l.Type(), i));
  else if (is("LensParamRescaleFactor")) number(AdvLensParamScale(l.Type(), i, c.At(1)->ToDouble()));
  else if (is("LensSetParamMode")) {
    // Modes are stored as one signed byte, so only -128 to 127 survive the conversion unchanged.
    const signed char mode = static_cast<signed char>(c.Int(1));
    s->Set(DT_CHAR, &mode, 1, A_OBJ, l.row, ObjF::AdvLensModes, i);
  } else if (f < 0) {
    // The branches above work without a frame; the two left write or delete keys and need one.
    l.interp->ExecError("frame outside the shot", l.line);
  } else if (is("LensSetParam")) {
    s->SetObjAdvLensParamKey(i, o, f, c.At(1)->ToDouble());
  } else {  // LensSetKeyed
    const int k = c.Int(1);
    // The new key takes the value the parameter already has at f, so keying keeps that value
    // there. A k of 0 and a negative k both delete, with a different last argument.
    if (k >= 1) s->SetObjAdvLensParamKey(i, o, f, s->GetObjAdvLensParam(i, o, f));
    else s->DeleteObjAdvLensParamKeys(i, o, f, k == 0 ? 0 : 4);
  }
  return true;
}

// The point through the row's lens at the frame (distorted), or with the
// lens taken out; nothing where the model cannot map it.
TmsRef* MapThroughLens(const Lens& l, TmsRef* point, int f, bool remove) {
  QilI* s = l.s;
  double p[2] = {0, 0};
  point->GetComponents(p);
  const int shot = ShotRowOf(s, l.row);
  const double aspect = shot >= 0 ? s->GetShotAspect(shot) : 1;
  double fov = kDefaultFovRad;
  s->GetObjFOV(l.o(), f, &fov);
  const double r = std::tan(fov / 2);
  LensParams lens;
  s->GetObjLens(l.o(), f, &lens);
  SolverLensEng eng;
  SolverLensEng::Init(&eng, lens, aspect > 0 ? aspect : 1);
  // An identity lens gives the point back unchanged, as does a field of view whose half-angle
  // tangent is not positive. The negated test also catches NaN, and it keeps 1 / r below from
  // dividing by zero.
  if (eng.identity || !(r > 0)) return NewPointThing(l.interp, p, l.line);
  int valid = 0;
  double out[2] = {0, 0};
  if (remove) eng.Undistort(&valid, p[0], p[1], 1 / r, out);
  else eng.Distort(&valid, p[0], p[1], 1 / r, out);
  return valid ? NewPointThing(l.interp, out, l.line) : nullptr;
}

// The box an image rectangle covers through the lens (domain) or where it
// maps to (range), with the listed parameters at their neutral values.
TmsRef* ImageBox(const Lens& l, const CallArgs& c, int f, bool range) {
  // Two corners as x, y pairs; without a second argument the box runs from -1 to 1 both ways.
  double rect[4] = {-1, -1, 1, 1};
  if (c.n == 2) {
    TmsRef* list = c.At(1);
    bool ok = list && list->Kind() == kTmsList && list->ElementCount() == 2;
    for (int i = 0; ok && i < 2; ++i) {
      TmsRef* e = list->ElementAt(i) ? list->ElementAt(i)->Evaluate() : nullptr;
      // Point i fills rect[2i] and rect[2i + 1].
      ok = e && std::strcmp(e->TypeName(), "Point") == 0 && e->GetComponents(rect + 2 * i) == 2;
    }
    if (!ok) {
      l.interp->ExecError("bboxIn must be a list of two points", l.line);
      return nullptr;
    }
  }
  Tab<int> reset;
  if (c.n >= 1) {
    TmsRef* list = c.At(0);
    const int n = list ? list->ElementCount() : 0;
    for (int i = 0; i < n; ++i) {
      TmsRef* e = list->ElementAt(i) ? list->ElementAt(i)->Evaluate() : nullptr;
      // Unlike a bad bboxIn, unusable entries are skipped without a report. Script numbers become
      // 0-based: the list 1, 0, 3 gives 0 and 2.
      if (e && e->Kind() == kTmsNumber && TmsToInt(e->ToDouble()) >= 1) reset.Add(TmsToInt(e->ToDouble()) - 1);
    }
  }
  double box[4];
  // An empty Tab has no element to point at, so null goes with a count of 0.
  const int* ids = reset.Count() > 0 ? &reset[0] : nullptr;
  if (range) ComputeLensImageRange(box, l.s, l.o(), f, ids, reset.Count(), rect);
  else ComputeLensImageDomain(box, l.s, l.o(), f, ids, reset.Count(), rect);
  ListThing* out = NewListThing(l.interp, l.line);
  out->InsertElement(0, NewPointThing(l.interp, box, l.line));
  out->InsertElement(1, NewPointThing(l.interp, box + 2, l.line));
  return out;
}

// The shot's pre-lens distortion copied in, when the two models agree.
void CopyShotDistortion(const Lens& l, TmsRef* from) {
  QilI* s = l.s;
  int shot = -1;
  const char* type = from ? from->TypeName() : "";
  if (from && from->Kind() == kTmsObject && std::strcmp(type, "QilShot") == 0) {
    shot = static_cast<QilItemThing*>(from)->row;
  } else if (from && from->Kind() == kTmsObject && std::strcmp(type, "QilObj") == 0) {
    const int o = static_cast<QilItemThing*>(from)->row;
    shot = o >= 0 && o < s->GetSafeCount(A_OBJ) ? ShotRowOf(s, o) : -1;
  } else {
    l.interp->ExecError("Bad parameter type", l.line);
    return;
  }
  if (shot < 0 || !l.interp->CheckRow(A_SHOT, shot, l.line)) return;
  // Parameter numbers take their meaning from the lens type, so the types must agree. The defaults
  // differ, 1 for the object and 0 for the shot, so two rows without a stored type do not match.
  if (l.Type() != IntOr(s, 0, A_SHOT, shot, ShotF::PreLensType)) {
    l.interp->ExecError("Camera and shot must have same lens type!", l.line);
    return;
  }
  s->CopyShotPreLensToObjLens(l.o(), shot);
}

// A vector carried into the internal axes, adjusted, and carried back.
TmsRef* Compensate(const Lens& l, TmsRef* v, int f, bool undo) {
  double p[3] = {0, 0, 0};
  v->GetComponents(p);
  l.interp->VectorFromScript(p, 2);
  Vector out{p[0], p[1], p[2]};
  // At a negative frame the vector makes the trip into the internal axes and back unadjusted.
  if (f >= 0) {
    const Vector in = out;
    if (undo) l.s->AnamorphicAdjustVector(&out, l.o(), f, in);
    else l.s->AnamorphicAdjustPoint(&out, l.o(), f, in);
  }
  const double q[3] = {out.x, out.y, out.z};
  return l.interp->GetVectorAttr(q, "vec", 2, "");
}

// The script's axes into the internal ones, as a transform.
Transform AxisTransform(Tamsel* interp) {
  Transform toInternal{}, toDisplay{};
  GetAxisModeTransform(interp->scene, &toInternal, &toDisplay, interp->ScriptAxisMode());
  return toInternal;
}

TmsRef* FrameCompensator(const Lens& l, const CallArgs& c, int f) {
  QilI* s = l.s;
  Transform m = AxisTransform(l.interp);
  const auto withPose = [&](int objRow) {
    OldTransformKey pose{};
    // A negative frame takes the pose of frame 0, though the compensator itself is still given f
    // as it stands.
    s->GetObjPose(ObjRef{objRow}, f < 0 ? 0 : f, &pose, kPathSolvedElseSeed);
    Transform both{};
    XformMul(&both, &m, &pose.xform);
    m = both;
  };
  int camera = l.row, mesh = -1, scale = 0;
  TmsRef* a0 = c.At(0);
  const bool isMesh = a0 && std::strcmp(a0->TypeName(), "QilMesh") == 0;
  const bool isObj = a0 && std::strcmp(a0->TypeName(), "QilObj") == 0;
  if (c.n == 0) {
    // Without an argument a moving object supplies its own pose and hands over to its camera; a
    // camera uses the axis transform alone.
    camera = s->GetObjCamera(l.o()).row;
    if (!IsCameraRow(s, l.row)) withPose(l.row);
  } else if (isMesh && (c.n == 1 || (c.n == 2 && c.Number(1)))) {
    mesh = static_cast<QilItemThing*>(a0)->row;
    scale = c.n == 2 ? c.Int(1) : 1;
    if (!l.interp->CheckRow(A_MESH, mesh, l.line)) return nullptr;
  } else if (isObj && c.n == 1) {
    // Here the compensator stays on the called row; the argument only adds its pose, and adds
    // nothing if it is a camera.
    const int other = static_cast<QilItemThing*>(a0)->row;
    if (!l.interp->CheckRow(A_OBJ, other, l.line)) return nullptr;
    if (!IsCameraRow(s, other)) withPose(other);
  } else {
    l.interp->ExecError("optional arg must be a mesh or moving object", l.line);
    return nullptr;
  }
  if (camera < 0) return nullptr;
  auto* comp = new QilADCompensatorThing(l.interp, l.line, camera, f);
  comp->Build(mesh, scale, m.m);
  return comp;
}

}  // namespace

// True means the call was taken, even when it failed with a report and left *result null; false
// means no method here fits the name and arguments.
bool CallLensMember(Tamsel* interp, int row, const CallArgs& c, int line, TmsRef** result) {
  QilI* s = interp->scene;
  const Lens l{interp, s, row, line};
  const ObjRef o{row};
  const int f = interp->CurrentFrame();
  *result = nullptr;
  if (c.Is("LensResetParams", 0) || (c.Is("LensResetParams", 1) && c.Number(0))) {
    s->InitObjAdvLensParams(o, c.n == 1 ? c.Int(0) : 1);
    return true;
  }
  if (c.Is("LensResetPreservingKeys", 0)) return s->ResetObjAdvLensParamsKeepingKeys(o), true;
  if (c.Is("LensNParam", 0)) return *result = NewDoubleThing(interp, line, l.Count()), true;
  if (ParamMember(l, c, f, result)) return true;
  if (c.Is("LensRescale", 1) && c.Number(0)) return s->RescaleObjAdvLensParams(o, c.At(0)->ToDouble()), true;
  TmsRef* a0 = c.At(0);
  if (c.Is("LensCopyShotDistortion", 1)) return CopyShotDistortion(l, a0), true;
  const bool isPoint = a0 && std::strcmp(a0->TypeName(), "Point") == 0;
  if ((c.Is("LensApply", 1) || c.Is("LensRemove", 1)) && isPoint) {
    *result = MapThroughLens(l, a0, f < 0 ? 0 : f, c.Is("LensRemove", 1));
    return true;
  }
  // Compared by name alone, since these accept none, one or two arguments and Is wants an exact
  // count.
  const bool domain = std::strcmp(c.name, "LensImageDomain") == 0, range = std::strcmp(c.name, "LensImageRange") == 0;
  if ((domain || range) && c.n <= 2) {
    *result = ImageBox(l, c, f < 0 ? 0 : f, range);
    return true;
  }
  if ((c.Is("ADCompensate", 1) || c.Is("ADDecompensate", 1)) && a0 && a0->Kind() == kTmsVector) {
    *result = Compensate(l, a0, f, c.Is("ADDecompensate", 1));
    return true;
  }
  // Wrong argument kinds are reported inside FrameCompensator, so a call with up to two arguments
  // counts as taken whatever they are.
  if (std::strcmp(c.name, "ADFrameCompensator") == 0 && c.n <= 2) {
    *result = FrameCompensator(l, c, f);
    return true;
  }
  return false;
}
