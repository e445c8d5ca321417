// The vertices of a roto spline for scripts: the list and its "new", and
// one vertex's corner, selection, keys and positions at the script's frame.
// The tracks start at frame 0, so a negative frame reads nothing and
// writes nothing. A vertex deleted by a script goes at once.
#include <cstring>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/listthing.h"
#include "script/objcalls_pvt.h"
#include "script/sceneitems.h"
#include "script/splinething_pvt.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// Plain strcmp, so names match only when case and length agree exactly, and neither pointer may be
// null.
bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

int VertexCount(QilI* db, int spline) {
  // The spline row is checked before its vertices are counted. A null scene or a bad row gives 0,
  // which makes ValidVertex refuse whatever index it is asked about.
  return db && spline >= 0 && spline < db->GetSafeCount(A_SPLINEVTX) ? db->GetSafeCount(A_SPLINEVTX, spline) : 0;
}

bool ValidVertex(QilI* db, int spline, int v) { return v >= 0 && v < VertexCount(db, spline); }

int IntElement(QilI* db, int spline, int field, int v) {
  // The type is asked first, so GetInt is reached only for an element stored as an int; anything
  // else reads as 0.
  return db->GetSafeType(A_SPLINE, spline, field, v) == DT_INT ? db->GetInt(A_SPLINE, spline, field, v) : 0;
}

// The position names: 1 for "uv", 2 "uvNoCalc", 3 "uvRaw", 4 "uvRawNoCalc".
int PositionName(const char* name) {
  // The numbers encode two choices that the callers test: 3 and up means raw coordinates, and 1
  // and 3 ask for a recalculation on writing. 0 means the name is no position, so the result also
  // serves as a yes or no.
  if (Is(name, "uv")) return 1;
  if (Is(name, "uvNoCalc")) return 2;
  if (Is(name, "uvRaw")) return 3;
  if (Is(name, "uvRawNoCalc")) return 4;
  return 0;
}

}  // namespace

int QilSplineVtxListThing::RowCount() { return VertexCount(interp ? interp->scene : nullptr, owner); }

TmsRef* QilSplineVtxListThing::OperatorNew() {
  // Off the scene thread the whole method is run again there, so the scene is only touched further
  // down on its own thread.
  if (OnOtherThread()) return OnSceneThread([&] { return OperatorNew(); });
  QilI* db = interp ? interp->scene : nullptr;
  if (!db || owner < 0 || owner >= db->GetSafeCount(A_SPLINE)) return nullptr;
  const int v = db->AppendSplineVertex(owner);
  return v < 0 ? nullptr : new QilSplineVtxThing(interp, line, owner, v);
}

TmsRef* QilSplineVtxThing::GetAttr(const char* name, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return GetAttr(name, at); });
  QilI* db = interp ? interp->scene : nullptr;
  // row is the spline and second the vertex index. Both are checked on each use, because the
  // vertex may have been deleted since this value was made.
  if (!ValidVertex(db, row, second)) return nullptr;
  if (Is(name, "spline")) return new QilSplineThing(interp, at, row);
  if (Is(name, "isCorner")) return NewDoubleThing(interp, at, IntElement(db, row, SplF::PointFlags, second));
  if (Is(name, "isSelected")) return NewDoubleThing(interp, at, IntElement(db, row, SplF::SelectedPoints, second));
  const int f = interp->CurrentFrame();
  // The names above do not depend on the frame and still answer at frame -1; keys and positions
  // give null there.
  if (f < 0) return nullptr;
  if (Is(name, "isKeyed") || Is(name, "isKeyedNoCalc"))
    return NewDoubleThing(interp, at, db->IsSplineVertexKeyed(row, second, f) ? 1 : 0);
  const int kind = PositionName(name);
  if (!kind) return nullptr;
  double u = 0, v = 0;
  // Reading makes no difference between a name and its NoCalc form: "uv" and "uvNoCalc" both pass
  // false here, the two raw names true.
  db->GetSplineVertexUV(row, second, f, kind >= 3, &u, &v);
  return SplineScriptPoint(interp, db, row, u, v, at);
}

int QilSplineVtxThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, target); });
  QilI* db = interp ? interp->scene : nullptr;
  const int kind = PositionName(name);
  const bool number = value && value->Kind() == kTmsNumber;
  const bool keyed = Is(name, "isKeyed") || Is(name, "isKeyedNoCalc");
  // Name and value kind must fit together before anything else is looked at: a position takes a
  // point, the other names a number. Setting "uv" to 3 is therefore an error and returns 0.
  const bool handled = (kind && value && value->Kind() == kTmsPoint) ||
                       (number && (keyed || Is(name, "isCorner") || Is(name, "isSelected")));
  if (!handled) {
    interp->ExecError("No such attribute", line);
    return 0;
  }
  // With a fitting name but no such vertex, the assignment counts as handled and stores nothing.
  if (!ValidVertex(db, row, second)) return 1;
  if (Is(name, "isCorner")) {
    db->SetSplineVertexCorner(row, second, TmsToInt(value->ToDouble()));
    return 1;
  }
  if (Is(name, "isSelected")) {
    const int x = TmsToInt(value->ToDouble());
    // The integer is stored as given, not reduced to 0 or 1.
    db->Set(DT_INT, &x, sizeof x, A_SPLINE, row, SplF::SelectedPoints, second);
    return 1;
  }
  const int f = interp->CurrentFrame();
  if (f < 0) return 1;
  if (kind) {
    double p[2] = {0, 0};
    value->GetComponents(p);
    // Undoes the division that SplineScriptPoint applies on reading: with an aspect of 1.5, a
    // script's 0.4 is stored as 0.6 and reads back as 0.4.
    const double aspect = db->GetSplineAspect(row);
    db->SetSplineVertexUV(row, second, f, p[0] * aspect, p[1], kind == 1 || kind == 3, kind >= 3);
    return 1;
  }
  const bool calc = Is(name, "isKeyed");
  if (TmsToInt(value->ToDouble()) != 0) {
    // The record at the frame (the last one past the track's end) becomes
    // a key where it lies.
    double u = 0, v = 0;
    db->GetSplineVertexUV(row, second, f, true, &u, &v);
    db->SetSplineVertexUV(row, second, f, u, v, calc, true);
  } else {
    // Removing a key takes no recalculation flag, unlike SetSplineVertexUV above, so "isKeyed"
    // asks for the recalculation in a second step, after the key is gone.
    db->UnkeySplineVertex(row, second, f);
    if (calc) db->RecalcSplineVertex(row, second);
  }
  return 1;
}

TmsRef* QilSplineVtxThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  QilI* db = interp ? interp->scene : nullptr;
  const CallArgs c{args, args.Count(), name};
  // Name and argument count must both match, so "ReCalc" with one argument goes to the base class,
  // even when the vertex no longer exists.
  if (!c.Is("ReCalc", 0) && !c.Is("Kill", 0)) return TmsRef::Call(name, args, at);
  if (!ValidVertex(db, row, second)) return nullptr;
  if (c.Is("ReCalc", 0)) db->RecalcSplineVertex(row, second);
  else db->DeleteSplineVertex(row, second);
  return nullptr;
}

int QilSplineVtxThing::Delete() {
  if (OnOtherThread()) return OnSceneThread([&] { return Delete(); });
  QilI* db = interp ? interp->scene : nullptr;
  if (ValidVertex(db, row, second)) db->DeleteSplineVertex(row, second);
  return 1;
}
