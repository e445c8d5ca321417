// "new" on the lists whose items a script can create: the scene's own
// creation operation for the kind, and an object of the new row carrying the
// list's source line. No hold is opened here: the run's hold records the new
// rows, so the whole script stays one undoable step.
#include <functional>

#include "curves/access/flexaxs.h"
#include "mesh/data/meshrow.h"
#include "roto/access/rotoaccess.h"
#include "scene/types/fields.h"
#include "scene/lights.h"
#include "scene/notes.h"
#include "scene/qili.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"

namespace {

// Makes the row on the scene's thread (a cancellable call runs its script on
// a worker) and gives its object. A list of an interpreter without a scene
// answers as the base does; an owner row that has gone (a flush, or a
// member that deleted rows) and a table that takes no more rows are
// reported, and nothing is made.
template <class Item>
TmsRef* NewRowObject(TmsRef* list, int ownerTable, int owner,
                     const std::function<int(QilI*)>& make) {
  if (OnOtherThread())
    return OnSceneThread([&] { return NewRowObject<Item>(list, ownerTable, owner, make); });
  QilI* scene = list->interp ? list->interp->scene : nullptr;
  if (!scene) return list->TmsRef::OperatorNew();
  if (ownerTable >= 0 && (owner < 0 || owner >= scene->GetSafeCount(ownerTable))) {
    Tamsel::ExecError(list->interp, "scene item no longer exists", list->line);
    return nullptr;
  }
  const int row = make(scene);
  if (row < 0) {
    Tamsel::ExecError(list->interp, "no room in the scene for a new item", list->line);
    return nullptr;
  }
  return new Item(list->interp, list->line, row);
}

template <class Item>
TmsRef* NewRowObject(TmsRef* list, const std::function<int(QilI*)>& make) {
  return NewRowObject<Item>(list, -1, 0, make);
}

}  // namespace

TmsRef* QilMeshListThing::OperatorNew() {
  return NewRowObject<QilMeshThing>(this, [](QilI* s) { return CreateMesh(s); });
}

TmsRef* QilExtraPtListThing::OperatorNew() {
  return NewRowObject<QilExtraPtThing>(this, [](QilI* s) { return s->NewHelper(); });
}

TmsRef* QilLiteListThing::OperatorNew() {
  return NewRowObject<QilLiteThing>(this, [](QilI* s) { return CreateLight(s); });
}

TmsRef* QilFlexListThing::OperatorNew() {
  return NewRowObject<QilFlexThing>(this, [](QilI* s) { return s->NewFlex(); });
}

// A curve of no flex.
TmsRef* QilCurveListThing::OperatorNew() {
  return NewRowObject<QilCurveThing>(this, [](QilI* s) { return s->NewCurve(-1); });
}

TmsRef* QilNoteListThing::OperatorNew() {
  return NewRowObject<QilNoteThing>(this, [](QilI* s) { return NewNote(s); });
}

// A tracker of the object, in its tracker list.
TmsRef* QilObjTrkListThing::OperatorNew() {
  return NewRowObject<QilTrkThing>(this, A_OBJ, owner,
                                   [this](QilI* s) { return s->CreateTracker(owner); });
}

// An empty spline on the shot, in its spline list.
TmsRef* QilShotSplineListThing::OperatorNew() {
  return NewRowObject<QilSplineThing>(this, A_SHOT, owner, [this](QilI* s) {
    return s->CreateSpline(owner, SplineShape::Plain());
  });
}
