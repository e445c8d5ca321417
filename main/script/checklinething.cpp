// An object's check lines: two points per line in the object's row and one
// type word per line beside them.
#include <cstring>

#include "scene/datatypes.h"
#include "scene/fields.h"
#include "scene/qili.h"
#include "script/geomthings.h"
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

TmsRef* QilChecklineThing::CodeAttr(const char* name, int at) {
  Scene* db = interp ? interp->scene : nullptr;
  if (!db) return nullptr;
  if (std::strcmp(name, "type") == 0 && db->GetSafeType(A_OBJ, row, ObjF::CheckWords, second) == DT_INT)
    return NewDoubleThing(interp, at, db->GetInt(A_OBJ, row, ObjF::CheckWords, second));
  const int end = std::strcmp(name, "beginning") == 0 ? 0 : std::strcmp(name, "ending") == 0 ? 1 : -1;
  if (end < 0 || db->GetSafeType(A_OBJ, row, ObjF::CheckPoints, 2 * second + end) != DT_POINT) return nullptr;
  Point p{0, 0};
  db->Get(DT_POINT, &p, sizeof p, A_OBJ, row, ObjF::CheckPoints, 2 * second + end);
  const double uv[2] = {p.x, p.y};
  return NewPointThing(interp, uv, at);
}
