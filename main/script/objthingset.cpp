// Writing a camera's or moving object's names that code handles: its links,
// path channels and poses, fields of view, GeoH joints and lens settings at
// the script's frame. The row's settings by name go through its table.
#include <cmath>
#include <cstring>

#include "core/transform.h"
#include "geoh/geohchannels.h"
#include "platform/message.h"
#include "core/base/win32.h"
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "script/listthing.h"
#include "script/objthing_pvt.h"
#include "script/sceneitems.h"
#include "script/sceneservices.h"
#include "script/tamsel.h"
#include "script/values.h"

using namespace objthing;

namespace {

constexpr int kAllChannels = 63;    // the key type of a pose written whole
constexpr int kNoChannelKeyed = 0x3f00;
// The main window's command that opens the advanced-lens panel.
constexpr int kLaunchAdvancedLens = 40615;

// What one write needs: the interpreter, the scene, the row and the frame.
struct Target {
  Tamsel* interp;
  QilI* scene;
  int row;
  int frame;
  int line;
  ObjRef o() const { return ObjRef{row}; }
  bool camera() const { return IsCameraRow(scene, row); }
};

bool IsNumber(TmsRef* v) { return v && v->Kind() == kTmsNumber; }
bool IsKind(TmsRef* v, int kind) { return v && v->Kind() == kind; }
int Rounded(TmsRef* v) { return TmsToInt(v->ToDouble()); }
bool Typed(TmsRef* v, const char* type) { return v && v->Kind() == kTmsObject && Is(v->TypeName(), type); }

// The row a value names when it is an object of the type, else -1.
int RowOfValue(TmsRef* v, const char* type) {
  auto* item = Typed(v, type) ? dynamic_cast<QilItemThing*>(v) : nullptr;
  return item ? item->row : -1;
}

// Whether a link's value may be stored: none, or an item that still
// exists (a held object whose row was deleted names nothing any more).
bool LinkExists(const Target& t, int table, int row) {
  return row < 0 || t.interp->CheckRow(table, row, t.line);
}

// A per-frame list grows to whatever frame it is written at, so a write
// must land inside the shot or the list as it stands; a frame of 1e9 would
// otherwise ask for gigabytes. Reports and refuses anything else.
bool FrameFits(const Target& t, int field) {
  return QilFrameWritable(t.interp, ShotRowOf(t.scene, t.row), t.scene->GetSafeCount(A_OBJ, t.row, field), t.frame,
                          t.line);
}

// The list a solved-or-seed write goes to: the solved one once it has
// entries.
int SolvedElseSeed(const Target& t, int solved, int seed) {
  return t.scene->GetSafeCount(A_OBJ, t.row, solved) > 0 ? solved : seed;
}

void Reinterpolate(const Target& t, int pathField) {
  if (t.interp->recalcSplines) t.scene->InterpolateObjPath(t.o(), pathField == ObjF::SeedPath, 0);
}

void ReinterpolateFov(const Target& t, int fovField) {
  if (t.interp->recalcSplines) t.scene->InterpolateObjFOV(t.o(), fovField == ObjF::SeedFov, 0);
}

// ---------------------------------------------------------------- links

int SetLink(const Target& t, const char* name, TmsRef* v) {
  QilI* s = t.scene;
  if (Is(name, "mode")) {
    if (!IsKind(v, kTmsString)) return 0;
    Str text;
    v->ToStr(text);
    const int mode = SolverModeOf(text.Text());
    if (mode < 0) return 0;
    s->SetInt(mode, A_OBJ, t.row, ObjF::SolverMode);
    return 1;
  }
  if (Is(name, "shot")) {
    const int shot = RowOfValue(v, "QilShot");
    if (shot < 0 || !t.interp->CheckRow(A_SHOT, shot, t.line)) return 0;
    if (t.camera()) {
      t.interp->ExecError("can't change shot of a camera", t.line);
      return 1;
    }
    s->SetObjShot(t.o(), shot);
    return 1;
  }
  const bool geoParent = Is(name, "geoParent"), mesh = Is(name, "geoConfirmMesh"), other = Is(name, "other");
  if (geoParent || mesh || other) {
    const int link = RowOfValue(v, mesh ? "QilMesh" : "QilObj");
    if (!LinkExists(t, mesh ? A_MESH : A_OBJ, link)) return 0;
    if (geoParent) s->SetGeoHParent(t.o(), ObjRef{link});
    else if (mesh) s->SetGeoHMesh(t.o(), link);
    else s->SetInt(link, A_OBJ, t.row, ObjF::StereoPartner);
    return 1;
  }
  if (Is(name, "isSelected") && IsNumber(v)) {
    ObjThing me(s, t.row);
    if (Rounded(v) != 0) {
      SelectThing(s, &me);
    } else if (IsSelected(s, t.row)) {
      SelectThing(s, nullptr);
    }
    return 1;
  }
  return -1;
}

// ---------------------------------------------------------------- paths

// Makes channels first..first+count-1 of the entry keys with the values
// (the others of a new key stay marked unkeyed).
void KeyChannels(HexKey* k, int first, int count, const double* values) {
  if (k->state != 2) {
    k->keyTypes = kAllChannels | k->keyTypes | kNoChannelKeyed;
    k->state = 2;
  }
  double* slots[6] = {&k->x, &k->y, &k->z, &k->tilt, &k->pan, &k->roll};
  for (int c = first; c < first + count; ++c) {
    k->keyTypes &= ~(1 << (8 + c));
    *slots[c] = values[c - first];
  }
}

int SetPathChannel(const Target& t, const char* name, TmsRef* v) {
  const char* rest;
  const int which = PathOfName(name, &rest);
  const int channel = PathChannelOf(rest);
  double values[3] = {0, 0, 0};
  int first = channel, count = 1;
  if (channel >= 0) {
    if (!IsNumber(v)) return 0;
    values[0] = v->ToDouble() * (channel >= 3 ? kRadPerDeg : 1);
  } else if (Is(rest, "pos") || Is(rest, "orient")) {
    if (!IsKind(v, kTmsVector)) return -1;
    double in[3] = {0, 0, 0};
    v->GetComponents(in);
    first = Is(rest, "pos") ? 0 : 3, count = 3;
    if (first == 0) {
      for (int i = 0; i < 3; ++i) values[i] = in[i];
    } else {  // given as pan, tilt, roll
      values[0] = in[1] * kRadPerDeg, values[1] = in[0] * kRadPerDeg, values[2] = in[2] * kRadPerDeg;
    }
  } else {
    return -1;
  }
  const int field = which == kPathSeed     ? ObjF::SeedPath
                    : which == kPathSolved ? ObjF::SolvedPath
                                           : SolvedElseSeed(t, ObjF::SolvedPath, ObjF::SeedPath);
  if (!FrameFits(t, field)) return 1;
  HexKey k{};
  t.scene->GetObjPathKey(t.o(), t.frame, &k, which == kPathSeed ? kPathSeed : kPathSolvedElseSeed);
  KeyChannels(&k, first, count, values);
  t.scene->Set(DT_HEXKEY, &k, sizeof k, A_OBJ, t.row, field, t.frame);
  Reinterpolate(t, field);
  return 1;
}

// Stores a whole pose as a key into the list (internal axes).
void StorePose(const Target& t, int field, const Transform& m, int state) {
  OldTransformKey pose{m, state, kAllChannels};
  t.scene->SetObjPose(t.o(), t.frame, &pose, field == ObjF::SeedPath ? kPathSeed : kPathSolved);
}

int SetZupPose(const Target& t, const char* name, TmsRef* v) {
  int field;
  if (Is(name, "zuptrans")) field = SolvedElseSeed(t, ObjF::SolvedPath, ObjF::SeedPath);
  else if (Is(name, "zupseedtrans")) field = ObjF::SeedPath;
  else if (Is(name, "zupsolvetrans")) field = ObjF::SolvedPath;
  else return -1;
  if (!IsKind(v, kTmsTransform)) return -1;
  Transform m{};
  v->GetComponents(m.m);
  if (t.camera()) {
    // The inverse of the turn reading applies.
    static const Transform kUnlook{{1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0}};
    XformMul(&m, &kUnlook, &m);
  }
  if (!FrameFits(t, field)) return 1;
  StorePose(t, field, m, 2);
  Reinterpolate(t, field);
  return 1;
}

// ---------------------------------------------------------------- poses and fields of view

Transform FromScript(const Target& t, TmsRef* v) {
  Transform m{};
  v->GetComponents(m.m);
  t.interp->TransformFromScript(m.m, t.camera() ? 6 : 2);
  return m;
}

// Rewrites the state of the entry at the frame: keyed (2) or plain valid
// (1) for a valid entry; an invalid one stays invalid.
int KeyedState(int state, int keyed) { return state == 0 ? 0 : keyed ? 2 : 1; }
// Invalid (0), or valid keeping a key a key.
int ValidState(int state, int valid) { return !valid ? 0 : state == 0 ? 1 : state; }

// The entry of a field-of-view list at the frame, as stored.
FOVKey FovEntry(const Target& t, int field) {
  FOVKey k{kDefaultFovRad, 0, 0};
  const int n = t.scene->GetSafeCount(A_OBJ, t.row, field);
  if (n > 0) t.scene->Get(DT_FOVKEY, &k, sizeof k, A_OBJ, t.row, field, t.frame < n ? t.frame : n - 1);
  return k;
}

void StoreFov(const Target& t, int field, FOVKey k) {
  t.scene->Set(DT_FOVKEY, &k, sizeof k, A_OBJ, t.row, field, t.frame);
}

// A new field of view in radians keyed at the frame of the list.
int KeyFov(const Target& t, int field, double rad) {
  if (!FrameFits(t, field)) return 1;
  FOVKey k = FovEntry(t, field);
  k.fovRad = rad, k.state = 2;
  StoreFov(t, field, k);
  ReinterpolateFov(t, field);
  return 1;
}

int SetPoseOrFov(const Target& t, const char* name, TmsRef* v) {
  QilI* s = t.scene;
  const int path = SolvedElseSeed(t, ObjF::SolvedPath, ObjF::SeedPath);
  const int fov = SolvedElseSeed(t, ObjF::SolvedFov, ObjF::SeedFov);
  if (Is(name, "trans")) {
    if (!IsKind(v, kTmsTransform)) return 0;
    const Transform m = FromScript(t, v);
    if (!FrameFits(t, path)) return 1;
    StorePose(t, path, m, 2);
    Reinterpolate(t, path);
    return 1;
  }
  const bool valid = Is(name, "valid"), fovName = Is(name, "fov"), keyed = Is(name, "fovIsKeyed");
  const bool vfov = Is(name, "vfov"), fl = Is(name, "fl");
  if (!valid && !fovName && !keyed && !vfov && !fl) return -1;
  if (!IsNumber(v)) return 0;
  const double x = v->ToDouble();
  if (valid) {
    if (!FrameFits(t, path)) return 1;
    OldTransformKey pose{};
    s->GetObjPose(t.o(), t.frame, &pose, kPathSolvedElseSeed);
    StorePose(t, path, pose.xform, Rounded(v));
    Reinterpolate(t, path);
    return 1;
  }
  if (fovName) return KeyFov(t, fov, x * kRadPerDeg);
  if (keyed) {
    if (!FrameFits(t, fov)) return 1;
    FOVKey k = FovEntry(t, fov);
    k.state = KeyedState(k.state, Rounded(v) != 0);
    StoreFov(t, fov, k);
    ReinterpolateFov(t, fov);
    return 1;
  }
  const int shot = ShotRowOf(s, t.row);
  if (vfov) {
    const double aspect = shot >= 0 ? s->GetShotAspect(shot) : 0;
    if (!(aspect > 0)) return 0;
    return KeyFov(t, fov, 2 * std::atan(std::tan(x * kRadPerDeg / 2) * aspect));
  }
  // A focal length: a fitted lens (types 9 to 12) keys its fifth parameter
  // as a fraction of this row's plate; other lenses set the field of view
  // from the camera's plate.
  // A length at or below 0 would give a field of view of 180 degrees or
  // more, which no lens has.
  if (!(x > 0)) {
    t.interp->ExecError("focal length must be above 0", t.line);
    return 1;
  }
  const int type = IntOr(s, 1, A_OBJ, t.row, ObjF::AdvLensType);
  if (type >= 9 && type <= 12) {
    if (shot < 0 || t.frame < 0) return 0;
    const double k = type == 10 || type == 12 ? 0.5 : 0.25;
    s->SetObjAdvLensParamKey(4, t.o(), t.frame, s->GetShotBackPlateWidth(shot) * k / x);
    return 1;
  }
  const int cam = CameraRowOf(s, t.row);
  const int camShot = cam >= 0 ? ShotRowOf(s, cam) : -1;
  if (camShot < 0) return 0;
  return KeyFov(t, fov, 2 * std::atan(s->GetShotBackPlateWidth(camShot) * 0.5 / x));
}

// "seed" and "solve" names of one list: the pose's state and key type and
// the list's field of view.
int SetPrefixed(const Target& t, const char* name, TmsRef* v) {
  const char* rest;
  const int which = PathOfName(name, &rest);
  if (which == kPathSolvedElseSeed) return -1;
  const bool seed = which == kPathSeed;
  const int path = seed ? ObjF::SeedPath : ObjF::SolvedPath;
  const int fov = seed ? ObjF::SeedFov : ObjF::SolvedFov;
  if (Is(rest, "trans")) {
    if (!IsKind(v, kTmsTransform)) return 0;
    const Transform m = FromScript(t, v);
    if (!FrameFits(t, path)) return 1;
    StorePose(t, path, m, 2);
    // A seed path is always re-derived: the solver starts from it.
    if (seed) t.scene->InterpolateObjPath(t.o(), 1, 0);
    else Reinterpolate(t, path);
    return 1;
  }
  const bool isKeyed = Is(rest, "transIsKeyed"), isValid = Is(rest, "transIsValid");
  const bool keyType = Is(rest, "KeyType");
  const bool fovValue = Is(rest, "FOV"), fovKeyed = Is(rest, "FOVIsKeyed");
  const bool fovValid = Is(rest, "FOVIsValid"), fovType = Is(rest, "FOVKeyType");
  if (!isKeyed && !isValid && !keyType && !fovValue && !fovKeyed && !fovValid && !fovType) return -1;
  if (!IsNumber(v)) return 0;
  const int n = Rounded(v);
  if (fovValue) return KeyFov(t, fov, v->ToDouble() * kRadPerDeg);
  if (fovKeyed || fovValid || fovType) {
    if (!FrameFits(t, fov)) return 1;
    FOVKey k = FovEntry(t, fov);
    if (fovKeyed) k.state = KeyedState(k.state, n != 0);
    else if (fovValid) k.state = ValidState(k.state, n != 0);
    else k.keyType = n;
    StoreFov(t, fov, k);
    // Only a key change re-derives the list: the derivation would hand an
    // entry just made invalid (or valid) the state of its neighbours again.
    if (fovKeyed) ReinterpolateFov(t, fov);
    return 1;
  }
  if (!FrameFits(t, path)) return 1;
  HexKey k{};
  t.scene->GetObjPathKey(t.o(), t.frame, &k, seed ? kPathSeed : kPathSolved);
  if (isKeyed) k.state = KeyedState(k.state, n != 0);
  else if (isValid) k.state = ValidState(k.state, n != 0);
  else k.keyTypes = n;
  t.scene->Set(DT_HEXKEY, &k, sizeof k, A_OBJ, t.row, path, t.frame);
  if (isKeyed) Reinterpolate(t, path);
  return 1;
}

// ---------------------------------------------------------------- GeoH

int SetGeoHTransformName(const Target& t, const char* name, TmsRef* v) {
  const bool pivotW = Is(name, "geoPivotW"), pivot = Is(name, "geoPivot");
  const bool actual = Is(name, "geoActual") || Is(name, "geoActualW");
  const bool partial = Is(name, "geoPartial") || Is(name, "geoPartialW");
  if ((!pivotW && !pivot && !actual && !partial) || !IsKind(v, kTmsTransform)) return -1;
  QilI* s = t.scene;
  const Transform m = FromScript(t, v);
  if (pivot) {
    s->SetGeoHPivot(t.o(), m);
    return 1;
  }
  if (t.frame < 0) {
    t.interp->ExecError("frame outside the shot", t.line);
    return 1;
  }
  if (pivotW) {
    // The pivot that puts the joint's rest at m under the parent's pose.
    Transform parent = s->GeoHParentPose(t.o(), t.frame), pivotLocal{};
    XformInvert(&parent, &parent);
    XformMul(&pivotLocal, &m, &parent);
    s->SetGeoHPivot(t.o(), pivotLocal);
    return 1;
  }
  const size_t n = std::strlen(name);
  if (name[n - 1] == 'W') s->SetGeoHTransformWorld(t.o(), t.frame, m, actual ? 1 : 0);
  else s->SetGeoHTransform(t.o(), t.frame, m, actual ? 1 : 0);
  s->SetGeoHKeyFrame(t.o(), t.frame, 1);
  return 1;
}

int SetGeoHChannelName(const Target& t, const char* name, TmsRef* v) {
  if (!Starts(name, "geo")) return -1;
  const size_t len = std::strlen(name);
  const int channel = name[len - 1] >= '1' && name[len - 1] <= '7' ? name[len - 1] - '1' : 0;
  const bool digit = name[len - 1] >= '1' && name[len - 1] <= '7';
  QilI* s = t.scene;
  const ObjRef o = t.o();
  const bool known = Is(name, "geoKeyFrame") || Starts(name, "geoLock") || Starts(name, "geoActual") ||
                     Starts(name, "geoMin") || Starts(name, "geoMax") || Starts(name, "geoPivot") ||
                     Is(name, "geoAffectParent") || Is(name, "geoAffectsParent");
  if (!known) return -1;
  if (!IsNumber(v)) return 0;
  if (t.frame < 0) {
    t.interp->ExecError("frame outside the shot", t.line);
    return 1;
  }
  const int n = Rounded(v);
  const int f = t.frame;
  if (Is(name, "geoKeyFrame")) return s->SetGeoHKeyFrame(o, f, n), 1;
  if (Is(name, "geoAffectParent") || Is(name, "geoAffectsParent")) return s->SetGeoHAffectParent(o, f, n), 1;
  if (Starts(name, "geoLockIsKeyed") && digit) {
    if (n >= 1) s->SetGeoHLockKey(o, channel, f, s->EvalGeoHLock(o, channel, f));
    else s->DeleteGeoHLockKeys(o, channel, f, n == 0 ? 0 : 4);
    return 1;
  }
  if (Starts(name, "geoLockKeyType") && digit) {
    // A done object reports the refusal as every locked GeoH change does.
    if (IntOr(s, 0, A_OBJ, t.row, ObjF::GeoHLock) != 0) {
      s->ReportLocked();
      return 1;
    }
    const int key = s->FindGeoHLockKey(o, channel, f);
    if (key >= 0) {
      GenKeyChan chan;
      chan.Attach(s, 1, A_OBJ, t.row, ObjF::GeoHLockValueFirst + channel);
      chan.SetKeyType(key, n);
    }
    return 1;
  }
  if (Starts(name, "geoLockedIsKeyed") && digit) {
    if (n >= 1) s->SetGeoHLocked(o, channel, f, s->GetGeoHLocked(o, channel, f));
    else s->DeleteGeoHLockedKeys(o, channel, f, n == 0 ? 0 : 4);
    return 1;
  }
  if (Starts(name, "geoLocked")) {
    if (!digit) return 0;
    s->SetGeoHLocked(o, channel, f, n);
    return 1;
  }
  const int view = GeoHChannelView(name);
  if (view < 0) return -1;
  const double scale = channel >= 3 && channel <= 5 ? kRadPerDeg : 1;
  SetGeoHChannel(s, view, channel, t.row, f, 0, v->ToDouble() * scale);
  return 1;
}

// ---------------------------------------------------------------- lens

int SetLens(const Target& t, const char* name, TmsRef* v) {
  QilI* s = t.scene;
  const ObjRef o = t.o();
  if (const int bit = CalcBitOf(name); bit >= 0) {
    if (!IsNumber(v)) return 0;
    const int bits = IntOr(s, 0, A_OBJ, t.row, ObjF::CalcBits);
    s->SetInt(Rounded(v) != 0 ? bits | (1 << bit) : bits & ~(1 << bit), A_OBJ, t.row, ObjF::CalcBits);
    return 1;
  }
  if (Is(name, "lenstype") || Is(name, "lensType")) {
    if (!IsNumber(v)) return 0;
    const int type = Rounded(v);
    // Only the known lens models have parameter tables; another number
    // would leave the row with a type nothing can read.
    if (type < 1 || type > 12) {
      t.interp->ExecError("Bad lens type", t.line);
      return 1;
    }
    if (type == IntOr(s, 1, A_OBJ, t.row, ObjF::AdvLensType)) return 1;
    // Undoing or redoing the change reopens the panel on the model then in
    // force.
    auto pushUndo = TheSceneScriptServices().pushLensTypeUndo;
    if (pushUndo) pushUndo(s, 0);
    s->SetObjAdvLensType(o, type);
    if (pushUndo) pushUndo(s, 1);
    // An open advanced-lens panel shows the old model's parameters: it is
    // closed and the main window opens the new model's in its place.
    if (s->advLensPanel) {
      PostMessage(s->advLensPanel, WM_CLOSE, 0, 0);
      if (s->mainWindow) PostMessage(s->mainWindow, WM_COMMAND, kLaunchAdvancedLens, 0);
    }
    return 1;
  }
  int n = NumberBetween(name, "lensmode", "");
  const bool mode = n >= 0;
  const bool keyed = !mode && (n = NumberBetween(name, "lensparam", "IsKeyed")) >= 0;
  if (!mode && !keyed) n = NumberBetween(name, "lensparam", "");
  if (n < 0) return -1;
  if (!IsNumber(v)) return 0;
  if (mode || keyed) {
    if (n < 1 || n > s->GetObjAdvLensParamCount(o)) {
      t.interp->ExecError("Bad parameter number", t.line);
      return 0;
    }
  } else if (n < 1 || n > 128) {
    return 1;
  }
  if (mode) {
    const signed char c = static_cast<signed char>(Rounded(v));
    s->Set(DT_CHAR, &c, 1, A_OBJ, t.row, ObjF::AdvLensModes, n - 1);
    return 1;
  }
  if (t.frame < 0) {
    t.interp->ExecError("frame outside the shot", t.line);
    return 1;
  }
  if (keyed) {
    const int k = Rounded(v);
    if (k >= 1) s->SetObjAdvLensParamKey(n - 1, o, t.frame, s->GetObjAdvLensParam(n - 1, o, t.frame));
    else s->DeleteObjAdvLensParamKeys(n - 1, o, t.frame, k == 0 ? 0 : 4);
    return 1;
  }
  s->SetObjAdvLensParamKey(n - 1, o, t.frame, v->ToDouble());
  return 1;
}

}  // namespace

int QilObjThing::SetCodeAttr(const char* name, TmsRef* value) {
  QilI* scene = interp ? interp->scene : nullptr;
  // A row outside the table, or one without its fields, is the base's to
  // refuse.
  if (!scene || row < 0 || row >= scene->GetSafeCount(A_OBJ) || IntOr(scene, -2, A_OBJ, row, ObjF::Host) == -2)
    return QilItemThing::SetCodeAttr(name, value);
  const Target t{interp, scene, row, interp->CurrentFrame(), line};
  int (*const steps[])(const Target&, const char*, TmsRef*) = {
      SetLink, SetZupPose, SetPathChannel, SetPoseOrFov, SetGeoHTransformName, SetPrefixed, SetGeoHChannelName, SetLens,
  };
  if (const int r = QilItemThing::SetCodeAttr(name, value); r >= 0) return r;
  for (auto step : steps)
    if (const int r = step(t, name, value); r >= 0) return r;
  return -1;
}
