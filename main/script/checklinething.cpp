// An object's check lines: two points per line in the object's row and one
// type word per line beside them.
#include <cstring>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

int QilChecklineListThing::RowCount() {
  Scene* db = interp ? interp->scene : nullptr;
  return db ? db->GetSafeCount(A_OBJ, owner, ObjF::CheckPoints) / 2 : 0;
}

// A level line across the middle of the lower half, of type 0.
TmsRef* QilChecklineListThing::OperatorNew() {
  Scene* db = interp ? interp->scene : nullptr;
  if (!db || owner < 0 || owner >= db->GetSafeCount(A_OBJ)) return TmsRef::OperatorNew();
  const int n = RowCount();
  const Point ends[2] = {{-0.2, 0.5}, {0.2, 0.5}};
  for (int k = 0; k < 2; ++k) db->Set(DT_POINT, &ends[k], sizeof ends[k], A_OBJ, owner, ObjF::CheckPoints, 2 * n + k);
  db->SetInt(0, A_OBJ, owner, ObjF::CheckWords, n);
  return new QilChecklineThing(interp, 0, owner, n);
}

namespace {

constexpr char kNoAttr[] = "No such attribute";

// Whether the line still exists: an object for a line deleted through
// another object may point past the owner's lines, and must not touch them.
bool LineExists(Tamsel* interp, int owner, int index, int line) {
  Scene* db = interp ? interp->scene : nullptr;
  if (!db) return false;
  const bool ok = owner >= 0 && owner < db->GetSafeCount(A_OBJ) && index >= 0 &&
                  index < db->GetSafeCount(A_OBJ, owner, ObjF::CheckPoints) / 2;
  if (!ok) Tamsel::ExecError(interp, "object index out of range", line);
  return ok;
}

int EndOf(const char* name) {
  return std::strcmp(name, "beginning") == 0 ? 0 : std::strcmp(name, "ending") == 0 ? 1 : -1;
}

}  // namespace

TmsRef* QilChecklineThing::CodeAttr(const char* name, int at) {
  if (!LineExists(interp, row, second, at)) return nullptr;
  Scene* db = interp->scene;
  if (std::strcmp(name, "type") == 0 && db->GetSafeType(A_OBJ, row, ObjF::CheckWords, second) == DT_INT)
    return NewDoubleThing(interp, at, db->GetInt(A_OBJ, row, ObjF::CheckWords, second));
  const int end = EndOf(name);
  if (end < 0 || db->GetSafeType(A_OBJ, row, ObjF::CheckPoints, 2 * second + end) != DT_POINT) {
    Tamsel::ExecError(interp, kNoAttr, at);
    return nullptr;
  }
  Point p{0, 0};
  db->Get(DT_POINT, &p, sizeof p, A_OBJ, row, ObjF::CheckPoints, 2 * second + end);
  const double uv[2] = {p.x, p.y};
  return NewPointThing(interp, uv, at);
}

int QilChecklineThing::SetCodeAttr(const char* name, TmsRef* value) {
  if (!LineExists(interp, row, second, line)) return 0;
  Scene* db = interp->scene;
  if (std::strcmp(name, "type") == 0 && value) {
    db->SetInt(TmsToInt(value->ToDouble()), A_OBJ, row, ObjF::CheckWords, second);
    return 1;
  }
  const int end = EndOf(name);
  double uv[2] = {0, 0};
  if (end < 0 || !value || value->Kind() != kTmsPoint || value->GetComponents(uv) < 2) {
    Tamsel::ExecError(interp, kNoAttr, line);
    return 0;
  }
  const Point p{uv[0], uv[1]};
  db->Set(DT_POINT, &p, sizeof p, A_OBJ, row, ObjF::CheckPoints, 2 * second + end);
  return 1;
}

// At once: a script that deletes a line and then adds one sees the new
// line take the freed place.
int QilChecklineThing::Delete() {
  if (OnOtherThread()) return OnSceneThread([&] { return Delete(); });
  if (!LineExists(interp, row, second, line)) return 0;
  interp->scene->DeleteCheckLine(ObjRef{row}, second);
  return 1;
}

TmsRef* QilChecklineThing::GetAttr(const char* name, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return GetAttr(name, at); });
  return CodeAttr(name, at);
}

int QilChecklineThing::SetAttr(const char* name, TmsRef* value, TmsRef*) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetCodeAttr(name, value); });
  return SetCodeAttr(name, value);
}
