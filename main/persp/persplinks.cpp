/*
 * Turns one menu command into one of three link operations, chosen by how many vertices and
 * trackers are selected. The edit mesh is checked first, then the counts are taken, and the work
 * goes to functions of the installed mesh operations table between a Begin and an Accept. Vertices
 * with exactly one tracker need no camera; the other two cases need a valid locked object.
 */
#include "persp/persplinks.h"

#include "core/analyticsfields.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "platform/dialog.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/analytics.h"

namespace {

constexpr const char* kTitle = "Add links to selected vertices/trackers";
constexpr const char* kMustLock = "Perspective window must be locked to a camera";

void Tell(QilI* s, const char* text, const char* title) { MessageBox(s->mainWindow, text, title, MB_OK); }

}  // namespace

void AddLinksToSelected(QilI* s, int lockObject, int frame) {
  const int mesh = s->GetSafeType(A_SCENE, ScnF::EditMesh) == DT_INT ? s->GetInt(A_SCENE, ScnF::EditMesh) : -1;
  if (mesh < 0 || mesh >= s->GetSafeCount(A_MESH)) {
    Tell(s, "Must have an edit mesh set", kTitle);
    return;
  }
  const int selectedVertices = s->GetSafeCount(A_MESH, mesh, MeshF::SelVertices);
  // Refreshed before SelectedCount and GetSelected are read, so the count and the tracker row used
  // below come from the same refreshed selection.
  s->RefreshSelection();
  const int selectedTrackers = s->SelectedCount();
  AnalyticsFields fields;
  fields.AddInt("SelectedVertices", selectedVertices);
  fields.AddInt("SelectedTrackers", selectedTrackers);
  fields.Add("Operation", "Add links to selected vertices");
  // Written before the case is chosen, so a command that ends in one of the message boxes below is
  // recorded too.
  Analytics::Write(&TheAnalytics, "PerspectMenu", fields, nullptr);

  const PerspMeshOps& ops = ThePerspMeshOps();
  const bool locked = lockObject >= 0 && lockObject < s->GetSafeCount(A_OBJ);
  // With 3 vertices and 1 tracker, all three are linked to that tracker; with 3 vertices and 2
  // trackers the next case runs instead and needs the locked camera.
  if (selectedVertices > 0 && selectedTrackers == 1) {
    const int tracker = s->GetSelected(0);
    const int vertices = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
    s->Begin(QM_BEGIN_TAG);
    for (int i = 0; i < selectedVertices; ++i) {
      // An entry naming no vertex (a damaged file) is passed over.
      const int v = s->GetInt(A_MESH, mesh, MeshF::SelVertices, i);
      if (v >= 0 && v < vertices && ops.linkVertexToTracker) ops.linkVertexToTracker(s, mesh, v, tracker);
    }
    s->Accept("Add Links between selected vertex/tracker");
  } else if (selectedVertices > 0) {
    if (!locked) return Tell(s, kMustLock, "Add Link to selected vertices");
    s->Begin(QM_BEGIN_TAG);
    if (ops.linkSelectedVertices) ops.linkSelectedVertices(s, mesh, ObjRef{lockObject}, frame);
    s->Accept("Add links to selected vertices");
  } else if (selectedTrackers > 0) {
    if (!locked) return Tell(s, kMustLock, "Add Link to selected trackers");
    s->Begin(QM_BEGIN_TAG);
    if (ops.linkSelectedTrackers) ops.linkSelectedTrackers(s, mesh, ObjRef{lockObject}, frame);
    s->Accept("Add links to selected trackers");
  } else {
    Tell(s, "There must be vertices selected on the edit mesh, or one or more trackers selected", kTitle);
  }
}

void PerspectAddLinks(Perspect* view) { AddLinksToSelected(view->scene, view->lockObject, view->ViewFrame()); }
