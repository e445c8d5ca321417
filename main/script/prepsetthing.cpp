// A shot's preprocessor settings for scripts: its live settings (table 1,
// the shot's row) and its saved prep sets (table 10), which share the
// table of preprocessor names; and the list of a shot's sets, whose "new"
// saves the live settings as a new active set.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/fetchspec.h"
#include "lens/calimap.h"
#include "lens/calimapcache.h"
#include "prep/prepshot.h"
#include "prep/warpmap.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/lens/advlens.h"
#include "scene/prepsets.h"
#include "scene/qili.h"
#include "scene/stabilizer.h"
#include "script/attrtable.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/objcalls_pvt.h"
#include "script/sceneitems.h"
#include "script/sceneservices.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// The preprocessor settings; the saved sets keep them under the shot's own
// field numbers.
const TmsAttr kPrepAttrs[] = {
    {"subsample", 0, 18, -1, 0},
    {"color", kAttrFields, 19, -1, 0},
    {"hue", kAttrFields, 20, -1, 0},
    {"exposure", kAttrFields, 76, -1, 0},
    {"levels", kAttrFields | kAttrVector, 21, -1, 0},
    {"ROIcenter", kAttrFields | kAttrPoint, 22, -1, 0},
    {"ROIsize", kAttrFields | kAttrPoint, 72, -1, 0},
    {"distort", kAttrFields, 23, -1, 0},
    {"quadratic", kAttrFields, 23, -1, 0},
    {"cubic", kAttrFields, 70, -1, 0},
    {"quartic", kAttrFields, 119, -1, 0},
    {"vertScale", kAttrFields, 124, -1, 0},
    {"eccentricity", kAttrFields, 125, -1, 0},
    {"scale", kAttrFields, 24, -1, 0},
    {"apply", 0, 25, -1, 0},
    {"channel", 0, 26, -1, 0},
    {"invert", 0, 27, -1, 0},
    {"blur", kAttrFields, 28, -1, 0},
    {"lumaBlur", kAttrFields, 113, -1, 0},
    {"chromaBlur", kAttrFields, 114, -1, 0},
    {"padLeft", 0, 29, -1, 0},
    {"padTop", 0, 30, -1, 0},
    {"padRight", 0, 31, -1, 0},
    {"padBottom", 0, 32, -1, 0},
    {"stabilizeMode", 0, 45, -1, 0},
    {"frequency", 0, 46, -1, 0},
    {"maxscale", 0, 47, -1, 0},
    {"adjustMotion", kAttrAngle | kAttrPoint, 48, -1, 0},
    {"adjustScale", 0, 49, -1, 0},
    {"adjustRotation", kAttrAngle, 50, -1, 0},
    {"fov", kAttrAngle, 51, -1, 0},
    {"outHRes", 0, 52, -1, 0},
    {"outVRes", 0, 53, -1, 0},
    {"outAspect", 0, 54, -1, 0},
    {"stabilizeActual", kAttrAngle, 56, -2, 0},
    {"stabilizeReference", kAttrAngle, 57, -2, 0},
    {"hipass", kAttrFields, 65, -1, 0},
    {"interpolation", 0, 66, -1, 0},
    {"lensPresetName", 0, 71, -1, 0},
    {"colormapName", 0, 75, -1, 0},
    {"mirror", 0, 82, -1, 0},
    {"denoise", kAttrFields, 117, -1, 0},
    {"vrmode", 0, 118, -1, 0},
    {nullptr, 0, 0, 0, 0},
};

constexpr int kShotUniqueIdField = 105, kPreLensType = 120, kPreLensFirst = 160, kPreLensChannels = 128;
// These three numbers repeat the field column of kPrepAttrs for lensPresetName, stabilizeActual
// and stabilizeReference, so a change in one place has to be made in the other.
constexpr int kLensPresetName = 71, kStabilizeActual = 56, kStabilizeReference = 57;

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The cell's type is tested before the read, so a cell that holds no integer yields def. Resolve
// passes -1 here, which makes a set without a usable shot number fail its range test.
int IntAt(QilI* db, int def, int table, int row, int field) {
  return db->GetSafeType(table, row, field) == DT_INT ? db->GetInt(table, row, field) : def;
}

// The 1-based channel number of a "lensparam" name and what follows it:
// 0 plain, 1 "IsKeyed", 2 "Animated"; 0 when N is outside 1..128.
int LensParamName(const char* name, int* suffix) {
  // A name without the prefix returns 0 and leaves *suffix untouched, so callers start it at 0. A
  // name with the prefix but no number in 1..128 returns -1, and callers treat the two results
  // differently.
  if (std::strncmp(name, "lensparam", 9) != 0) return 0;
  // The length floors below are prefix, one digit and word: 9 + 1 + 8 = 18 for "Animated" and 9 +
  // 1 + 7 = 17 for "IsKeyed".
  const size_t len = std::strlen(name);
  // atoi stops at the first character that is no digit, so "lensparam12IsKeyed" gives 12, while
  // "lensparamIsKeyed" gives 0 and is then out of range.
  const int n = std::atoi(name + 9);
  *suffix = len >= 18 && std::strstr(name + 9, "Animated") ? 2 : len >= 17 && std::strstr(name + 9, "IsKeyed") ? 1 : 0;
  return n >= 1 && n <= kPreLensChannels ? n : -1;
}

// The first active set of the shot receives the live settings.
void StoreActive(QilI* db, int shot) {
  // A negative result means the shot has no active set, and nothing is stored. Callers run this
  // before they overwrite the live settings or change the selection; afterwards the edits would be
  // gone or would land in the wrong set.
  const int active = db->GetActivePrepSet(shot);
  if (active >= 0) db->StorePrepSet(shot, active);
}

// i counts from 0 here, while script names and arguments count from 1, so callers pass n - 1 or
// the number ParamNumber has already converted.
bool HasKeyAt(QilI* db, int i, int shot, int f) { return db->FindShotPreLensParamKey(i, shot, f) >= 0; }

}  // namespace

// ---------------------------------------------------------------- the list

TmsRef* QilShotPrepListThing::OperatorNew() {
  // Off the scene thread the whole method runs again through OnSceneThread and its result is
  // passed back, so the scene access below stays on one thread. GetAttr, SetAttr and Call start
  // the same way.
  if (OnOtherThread()) return OnSceneThread([&] { return OperatorNew(); });
  QilI* db = interp ? interp->scene : nullptr;
  // Without a scene, or with an owner that is no row of the shot table, the base class answers and
  // no set is made.
  if (!db || owner < 0 || owner >= db->GetSafeCount(A_SHOT)) return TmsRef::OperatorNew();
  // This must come before SelectPrepSet below: once the new set is active, the previous one could
  // no longer be found here and would miss the latest live edits.
  StoreActive(db, owner);
  const int set = db->NewPrepSet(owner, "ChangeMyName!");
  db->StorePrepSet(owner, set);
  // The set is filled before it is selected, and the live settings aren't touched, so the new
  // active set and the live settings agree from the start.
  db->SelectPrepSet(owner, set);
  return new QilPrepSetThing(interp, line, A_PREPSET, set);
}

// ---------------------------------------------------------------- a set

namespace {

// The target of one access, filled by Resolve. For live settings row and shot are the same shot
// row; for a saved set row is in the prep set table and shot is the shot it belongs to.
struct PrepView {
  QilI* db;
  int table, row, shot;
  bool live() const { return table == A_SHOT; }
};

// In the thing itself, row holds the table number and second holds the row within that table.
// Callers must drop the view when this returns false, since it may be partly filled by then.
bool Resolve(QilPrepSetThing* t, PrepView* v) {
  QilI* db = t->interp ? t->interp->scene : nullptr;
  if (!db || (t->row != A_SHOT && t->row != A_PREPSET)) return false;
  if (!t->interp->CheckRow(t->row, t->second, t->line)) return false;
  v->db = db;
  v->table = t->row;
  v->row = t->second;
  // A saved set names its shot in a field that can be missing or out of date. The range test that
  // follows refuses such a set, so the code using the view can index the shot table with v.shot
  // without another check.
  v->shot = t->row == A_SHOT ? t->second : IntAt(db, -1, A_PREPSET, t->second, PrepSetF::Shot);
  return v->shot >= 0 && v->shot < db->GetSafeCount(A_SHOT);
}

// Answers the names that belong to saved sets alone. Null means the name isn't one of them, and
// GetAttr goes on to the names shared with live settings.
TmsRef* SetName(Tamsel* in, const PrepView& v, const char* name, int at) {
  Str s;
  if (Is(name, "nm") || Is(name, "description")) {
    const int field = Is(name, "nm") ? PrepSetF::Name : PrepSetF::Notes;
    // A cell that holds no string leaves s empty, so the script reads an empty text instead of an
    // error.
    if (v.db->GetSafeType(A_PREPSET, v.row, field) == DT_STR) v.db->GetString(&s, A_PREPSET, v.row, field);
    return NewStringThing(in, s.Text(), at);
  }
  const int field = Is(name, "active") ? PrepSetF::Active : Is(name, "affects") ? PrepSetF::Flags
                    : Is(name, "kind") ? PrepSetF::Kind : Is(name, "isSelected") ? PrepSetF::Selected : -1;
  // A flag whose cell isn't an integer reads as 0.
  if (field >= 0) return NewDoubleThing(in, at, IntAt(v.db, 0, A_PREPSET, v.row, field));
  return nullptr;
}

// The lens preset the shot names (field 71): its nominal values, 0 when the
// name is empty or no preset loads.
TmsRef* PresetName(Tamsel* in, const PrepView& v, const char* name, int at) {
  const bool fov = Is(name, "lensNomFOV"), bpw = Is(name, "lensNomBPW"), mm = Is(name, "inMillimeters");
  // Other names leave before the preset is looked up, so reading an unrelated attribute doesn't
  // touch the cache.
  if (!fov && !bpw && !mm && !Is(name, "isImageMap")) return nullptr;
  Str preset;
  if (v.db->GetSafeType(A_SHOT, v.shot, kLensPresetName) == DT_STR) v.db->GetString(&preset, A_SHOT, v.shot, kLensPresetName);
  CaliMap* map = preset.Len() > 0 && TheCaliMapCache ? TheCaliMapCache->Get(preset) : nullptr;
  double x = 0;
  // The three flags pick their own member; the one name left at this point is isImageMap, which
  // gives 1 or 0. The number is copied into x before the map is released on the next line.
  if (map) x = fov ? map->nominalFov : bpw ? map->nominalBackPlate : mm ? map->mm : map->NeedsFullMap() ? 1 : 0;
  if (map) map->Release();
  return NewDoubleThing(in, at, x);
}

// Null means that no live name matched. GetAttr then tries the table, so a name handled here hides
// a table entry of the same spelling.
TmsRef* LiveName(Tamsel* in, const PrepView& v, const char* name, int at) {
  QilI* db = v.db;
  if (TmsRef* r = PresetName(in, v, name, at)) return r;
  const int f = in->CurrentFrame();
  if (Is(name, "kurve") || Is(name, "kurveMode")) return new QilKurveListThing(in, at, v.shot);
  if (Is(name, "kurveMin") || Is(name, "kurveMax")) {
    // The four numbers are min x, min y, max x, max y. kurveMin therefore reads from index 0 and
    // kurveMax from index 2, and the unit square stands in where the call fills in nothing.
    double range[4] = {0, 0, 1, 1};
    db->GetShotKurveRange(v.shot, range);
    return NewPointThing(in, range + (Is(name, "kurveMin") ? 0 : 2), at);
  }
  if (Is(name, "stabilizeFinal")) {
    // The rotation the stabiliser applies at this frame.
    FetchSpec spec;
    WarpMap warp;
    // The angles are taken from a finished warp, so the shot's whole warp is set up for the
    // current frame first. spec is needed by that setup call and isn't read here.
    SetupShotWarp(db, v.shot, f, &spec, &warp);
    double degrees[3];
    StabilizerAngles(warp, degrees);
    return NewVectorThing(in, degrees, at);
  }
  const int type = db->GetShotPreLensType(v.shot);
  if (Is(name, "lenstype") || Is(name, "lensType")) return NewDoubleThing(in, at, type);
  if (Is(name, "lenstypeName") || Is(name, "lensTypeName")) {
    const char* text = AdvLensTypeName(type);
    // A type without a name gives an empty string, so the script gets text in either case.
    return NewStringThing(in, text ? text : "", at);
  }
  if (Is(name, "lensHasDistortion")) return NewDoubleThing(in, at, db->ShotPreLensHasDistortion(v.shot) ? 1 : 0);
  if (Is(name, "lensAtDefaults")) return NewDoubleThing(in, at, db->IsShotPreLensNull(v.shot) ? 1 : 0);
  if (Is(name, "lensAnyAnimated")) return NewDoubleThing(in, at, db->IsShotPreLensAnimated(v.shot) ? 1 : 0);
  int suffix = 0;
  const int n = LensParamName(name, &suffix);
  if (n < 0) return nullptr;
  if (n > 0) {
    // Scripts count the channels from 1 and the scene from 0: "lensparam3IsKeyed" asks about
    // channel 2. The keyed test and the plain value depend on the current frame, the animated test
    // doesn't.
    if (suffix == 1) return NewDoubleThing(in, at, HasKeyAt(db, n - 1, v.shot, f) ? 1 : 0);
    if (suffix == 2) return NewDoubleThing(in, at, db->IsShotPreLensParamAnimated(n - 1, v.shot) ? 1 : 0);
    return NewDoubleThing(in, at, db->GetShotPreLensParam(n - 1, v.shot, f));
  }
  return nullptr;
}

}  // namespace

TmsRef* QilPrepSetThing::GetAttr(const char* name, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return GetAttr(name, at); });
  // The pending deletes answer for any saved set's row.
  if (TmsRef* r = QilItemThing::CodeAttr(name, at)) return r;
  PrepView v{};
  if (!Resolve(this, &v)) return nullptr;
  if (!v.live())
    if (TmsRef* r = SetName(interp, v, name, at)) return r;
  if (Is(name, "uniqueID")) {
    // The id stays 0, and the script reads "0", when the cell isn't a 64-bit integer. Live
    // settings and saved sets keep their ids in different fields.
    int64_t id = 0;
    const int field = v.live() ? kShotUniqueIdField : PrepSetF::UniqueId;
    if (v.db->GetSafeType(v.table, v.row, field) == DT_LONG) v.db->Get(DT_LONG, &id, 8, v.table, v.row, field);
    // The longest 64-bit value has 20 characters with its minus sign, so 32 bytes hold it with the
    // terminator. Text also keeps all digits, where a double is exact only up to 2 to the 53rd.
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, id);
    return NewStringThing(interp, text, at);
  }
  if (Is(name, "shot")) return new QilShotThing(interp, at, v.shot);
  if (v.live()) {
    if (TmsRef* r = LiveName(interp, v, name, at)) return r;
    // A "lensparam" name outside 1..128 gives nothing rather than a table
    // name of the same spelling.
    int suffix = 0;
    if (LensParamName(name, &suffix) < 0) return nullptr;
  }
  // Names not taken above reach the shared table last, with the view's own table and row.
  // "distort" and "quadratic" both lead to field 23 and so read the same setting.
  return interp->GetTableAttr(name, kPrepAttrs, at, v.table, v.row, -1);
}

namespace {

// Returns 1 when the value was written, 0 when it was refused and -1 when the name isn't handled
// here. SetAttr hands on 0 and 1 and tries the table on -1.
int WriteSetName(const PrepView& v, const char* name, TmsRef* value) {
  Str s;
  if (Is(name, "nm") || Is(name, "description")) {
    // A null value leaves s empty, so assigning nothing clears the name or the notes.
    if (value) value->ToStr(s);
    if (Is(name, "nm")) v.db->SetPrepSetName(v.row, s.Text());
    else v.db->SetPrepSetNotes(v.row, s.Text());
    return 1;
  }
  const bool number = value && value->Kind() == kTmsNumber;
  if (Is(name, "affects") || Is(name, "isSelected") || Is(name, "kind")) {
    // Text isn't converted to a number here: a value of another kind is refused and the field
    // keeps what it had.
    if (!number) return 0;
    const int x = TmsToInt(value->ToDouble());
    if (Is(name, "affects")) v.db->SetPrepSetFlags(v.row, x);
    else if (Is(name, "kind")) v.db->SetPrepSetKind(v.row, x);
    else v.db->SetPrepSetSelected(v.row, x);
    return 1;
  }
  // "active" can be read through SetName but isn't written here. Which set is active changes
  // through Activate, Deactivate and Disconnect.
  return -1;
}

// Uses the same three results as WriteSetName: 1 taken, 0 refused, -1 for a name that SetAttr
// should look up in the table.
int WriteLiveName(Tamsel* in, const PrepView& v, const char* name, TmsRef* value) {
  QilI* db = v.db;
  if (Is(name, "kurveMin") || Is(name, "kurveMax")) {
    double p[2];
    if (!value || value->Kind() != kTmsPoint || value->GetComponents(p) != 2) return 0;
    double range[4] = {0, 0, 1, 1};
    // The stored range is read first because both corners are written together. Setting kurveMax
    // to (0.8, 0.9) on a range of 0, 0, 1, 1 writes back 0, 0, 0.8, 0.9, so the other corner
    // survives.
    db->GetShotKurveRange(v.shot, range);
    const int at = Is(name, "kurveMin") ? 0 : 2;
    range[at] = p[0];
    range[at + 1] = p[1];
    db->SetShotKurveRange(v.shot, range);
    return 1;
  }
  const bool number = value && value->Kind() == kTmsNumber;
  if (Is(name, "lenstype") || Is(name, "lensType")) {
    if (!number) return 0;
    const int type = TmsToInt(value->ToDouble());
    // Setting the type the shot already has counts as success but skips the bracket and the write.
    if (type == db->GetShotPreLensType(v.shot)) return 1;
    // Undo and redo then refresh the open window's lens controls.
    const auto bracket = TheSceneScriptServices().prepLensTypeChange;
    // The two bracket calls enclose the change, 0 before it and 1 after it. The pointer was copied
    // once, so either both are made or, when no service is installed, neither.
    if (bracket) bracket(db, 0);
    db->SetShotPreLensType(v.shot, type);
    if (bracket) bracket(db, 1);
    return 1;
  }
  int suffix = 0;
  const int n = LensParamName(name, &suffix);
  // The name has no "lensparam" prefix, so it may still be a table name.
  if (n == 0) return -1;
  if (n < 0 || !number) return 1;  // outside 1..128: accepted, nothing changes
  const int f = in->CurrentFrame();
  const double x = value->ToDouble();
  if (suffix == 1) {
    const int k = TmsToInt(x);
    // Assigning 1 or more keys the value the parameter has at this frame, so the result at the
    // frame stays as it was. 0 and negative numbers both delete, with a different last argument.
    if (k < 1) db->DeleteShotPreLensParamKeys(n - 1, v.shot, f, k < 0 ? 4 : 0);
    else db->SetShotPreLensParamKey(n - 1, v.shot, f, db->GetShotPreLensParam(n - 1, v.shot, f));
  } else {
    db->SetShotPreLensParamKey(n - 1, v.shot, f, x);
  }
  return 1;
}

}  // namespace

int QilPrepSetThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, target); });
  // The base class is asked first, and a result of 0 or more means it has dealt with the name.
  const int pending = QilItemThing::SetCodeAttr(name, value);
  if (pending >= 0) return pending;
  PrepView v{};
  if (!Resolve(this, &v)) return 0;
  if (Is(name, "shot") && value && std::strcmp(value->TypeName(), "QilShot") == 0) {
    // The type name test above is what makes this cast valid.
    const int shot = static_cast<QilShotThing*>(value)->row;
    if (v.live()) {
      if (shot == v.shot) return 1;
      interp->ExecError("can't change the live preset's shot", line);
      return 0;
    }
    // The new shot is checked before it is stored, since Resolve refuses a set whose shot doesn't
    // exist and the set could then no longer be reached through this class.
    if (!interp->CheckRow(A_SHOT, shot, line)) return 0;
    v.db->SetInt(shot, A_PREPSET, v.row, PrepSetF::Shot);
    return 1;
  }
  const int r = v.live() ? WriteLiveName(interp, v, name, value) : WriteSetName(v, name, value);
  if (r >= 0) return r;
  return interp->SetTableAttr(value, name, kPrepAttrs, line, v.table, v.row, -1);
}

namespace {

// The member calls of a saved set; false when none takes the call.
bool SetCall(const PrepView& v, const CallArgs& c) {
  QilI* db = v.db;
  if (c.Is("WriteBack", 0)) {
    // Overwrites this set with the live settings whether or not it is the active one.
    db->StorePrepSet(v.shot, v.row);
  } else if (c.Is("Activate", 0)) {
    // The live settings go into the outgoing set first, because ApplyPrepSet replaces them.
    // Activating the set that is already active therefore keeps the latest live edits: they are
    // stored into it and then applied again.
    StoreActive(db, v.shot);
    db->ApplyPrepSet(v.shot, v.row);
    db->SelectPrepSet(v.shot, v.row);
    db->SyncAspects(v.shot, 0);
  } else if (c.Is("Deactivate", 0)) {
    // This deselects without storing, so live edits made since the last store aren't in the set.
    // Disconnect stores first.
    db->SelectPrepSet(v.shot, -1);
  } else {
    return false;
  }
  return true;
}

// The pre-lens parameter number of argument 0 inside the shot's type: its
// count of parameters bounds every table the members read.
bool ParamNumber(Tamsel* in, const PrepView& v, const CallArgs& c, int at, int* i) {
  const int n = c.Int(0);
  const int count = v.db->GetShotPreLensParamCount(v.shot);
  // Scripts count from 1: with five parameters 1..5 become 0..4, and 0 or 6 raises the error. *i
  // is set on success alone, so callers must stop on false.
  if (n < 1 || n > count) {
    in->ExecError("Bad parameter number", at);
    return false;
  }
  *i = n - 1;
  return true;
}

// True means the call was taken, even when it ended in an error, and then the base class must not
// see it. False lets the caller pass it on.
bool LensCall(Tamsel* in, const PrepView& v, const CallArgs& c, int at, TmsRef** out) {
  QilI* db = v.db;
  const int f = in->CurrentFrame();
  const int type = db->GetShotPreLensType(v.shot);
  if (c.Is("LensResetParams", 0)) {
    db->InitShotPreLensChannels(v.shot);
    return true;
  }
  if (c.Is("LensNParam", 0)) {
    *out = NewDoubleThing(in, at, db->GetShotPreLensParamCount(v.shot));
    return true;
  }
  if (c.Is("LensRescale", 1) && c.Number(0)) {
    // Every key of every scaled parameter is multiplied by a power of the
    // factor: NaN, infinity or zero would leave them lost for good.
    const double factor = c.At(0)->ToDouble();
    // The test is written as a negation because any comparison with NaN is false, so NaN ends up
    // among the refused values.
    if (!(factor > 0 && std::isfinite(factor))) {
      in->ExecError("LensRescale needs a positive factor", at);
      return true;
    }
    db->RescaleShotPreLensParams(v.shot, factor);
    return true;
  }
  if (c.Is("LensCopyCameraDistortion", 1)) {
    TmsRef* cam = c.At(0);
    // An argument of another kind returns false and goes on to the base class, while a camera
    // whose row fails the check below counts as taken.
    if (!cam || std::strcmp(cam->TypeName(), "QilObj") != 0) return false;
    const int row = static_cast<QilObjThing*>(cam)->row;
    if (!in->CheckRow(A_OBJ, row, at)) return true;
    // Parameter names, defaults and scales are looked up by type and number, so copied values make
    // sense only between equal types. A camera without an integer type reads as -1.
    if (IntAt(db, -1, A_OBJ, row, ObjF::AdvLensType) != type) in->ExecError("Camera and shot must have same type!", at);
    else db->CopyCameraLensToShotPreLens(v.shot, row);
    return true;
  }
  const bool one = c.n == 1 && c.Number(0);
  const bool two = c.n == 2 && c.Number(0) && c.Number(1);
  const bool known = (one && (Is(c.name, "LensParam") || Is(c.name, "LensParamIsAnimated") ||
                              Is(c.name, "LensParamNumKeys") || Is(c.name, "LensParamIsKeyed") ||
                              Is(c.name, "LensParamName") || Is(c.name, "LensParamDefault"))) ||
                     (two && (Is(c.name, "LensSetParam") || Is(c.name, "LensSetKeyed") ||
                              Is(c.name, "LensParamRescaleFactor")));
  // Name and argument kinds are settled before the number is checked, so an unknown method doesn't
  // raise "Bad parameter number".
  if (!known) return false;
  int i = 0;
  if (!ParamNumber(in, v, c, at, &i)) return true;
  if (Is(c.name, "LensParam")) *out = NewDoubleThing(in, at, db->GetShotPreLensParam(i, v.shot, f));
  else if (Is(c.name, "LensParamIsAnimated")) *out = NewDoubleThing(in, at, db->IsShotPreLensParamAnimated(i, v.shot));
  else if (Is(c.name, "LensParamNumKeys")) *out = NewDoubleThing(in, at, db->ShotPreLensParamKeyCount(i, v.shot));
  else if (Is(c.name, "LensParamIsKeyed")) *out = NewDoubleThing(in, at, HasKeyAt(db, i, v.shot, f) ? 1 : 0);
  else if (Is(c.name, "LensParamName")) *out = NewStringThing(in, AdvLensParamName(type, i), at);
  else if (Is(c.name, "LensParamDefault")) *out = NewDoubleThing(in, at, AdvLensParamDefault(type, i));
  else if (Is(c.name, "LensParamRescaleFactor"))
    *out = NewDoubleThing(in, at, AdvLensParamScale(type, i, c.At(1)->ToDouble()));
  else if (Is(c.name, "LensSetParam")) db->SetShotPreLensParamKey(i, v.shot, f, c.At(1)->ToDouble());
  else {
    // The one name left here is LensSetKeyed, which follows the rule of the "IsKeyed" attributes:
    // 1 or more keys the present value, less than 1 deletes.
    const int k = c.Int(1);
    if (k < 1) db->DeleteShotPreLensParamKeys(i, v.shot, f, k < 0 ? 4 : 0);
    else db->SetShotPreLensParamKey(i, v.shot, f, db->GetShotPreLensParam(i, v.shot, f));
  }
  return true;
}

// The preprocessor's warp at the frame: a point through its stages, and
// the area of the output the source image fills (inner: filled on every
// side; outer: its bounds; scale: the enlargement that fills the frame).
bool WarpCall(Tamsel* in, const PrepView& v, const CallArgs& c, int at, TmsRef** out) {
  const bool point = c.Is("WarpPt", 2) && c.Number(0) && c.At(1) && c.At(1)->Kind() == kTmsPoint;
  const bool area = c.Is("FilledInner", 0) || c.Is("FilledOuter", 0) || c.Is("FilledScale", 0);
  // Other calls leave before the warp is set up, so LensCall's methods don't pay for it.
  if (!point && !area) return false;
  FetchSpec spec;
  WarpMap warp;
  SetupShotWarp(v.db, v.shot, in->CurrentFrame(), &spec, &warp);
  if (point) {
    double p[2] = {0, 0}, q[2] = {0, 0};
    c.At(1)->GetComponents(p);
    // With an unusable warp or a point that can't be mapped, out stays null: the script gets no
    // value, and the call still counts as taken.
    if (warp.usable && warp.MapPoint(c.Int(0), p, q)) *out = NewPointThing(in, q, at);
    return true;
  }
  double inner[4] = {0, 0, 0, 0}, box[4] = {0, 0, 0, 0}, zoom = 1;
  warp.BaseFrameExtent(inner, box, &zoom);
  if (c.Is("FilledScale", 0)) {
    *out = NewDoubleThing(in, at, zoom);
    return true;
  }
  // Both rectangles hold min x, min y, max x, max y, so r is the lower corner and r + 2 the upper
  // one.
  const double* r = c.Is("FilledInner", 0) ? inner : box;
  ListThing* list = NewListThing(in, at);
  list->AddKeyed("min", NewPointThing(in, r, at));
  list->AddKeyed("max", NewPointThing(in, r + 2, at));
  *out = list;
  return true;
}

// The live settings' stabiliser lists and resets.
bool LiveCall(Tamsel* in, const PrepView& v, const CallArgs& c, int at, TmsRef** out) {
  QilI* db = v.db;
  if (c.Is("MakeStabilizeActual", 0)) {
    MakeStabilizeActual(db, v.shot);
  } else if (c.Is("MakeStabilizeReference", 0)) {
    // With an empty stabilizeActual list the call is accepted and does nothing.
    if (db->GetSafeCount(A_SHOT, v.shot, kStabilizeActual) > 0) UpdateShotStabilizer(db, v.shot);
  } else if (c.Is("ClearActual", 0) || c.Is("ClearReference", 0)) {
    const int field = c.Is("ClearActual", 0) ? kStabilizeActual : kStabilizeReference;
    const int n = db->GetSafeCount(A_SHOT, v.shot, field);
    // Removes all n entries starting at entry 0; an empty list is left alone.
    if (n > 0) db->Delete(n, A_SHOT, v.shot, field, 0);
  } else if (c.Is("HasActual", 0) || c.Is("HasReference", 0)) {
    // The result is the length of the list, not 0 or 1: a list of 240 entries gives 240.
    const int field = c.Is("HasActual", 0) ? kStabilizeActual : kStabilizeReference;
    *out = NewDoubleThing(in, at, db->GetSafeCount(A_SHOT, v.shot, field));
  } else if (c.Is("ResetPreset", 0)) {
    db->ResetShotPreprocessor(v.shot);
  } else if (c.Is("ResetStabilizer", 0)) {
    db->InitShotStabilizer(v.shot, false);
  } else {
    return WarpCall(in, v, c, at, out) || LensCall(in, v, c, at, out);
  }
  return true;
}

}  // namespace

TmsRef* QilPrepSetThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  PrepView v{};
  // A thing whose row or shot is gone still answers the calls that the base class knows.
  if (!Resolve(this, &v)) return TmsRef::Call(name, args, at);
  const CallArgs c{args, args.Count(), name};
  if (c.Is("Disconnect", 0)) {
    // Live settings and saved sets share this call. Storing must come before deselecting, because
    // StoreActive finds no set once none is active.
    StoreActive(v.db, v.shot);
    v.db->SelectPrepSet(v.shot, -1);
    return nullptr;
  }
  TmsRef* out = nullptr;
  // out stays null for calls without a result, so the returned flag, not out, tells whether the
  // call was taken. Lens and warp methods are offered for live settings alone.
  if (v.live() ? LiveCall(interp, v, c, at, &out) : SetCall(v, c)) return out;
  return TmsRef::Call(name, args, at);
}
