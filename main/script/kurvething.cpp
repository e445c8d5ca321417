// One colour curve of a shot's live preprocessor settings: resets, copies,
// its control points at the script's frame, their keys and corner flags.
// A call that fits no form gives nothing and reports nothing, as the curve
// editor's scripts expect; numbers outside the curve's points are dropped
// too, since the curve has no such points to change.
#include <cstring>

#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/objcalls_pvt.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

constexpr int kCurves = 5;

bool Number(const CallArgs& c, int i) { return c.Number(i); }
bool Point(const CallArgs& c, int i) {
  TmsRef* v = c.At(i);
  return v && v->Kind() == kTmsPoint;
}

// The calls that take one control point number first; -1 when the number
// names no point of the curve (InsertCP may also name the place after the
// last one).
int PointIndex(QilI* db, int shot, int k, const CallArgs& c, bool inserting) {
  const int n = db->GetSafeCount(A_SHOT, shot, ShotF::KurvePointsFirst + k);
  const int i = c.Int(0);
  return i >= 1 && i <= n + (inserting ? 1 : 0) ? i - 1 : -1;
}

// The curve number of CopyTo and CopyFrom, counted from 0 and cut toward
// zero; -1 when it names no curve.
int CurveNumber(const CallArgs& c) {
  const double x = c.At(0)->ToDouble();
  if (!(x > -1 && x < kCurves)) return -1;
  return static_cast<int>(x);
}

TmsRef* Num(Tamsel* interp, int at, double v) { return NewDoubleThing(interp, at, v); }

// The forms with no argument and the copies.
bool CurveCall(QilI* db, int shot, int k, const CallArgs& c, Tamsel* interp, int at, TmsRef** out) {
  if (c.Is("Reset", 0)) {
    db->ResetKurve(A_SHOT, shot, k);
  } else if (c.Is("isAtDefaults", 0)) {
    *out = Num(interp, at, db->IsKurveAtDefaults(shot, k) ? 1 : 0);
  } else if (c.Is("NCP", 0) || c.Is("isKeyed", 0)) {
    *out = Num(interp, at, db->GetSafeCount(A_SHOT, shot, ShotF::KurvePointsFirst + k));
  } else if ((c.Is("CopyTo", 1) || c.Is("CopyFrom", 1)) && Number(c, 0)) {
    const int other = CurveNumber(c);
    if (other < 0) return true;
    if (c.Is("CopyTo", 1)) db->CopyKurve(shot, k, other);
    else db->CopyKurve(shot, other, k);
  } else {
    return false;
  }
  return true;
}

// The forms of one control point.
bool PointCall(QilI* db, int shot, int k, const CallArgs& c, Tamsel* interp, int at, TmsRef** out) {
  if (c.n < 1 || !Number(c, 0)) return false;
  const int f = interp->CurrentFrame();
  if (c.Is("InsertCP", 1)) {
    const int i = PointIndex(db, shot, k, c, true);
    if (i >= 0) db->InsertKurvePoint(shot, k, i);
    return true;
  }
  const bool known = c.Is("DeleteCP", 1) || c.Is("CP", 1) || c.Is("isCPKeyed", 1) || c.Is("CornerType", 1) ||
                     c.Is("KeyType", 1) || (c.Is("SetCP", 2) && Point(c, 1)) ||
                     ((c.Is("DeleteCPKey", 2) || c.Is("SetCornerType", 2) || c.Is("SetKeyType", 2)) && Number(c, 1));
  if (!known) return false;
  const int i = PointIndex(db, shot, k, c, false);
  if (i < 0) return true;
  if (c.Is("DeleteCP", 1)) {
    db->DeleteKurvePoint(shot, k, i);
  } else if (c.Is("CP", 1)) {
    double p[2] = {0, 0};
    db->GetKurvePoint(shot, k, i, f, &p[0], &p[1]);
    *out = NewPointThing(interp, p, at);
  } else if (c.Is("isCPKeyed", 1)) {
    *out = Num(interp, at, db->FindKurvePointKey(shot, k, i, f) >= 0 ? 1 : 0);
  } else if (c.Is("CornerType", 1)) {
    *out = Num(interp, at, static_cast<signed char>(db->GetKurvePointCorner(shot, k, i)));
  } else if (c.Is("KeyType", 1)) {
    *out = Num(interp, at, db->GetKurvePointKeyType(shot, k, i, f));
  } else if (c.Is("SetCP", 2)) {
    double p[2] = {0, 0};
    c.At(1)->GetComponents(p);
    db->SetKurvePoint(shot, k, i, f, p[0], p[1]);
  } else if (c.Is("DeleteCPKey", 2)) {
    db->DeleteKurvePointKeys(shot, k, i, f, c.Int(1));
  } else if (c.Is("SetCornerType", 2)) {
    db->SetKurvePointCorner(static_cast<uint8_t>(c.Int(1) & 0xFF), shot, k, i);
  } else {
    db->SetKurvePointKeyType(c.Int(1), shot, k, i, f);
  }
  return true;
}

}  // namespace

TmsRef* QilKurveThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  QilI* db = interp ? interp->scene : nullptr;
  const int k = second;
  if (!db || row < 0 || row >= db->GetSafeCount(A_SHOT) || k < 0 || k >= kCurves ||
      db->GetSafeType(A_SHOT, row, ShotF::KurvePointsFirst + k) != DT_NOD)
    return nullptr;
  const CallArgs c{args, args.Count(), name};
  TmsRef* out = nullptr;
  if (CurveCall(db, row, k, c, interp, at, &out)) return out;
  PointCall(db, row, k, c, interp, at, &out);
  return out;
}
