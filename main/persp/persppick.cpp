// Picking in the perspective view: every pass that is built runs in pick
// mode and the nearest hit becomes a selection item.
#include <cmath>
#include <memory>

#include "persp/perdraw.h"
#include "persp/perspect.h"
#include "persp/perspoverlay.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/oglfont.h"

namespace {

constexpr unsigned kShowNotesFlag = 1u << 22;  // View > "Show Notes"

int IntOr(QilI* scene, int table, int row, int field, int def) {
  return scene->GetSafeType(table, row, field) == DT_INT ? scene->GetInt(table, row, field) : def;
}

// Show mode 2 counts only while the view is unlocked or locked to the
// mesh's parent object.
bool MeshShown(Perspect* view, int mesh) {
  // A mesh without a show field counts as shown.
  const int show = IntOr(view->scene, A_MESH, mesh, MeshF::Show, 1);
  if (show == 0) return false;
  return show != 2 || view->lockObject < 0 || view->lockObject == IntOr(view->scene, A_MESH, mesh, MeshF::Parent, -1);
}

}  // namespace

void Perspect::PickMeshes(int frame) {
  const int edit = scene->GetSafeType(A_SCENE, ScnF::EditMesh) == DT_INT ? scene->GetInt(A_SCENE, ScnF::EditMesh) : -1;
  // Solid display makes the faces hittable; in wireframe a preference can do the same.
  const bool faces = showSolid || toonView || PrefInt(kPrefHitWireSolid);
  for (int mesh = 0, count = scene->GetSafeCount(A_MESH); mesh < count; mesh++) {
    if (!MeshShown(this, mesh)) continue;
    PickScratch s;
    s.view = this;
    // The edited mesh offers its vertices even when its own vertex display is off.
    const int withVertices = IntOr(scene, A_MESH, mesh, MeshF::ShowVertices, 0) || mesh == edit;
    HitTestMesh(&s, mesh, frame, faces ? 0 : mesh == edit ? 2 : 1, withVertices, pickPoint.x, pickPoint.y, &pickRecord);
    PickScratch::Release(&s);
  }
}

// Goes from the last row to the first, so where boxes overlap the later note wins. The box end is
// exclusive: x0 = 10 and x1 = 20 take x from 10 to 19.
int Perspect::HitTestNotes(int frame, int x, int y) {
  if (!(scene->viewFlags & kShowNotesFlag)) return -1;
  for (int note = scene->GetSafeCount(A_NOTE) - 1; note >= 0; note--) {
    PerspNoteBox b;
    if (PerspNotePlace(this, note, frame, &b) && x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) return note;
  }
  return -1;
}

// Runs the drawing passes with `picking` set, all competing for one pickRecord, then turns the
// winner into an item. A null result can mean a handle was hit, so callers must also look at
// *handleCode. Level 0 alone includes mesh surfaces, and level 1 leaves out the handles.
Thing* Perspect::PickThing(int frame, POINT point, int* handleCode, int level) {
  picking = 1;
  if (handleCode) *handleCode = 0;
  // The locked object's row may no longer exist, so the lock is dropped before anything uses it.
  if (lockObject >= scene->GetSafeCount(A_OBJ)) lockObject = -1;
  if (glView) SetupView(frame, window, &point);
  Transform proj;
  ViewProjection(frame, &pickXform, &proj);
  pickDiag[0] = proj.m[0], pickDiag[1] = proj.m[4], pickDiag[2] = proj.m[8];
  pickPoint = point;
  // The starting depth is the "nothing" limit, and the test after the passes accepts only a
  // smaller depth as a hit.
  pickRecord = PickRecord{0, 0, 0, kPickNothing};
  pickedFace = pickedVertex = pickedPin = -1;
  DrawObjectGlyphs(frame, lockObject >= 0 ? LockedCamera() : -1);
  DrawTrackers(frame);
  DrawExtraPoints();
  for (int light = 0, count = scene->GetSafeCount(A_LIGHT); light < count; light++) DrawLight(light, frame);
  DrawFlexes(frame);
  DrawSceneGeoHBones(this, frame);
  DrawMeshPins(frame);
  // While "Edit Pivots" is on a click goes to the pivots' handles, not through to the surfaces.
  if (level == 0 && !scene->ui.editPivots) PickMeshes(frame);
  if (level != 1) DrawSelectionHandles(frame);
  // Must be cleared before any return, since the same methods draw the scene and would otherwise
  // build hit tests instead.
  picking = 0;
  const PickRecord& r = pickRecord;
  if (!(r.depth < kPickNothing)) return nullptr;
  switch (r.kind) {
    case kPickHitMesh:
      pickedFace = r.subItem;
      return MakeCheckedThing(scene, KIND_MESH, r.item);
    case kPickHitPin:
      pickedPin = r.subItem;
      return MakeCheckedThing(scene, KIND_MESH, r.item);
    case kPickHitMeshVertex:
      pickedVertex = r.subItem;
      return MakeCheckedThing(scene, KIND_MESH, r.item);
    case KIND_TRACKER: case KIND_EXTRA: case KIND_CAMERA: case KIND_OBJECT:
      return MakeCheckedThing(scene, r.kind, r.item);
    case KIND_LIGHT: case KIND_FLEX:
      // Row and part share one code: light 3 with ray 2 gives 3 << 16 | 2 = 196610. The disc's
      // sub-index -1 is masked to 0xFFFF, which keeps its sign bits out of the row.
      return MakeCheckedThing(scene, r.kind, r.item << 16 | (r.subItem & 0xFFFF));
    case -1:
      if (handleCode) *handleCode = r.item;
      return nullptr;
    default:
      return nullptr;
  }
}
