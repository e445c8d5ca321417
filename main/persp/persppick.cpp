// Picking in the perspective view: every pass that is built runs in pick
// mode and the nearest hit becomes a selection item.
#include <cmath>
#include <memory>

#include "persp/perspect.h"
#include "prefs/wfprefs.h"
#include "scene/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/oglfont.h"

namespace {

constexpr int kPrefHitWireSolid = 276;
constexpr unsigned kShowNotesFlag = 1u << 22;  // View > "Show Notes"

int IntOr(QilI* scene, int table, int row, int field, int def) {
  return scene->GetSafeType(table, row, field) == DT_INT ? scene->GetInt(table, row, field) : def;
}

// Show mode 2 counts only while the view is unlocked or locked to the
// mesh's parent object.
bool MeshShown(Perspect* view, int mesh) {
  const int show = IntOr(view->scene, A_MESH, mesh, MeshF::Show, 1);
  if (show == 0) return false;
  return show != 2 || view->lockObject < 0 || view->lockObject == IntOr(view->scene, A_MESH, mesh, MeshF::Parent, -1);
}

}  // namespace

void Perspect::PickMeshes(int frame) {
  const int edit = scene->GetSafeType(A_SCENE, ScnF::EditMesh) == DT_INT ? scene->GetInt(A_SCENE, ScnF::EditMesh) : -1;
  const bool faces = showSolid || toonView || PrefInt(kPrefHitWireSolid);
  for (int mesh = 0, count = scene->GetSafeCount(A_MESH); mesh < count; mesh++) {
    if (!MeshShown(this, mesh)) continue;
    PickScratch s;
    s.view = this;
    const int withVertices = IntOr(scene, A_MESH, mesh, MeshF::ShowVertices, 0) || mesh == edit;
    HitTestMesh(&s, mesh, frame, faces ? 0 : mesh == edit ? 2 : 1, withVertices, pickPoint.x, pickPoint.y, &pickRecord);
    PickScratch::Release(&s);
  }
}

int Perspect::HitTestNotes(int frame, int x, int y) {
  if (!(scene->viewFlags & kShowNotesFlag)) return -1;
  int lockShot = -1;
  double k = 1;
  if (lockObject >= 0 && lockObject < scene->GetSafeCount(A_OBJ)) {
    lockShot = IntOr(scene, A_OBJ, lockObject, ObjF::Shot, -1);
    const double aspect = scene->GetSafeType(A_SHOT, lockShot, ShotF::ImageAspect) == DT_DBL
                              ? scene->GetDouble(A_SHOT, lockShot, ShotF::ImageAspect) : 0;
    if (aspect > 0 && clientHeight > 0) k = double(clientWidth) / clientHeight / aspect;
  }
  const int shots = scene->GetSafeCount(A_SHOT);
  for (int note = scene->GetSafeCount(A_NOTE) - 1; note >= 0; note--) {
    int64_t id = 0;
    if (scene->GetSafeType(A_NOTE, note, NoteF::Shot) == DT_LONG) scene->Get(DT_LONG, &id, 8, A_NOTE, note, NoteF::Shot);
    int shot = -1;
    for (int s = 0; s < shots && shot < 0; s++) {
      int64_t sid = 0;
      if (scene->GetSafeType(A_SHOT, s, ShotF::UniqueId) == DT_LONG) scene->Get(DT_LONG, &sid, 8, A_SHOT, s, ShotF::UniqueId);
      if (sid == id) shot = s;
    }
    if (shot >= 0 && shot != lockShot) continue;
    if (frame < IntOr(scene, A_NOTE, note, NoteF::FirstFrame, 0) || frame > IntOr(scene, A_NOTE, note, NoteF::LastFrame, -1) ||
        !IntOr(scene, A_NOTE, note, NoteF::Show, 0))
      continue;
    Str text;
    if (scene->GetSafeType(A_NOTE, note, NoteF::Text) == DT_STR) scene->GetString(&text, A_NOTE, note, NoteF::Text);
    double extent[4] = {0, 0, 0, 0};
    if (font) OGLFont::MeasureText(font, text.Text(), extent);
    const int w = int(std::lround(extent[2] - extent[0])), h = int(std::lround(extent[3] - extent[1]));
    Point at{0, 0};
    if (scene->GetSafeType(A_NOTE, note, NoteF::Location) == DT_POINT)
      scene->Get(DT_POINT, &at, sizeof at, A_NOTE, note, NoteF::Location);
    int px, py;
    if (IntOr(scene, A_NOTE, note, NoteF::Stationary, 0)) {
      px = int(std::lround((at.x + 1) * 0.5 * clientWidth - 0.5));
      py = int(std::lround((at.y + 1) * 0.5 * clientHeight - 0.5));
    } else {
      px = int(std::lround(((at.x - offset2D[0]) * zoom2D + 1) * 0.5 * clientWidth - 0.5));
      py = int(std::lround(((at.y * k + offset2D[1]) * zoom2D + 1) * 0.5 * clientHeight - 0.5));
    }
    const bool left = px < clientWidth / 2, top = py < clientHeight / 2;
    const int x0 = left ? px : px - w - 12, x1 = left ? px + w + 12 : px;
    const int y0 = top ? py : py - h - 12, y1 = top ? py + h + 12 : py;
    if (x >= x0 && x < x1 && y >= y0 && y < y1) return note;
  }
  return -1;
}

Thing* Perspect::PickThing(int frame, POINT point, int* handleCode, int level) {
  picking = 1;
  if (handleCode) *handleCode = 0;
  if (lockObject >= scene->GetSafeCount(A_OBJ)) lockObject = -1;
  if (glView) SetupView(frame, window, &point);
  Transform proj;
  ViewProjection(frame, &pickXform, &proj);
  pickDiag[0] = proj.m[0], pickDiag[1] = proj.m[4], pickDiag[2] = proj.m[8];
  pickPoint = point;
  pickRecord = PickRecord{0, 0, 0, kPickNothing};
  pickedFace = pickedVertex = pickedPin = -1;
  // Object glyphs and mesh pins pick nothing yet.
  DrawTrackers(frame);
  DrawExtraPoints();
  for (int light = 0, count = scene->GetSafeCount(A_LIGHT); light < count; light++) DrawLight(light, frame);
  DrawFlexes(frame);
  const bool editPivots = false;  // the scene keeps no "Edit Pivots" switch yet
  if (level == 0 && !editPivots) PickMeshes(frame);
  if (level != 1) DrawSelectionHandles(frame);
  picking = 0;
  const PickRecord& r = pickRecord;
  if (!(r.depth < kPickNothing)) return nullptr;
  switch (r.kind) {
    case kPickHitMesh:
      pickedFace = r.subItem;
      return MakeCheckedThing(scene, KIND_MESH, r.item);
    case kPickHitMeshVertex:
      pickedVertex = r.subItem;
      return MakeCheckedThing(scene, KIND_MESH, r.item);
    case KIND_TRACKER: case KIND_EXTRA: case KIND_CAMERA: case KIND_OBJECT:
      return MakeCheckedThing(scene, r.kind, r.item);
    case KIND_LIGHT: case KIND_FLEX:
      return MakeCheckedThing(scene, r.kind, r.item << 16 | (r.subItem & 0xFFFF));
    case -1:
      if (handleCode) *handleCode = r.item;
      return nullptr;
    default:
      return nullptr;
  }
}
