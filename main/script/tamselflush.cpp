// The scene deletions a script asked for, carried out once its run ends.
#include <algorithm>

#include "mesh/data/meshrow.h"
#include "phase/phasegraph.h"
#include "roto/access/rotoaccess.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/sceneedit.h"
#include "scene/selection.h"
#include "script/tamsel.h"

namespace {

void SortRows(Tab<int>& rows) { std::sort(rows.Items(), rows.Items() + rows.Count()); }

int64_t ObjectId(QilI* scene, int row) {
  if (row < 0 || row >= scene->GetSafeCount(A_OBJ) || scene->GetSafeType(A_OBJ, row, ObjF::UniqueId) != DT_LONG)
    return 0;
  int64_t id = 0;
  scene->Get(DT_LONG, &id, 8, A_OBJ, row, ObjF::UniqueId);
  return id;
}

int ObjectRow(QilI* scene, int64_t id) { return id ? FindRowByRuid(scene, id, A_OBJ, ObjF::UniqueId) : -1; }

// Deletes rows of a root table from the highest down, which keeps the lower
// rows valid while the loop runs.
template <typename Fn>
void FromHighest(Tab<int>& rows, Fn del) {
  for (int i = rows.Count() - 1; i >= 0; --i) del(rows[i]);
  rows.Clear();
}

void DeleteRows(QilI* scene, Tab<int>& rows, int table) {
  FromHighest(rows, [&](int row) {
    if (row >= 0 && row < scene->GetSafeCount(table)) scene->Delete(1, table, row);
  });
}

// Deleting an object takes the objects it hosts with it, so later rows of
// the list would name other objects: the objects are held by unique id, and
// one already gone is skipped.
void DeleteObjects(QilI* scene, Tab<int>& rows) {
  Tab<int64_t> ids;
  for (int i = rows.Count() - 1; i >= 0; --i) ids.Add(ObjectId(scene, rows[i]));
  rows.Clear();
  int64_t active = ObjectId(scene, scene->activeObject.row);
  ObjRef first{0};
  SetActiveObject(scene, &first, 0);
  SelectThing(scene, nullptr);
  for (int i = 0; i < ids.Count(); ++i) {
    ObjRef o{ObjectRow(scene, ids[i])};
    if (o.row >= 0) DeleteSceneObject(scene, &o);
  }
  scene->ClearKeySelections();
  ObjRef again{ObjectRow(scene, active)};
  if (again.row >= 0) SetActiveObject(scene, &again, 0);
}

}  // namespace

void Tamsel::FlushPendingDeletes() {
  for (Tab<int>* rows : {&pendingTrackers, &pendingLights, &pendingMeshes, &pendingPhases, &pendingExtras,
                         &pendingPrepSets, &pendingSplines, &pendingObjects, &pendingNotes})
    SortRows(*rows);
  if (!scene) {
    for (Tab<int>* rows : {&pendingTrackers, &pendingLights, &pendingMeshes, &pendingPhases, &pendingExtras,
                           &pendingPrepSets, &pendingSplines, &pendingObjects, &pendingNotes})
      rows->Clear();
    return;
  }
  DeleteRows(scene, pendingNotes, A_NOTE);
  FromHighest(pendingPhases, [&](int row) { DeletePhase(scene, row); });
  if (pendingTrackers.Count() > 0) DeleteTrackers(scene, &pendingTrackers);
  pendingTrackers.Clear();
  FromHighest(pendingMeshes, [&](int row) { DeleteMesh(scene, row); });
  DeleteRows(scene, pendingExtras, A_HELPER);
  DeleteRows(scene, pendingLights, A_LIGHT);
  DeleteRows(scene, pendingPrepSets, A_PREPSET);
  FromHighest(pendingSplines, [&](int row) { scene->RotoAccess::DeleteSpline(row); });
  if (pendingObjects.Count() > 0) DeleteObjects(scene, pendingObjects);
}
