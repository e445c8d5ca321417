// A roto spline for scripts: its stored settings, its shot and object, its
// vertex list, the enable track at the script's frame, outline points and
// copies. Points reach scripts with the horizontal coordinate divided by
// the shot's aspect, so that both coordinates run over the image alike.
#include <cmath>
#include <cstring>

#include "roto/spline.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/attrtable.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/objcalls_pvt.h"
#include "script/sceneitems.h"
#include "script/splinething_pvt.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// Settings that map directly to a field of the spline's row. Names that need a computed value or a
// side effect are handled in CodeAttr and SetCodeAttr instead. The entry with the null name ends
// the table, so new ones go above it.
const TmsAttr kSplineAttrs[] = {
    {"nm", 0, SplF::Name, -1, 0},
    {"uniqueID", kAttrReadOnly, SplF::UniqueId, -1, 0},
    {"show", 0, SplF::Show, -1, 0},
    {"invert", 0, SplF::Inverted, -1, 0},
    {"ignore", 0, SplF::Ignored, -1, 0},
    {"isDone", 0, SplF::Lock, -1, 0},
    {"color", 0, SplF::Color, -1, 0},
    {"layerType", 0, SplF::LayerType, -1, 0},
    {"alphaFile", 0, SplF::AlphaFile, -1, 0},
    {"minAlpha", 0, SplF::MinAlpha, -1, 0},
    {"maxAlpha", 0, SplF::MaxAlpha, -1, 0},
    {"layerInfo", 0, SplF::LayerInfo, -1, 0},
    {nullptr, 0, 0, 0, 0},
};

constexpr double kOutlineTolerance = 0.001;

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The static_casts in SetCodeAttr rely on this name check; a null value matches no type.
bool Typed(TmsRef* v, const char* type) { return v && std::strcmp(v->TypeName(), type) == 0; }

bool ValidSpline(QilI* db, int row) { return db && row >= 0 && row < db->GetSafeCount(A_SPLINE); }

// The enable word in force at the frame: the last one at or before it, by
// binary search over the sorted words; -1 when none is.
int EnableWordAt(QilI* db, int row, int f, uint32_t* word) {
  // The caller's word is written only when a key is found, so callers test the result before using
  // it.
  if (f < 0 || db->GetSafeType(A_SPLINE, row, SplF::Enables) != DT_LIS) return -1;
  int lo = 0, hi = db->GetCount(A_SPLINE, row, SplF::Enables) - 1, found = -1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    uint32_t w = 0;
    db->Get(DT_ENABLE, &w, sizeof w, A_SPLINE, row, SplF::Enables, mid);
    // The low 31 bits hold the frame and the top bit the state: 0x8000000A means enabled from
    // frame 10. With keys at 0, 10 and 20 and f = 15, the search accepts 10, rejects 20 and
    // returns index 1.
    if (static_cast<int>(w & 0x7FFFFFFF) <= f) {
      found = mid;
      *word = w;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

}  // namespace

TmsRef* SplineScriptPoint(Tamsel* interp, QilI* db, int spline, double u, double v, int at) {
  const double aspect = db->GetSplineAspect(spline);
  // A zero aspect leaves u undivided. With aspect 2, u = 1 becomes 0.5.
  const double p[2] = {aspect != 0 ? u / aspect : u, v};
  return NewPointThing(interp, p, at);
}

const TmsAttr* QilSplineThing::Attributes() const { return kSplineAttrs; }

TmsRef* QilSplineThing::CodeAttr(const char* name, int at) {
  QilI* db = interp ? interp->scene : nullptr;
  if (!ValidSpline(db, row)) return QilItemThing::CodeAttr(name, at);
  if (Is(name, "shot")) {
    // Without a stored shot the script still gets a shot object, with row -1, whereas a missing
    // object below gives null.
    const int shot = db->GetSafeType(A_SPLINE, row, SplF::Shot) == DT_INT ? db->GetInt(A_SPLINE, row, SplF::Shot) : -1;
    return new QilShotThing(interp, at, shot);
  }
  if (Is(name, "obj")) {
    const int obj = db->GetSafeType(A_SPLINE, row, SplF::Object) == DT_INT ? db->GetInt(A_SPLINE, row, SplF::Object) : -1;
    return obj < 0 ? nullptr : new QilObjThing(interp, at, obj);
  }
  if (Is(name, "vtx")) return new QilSplineVtxListThing(interp, at, row);
  const int f = interp->CurrentFrame();
  uint32_t w = 0;
  // Before the first key the spline reads as not enabled. The conditional runs the search before w
  // is read.
  if (Is(name, "isEnabled")) return NewDoubleThing(interp, at, EnableWordAt(db, row, f, &w) >= 0 ? (w >> 31) : 0);
  // True only when the key in force starts at exactly this frame, not when it carries over from an
  // earlier one.
  if (Is(name, "isEnableKeyed"))
    return NewDoubleThing(interp, at, EnableWordAt(db, row, f, &w) >= 0 && static_cast<int>(w & 0x7FFFFFFF) == f);
  return QilItemThing::CodeAttr(name, at);
}

int QilSplineThing::SetCodeAttr(const char* name, TmsRef* value) {
  QilI* db = interp ? interp->scene : nullptr;
  if (Is(name, "willDelete")) return QilItemThing::SetCodeAttr(name, value);
  const bool shot = Is(name, "shot") && Typed(value, "QilShot");
  // The result is -1 for a name not taken here, which includes "shot" with a value that is not a
  // shot; 0 means refused and 1 accepted.
  if (!shot && !Is(name, "obj") && !Is(name, "isEnabled") && !Is(name, "isEnableKeyed")) return -1;
  if (!ValidSpline(db, row)) return 0;
  if (shot) {
    const int to = static_cast<QilShotThing*>(value)->row;
    if (!interp->CheckRow(A_SHOT, to, line)) return 0;
    db->MoveSplineToShot(row, to);
    // Moving to another shot also drops the object link, so a script that wants both must set the
    // shot first and the object second.
    db->SetSplineObject(row, ObjRef{-1});
    return 1;
  }
  if (Is(name, "obj")) {
    // Any value other than an object, null included, detaches the spline.
    db->SetSplineObject(row, ObjRef{Typed(value, "QilObj") ? static_cast<QilObjThing*>(value)->row : -1});
    return 1;
  }
  if (!value || value->Kind() != kTmsNumber) return 0;
  const int k = TmsToInt(value->ToDouble());
  const int f = interp->CurrentFrame();
  if (Is(name, "isEnabled")) {
    if (f >= 0) db->SetSplineEnabled(row, f, k != 0);
  } else if (k == 0) {
    if (f >= 0) db->DeleteSplineEnableKeys(row, f, 0);
  } else if (k < 0) {
    db->DeleteSplineEnableKeys(row, 0, 8);
  }
  return 1;
}

TmsRef* QilSplineThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  // The whole call is run again on the scene thread before the database is touched.
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  QilI* db = interp ? interp->scene : nullptr;
  const CallArgs c{args, args.Count(), name};
  if (!ValidSpline(db, row)) return TmsRef::Call(name, args, at);
  if (c.Is("Clone", 0)) {
    const int copy = db->DuplicateSpline(row);
    return copy < 0 ? nullptr : new QilSplineThing(interp, at, copy);
  }
  if (!(c.Is("PerimeterUV", 1) || c.Is("CPFracUV", 1)) || !c.Number(0)) return TmsRef::Call(name, args, at);
  const double x = c.At(0)->ToDouble();
  // An infinite x would turn x - floor(x) below into a NaN.
  if (!std::isfinite(x)) return nullptr;
  // Built anew on each call from the spline at the script's current frame, so the same argument
  // can give another point at another frame.
  const scene::Spline outline(db, row, interp->CurrentFrame(), kOutlineTolerance);
  scene::UV p{0, 0};
  if (c.Is("CPFracUV", 1)) {
    // The script's parameter starts one lower than the outline's: 0 evaluates at 1, and 2.5 at
    // 3.5.
    p = outline.Evaluate(x + 1);
  } else {
    // t wraps around the outline: 1.25 is the point of 0.25.
    const double total = outline.Total();
    // Negative values wrap too: with a total length of 8, x = -0.25 gives the fraction 0.75 and
    // the arc length 6. An outline of no length is evaluated at parameter 0.
    const double e = total > 0 ? (x - std::floor(x)) * total : 0;
    p = outline.Evaluate(total > 0 ? outline.ParamFromArcLength(e) : 0);
  }
  return SplineScriptPoint(interp, db, row, p.u, p.v, at);
}
