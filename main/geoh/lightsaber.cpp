// Lightsaber deletion: see the header.
#include "geoh/lightsaber.h"

#include "geoh/jeolasso.h"
#include "geoh/jeomodes.h"
#include "mesh/data/meshgeom.h"
#include "mesh/data/meshsel.h"
#include "mesh/meshvtxdel.h"
#include "persp/perspentry.h"
#include "persp/perspect.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/things.h"
#include "ui/viewrefresh.h"

namespace {

// The edit mesh wins if its number is valid; otherwise the selection has to hold exactly one
// thing. Its number is a mesh when it lies below the mesh count: with 3 meshes, 2 is accepted and
// 5 gives -1.
int TargetMesh(QilI* s) {
  const int meshes = s->GetSafeCount(A_MESH);
  const int edit = s->GetSafeType(A_SCENE, ScnF::EditMesh) == DT_INT ? s->GetInt(A_SCENE, ScnF::EditMesh) : -1;
  if (edit >= 0 && edit < meshes) return edit;
  if (s->GetSafeCount(A_SCENE, ScnF::MultiSelection) != 1) return -1;
  const int only = s->GetInt(A_SCENE, ScnF::MultiSelection, 0);
  return only >= 0 && only < meshes ? only : -1;
}

}  // namespace

// Returns 1 when a cut has begun. With Shift held, or without a target mesh, it returns 0 and no
// lasso starts.
int LightsaberLassoPMode::ButtonDown(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  if (keyFlags & kJeoShiftKey) {
    std::unique_ptr<Thing> picked(PickPerspectThing(view, x, y, 0));
    s->Begin(QM_BEGIN_TAG);
    if (picked && picked->GetKind() == KIND_MESH) {
      SelectThing(s, picked.get());
      s->Accept("Select mesh");
    } else {
      SelectThing(s, nullptr);
      s->Accept("Clear selection");
    }
    UpdateAllViews(s, 0);
    return 0;
  }
  mesh = TargetMesh(s);
  if (mesh < 0) return 0;
  pressX = x, pressY = y;
  vis = std::make_unique<MeshVisibility>(view);
  MeshVisibility::Build(vis.get(), mesh, view->ViewFrame(), 1);
  // Drag filters this copy anew each time, so its vertex numbers have to stay those of the press
  // until release.
  pressFaces.assign(s->GetSafeCount(A_MESH, mesh, MeshF::Faces), Face{});
  for (size_t f = 0; f < pressFaces.size(); ++f)
    s->Get(DT_FACE, &pressFaces[f], sizeof(Face), A_MESH, mesh, MeshF::Faces, static_cast<int>(f));
  view->lassoPoints.clear();
  polygon.clear();
  view->dragMoved = 1;
  s->Begin(QM_BEGIN_TAG);
  // The selections are cleared before SetSubStart, so the revert in Drag restores the faces
  // without bringing the old selections back.
  ClearMeshVertexSelection(s, mesh);
  ClearMeshFaceSelection(s, mesh);
  s->SetSubStart();
  UpdateAllViews(s, 0);
  return 1;
}

// The cut is worked out from scratch on each move: a face returns as soon as the growing lasso no
// longer holds one of its corners.
int LightsaberLassoPMode::Drag(Perspect* view, int x, int y, int) {
  QilI* s = view->scene;
  AddJeoLassoPoint(view, &polygon, x, y);
  s->RevertToSubStart();
  if (!vis) return 2;
  const int n = vis->vertexCount;
  // lassoPoints stores x and y as separate entries, hence the halving. Fewer than three points
  // enclose no area, so all the faces are kept.
  const std::vector<uint8_t> inside =
      view->lassoPoints.size() / 2 >= 3 ? JeoLassoSelect(*vis, polygon, 0, 0, 0) : std::vector<uint8_t>(n, 0);
  std::vector<Face> kept;
  kept.reserve(pressFaces.size());
  for (const Face& f : pressFaces) {
    bool cut = false;
    // One corner inside is enough: with vertex 2 alone inside, faces (0, 1, 2) and (2, 3, 4) both
    // go. Corner numbers out of range count as outside.
    for (int k : f.v) cut = cut || (k >= 0 && k < n && inside[k]);
    if (!cut) kept.push_back(f);
  }
  const Face none{0, {-1, -1, -1}};
  PutWholeList(s, DT_FACE, &none, sizeof none, kept.data(), static_cast<int>(kept.size()), A_MESH, mesh,
               MeshF::Faces);
  view->ReleaseMeshGLData(mesh);
  return 2;
}

int LightsaberLassoPMode::ButtonUp(Perspect* view, int, int, int) {
  QilI* s = view->scene;
  // A lasso too short to cut cancels the whole change, which also undoes the clearing of the
  // selections at the press.
  if (view->lassoPoints.size() / 2 < 3) {
    s->Cancel();
  } else {
    // Unused vertices go at release and not during the drag, because removing them renumbers the
    // rest, while vis and pressFaces still use the old numbers. The bounds come afterwards so that
    // they cover what remains.
    DeleteUnusedMeshVertices(s, mesh);
    UpdateMeshBoundingBox(s, mesh);
    UpdateMeshTexCoordBounds(s, mesh);
    s->Accept("Lightsaber deletion");
  }
  pressFaces.clear();
  EndStroke(view);
  UpdateAllViews(s, 0);
  return 1;
}

void LightsaberLassoPMode::Cancel(Perspect* view) {
  pressFaces.clear();
  CancelStroke(view);
}
