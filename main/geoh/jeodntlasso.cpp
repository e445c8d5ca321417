// The do-not-track lasso: see the header.
#include "geoh/jeodntlasso.h"

#include "geoh/jeolasso.h"
#include "geoh/jeomodes.h"
#include "mesh/data/gmcache.h"
#include "persp/perspentry.h"
#include "persp/perspect.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/viewrefresh.h"

// Each return of 0 comes before the stroke's Begin, so no change is left open; 1 means Drag and
// ButtonUp follow.
int JeoSurfDNTLassoPMode::ButtonDown(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  frame = view->ViewFrame();
  geoh = SelectedGeoHObject(s);
  std::unique_ptr<Thing> picked(PickPerspectThing(view, x, y, 0));
  if (picked && (picked->GetKind() == KIND_OBJECT || picked->GetKind() == KIND_CAMERA)) {
    s->Begin(QM_BEGIN_TAG);
    SelectThing(s, picked.get());
    s->Accept("Select different object");
    return 0;
  }
  if (geoh < 0) return 0;
  int holder = -1;
  geohMesh = s->FindGeoHMesh(ObjRef{geoh}, &holder);
  if (geohMesh < 0) return 0;
  // The owner can be a different object from geoh: the list is written to the owner, while the
  // retracking runs on geoh.
  owner = s->GetInt(A_MESH, geohMesh, MeshF::Parent);
  if (owner < 0 || owner >= s->GetSafeCount(A_OBJ)) return 0;
  pressX = x, pressY = y;
  vis = std::make_unique<MeshVisibility>(view);
  // Other meshes join only if shown and not deformed; the lassoed mesh is added after them without
  // either test.
  for (int m = 0, n = s->GetSafeCount(A_MESH); m < n; ++m)
    if (m != geohMesh && s->GetInt(A_MESH, m, MeshF::Show) && !MeshAccess::IsDeformed(s, m))
      MeshVisibility::Build(vis.get(), m, frame, 0);
  MeshVisibility::Build(vis.get(), geohMesh, frame, 0);
  view->lassoPoints.clear();
  polygon.clear();
  view->dragMoved = 1;
  s->Begin(QM_BEGIN_TAG);
  s->SetSubStart();
  // Control counts at the press only, as Drag ignores its key flags.
  writeValue = keyFlags & kJeoControlKey ? 0 : 1;
  return 1;
}

// Each call reverts to the list as it was at the press and applies the whole lasso again, so a
// vertex the outline no longer encloses gets its old state back.
int JeoSurfDNTLassoPMode::Drag(Perspect* view, int x, int y, int) {
  QilI* s = view->scene;
  AddJeoLassoPoint(view, &polygon, x, y);
  s->RevertToSubStart();
  DiscardMeshCache(s, geohMesh);
  if (!vis) return 2;
  const int n = vis->vertexCount;
  std::vector<uint8_t> inside =
      view->lassoPoints.size() / 2 >= 3 ? JeoLassoSelect(*vis, polygon, 1, 1, 0) : std::vector<uint8_t>(n, 0);
  std::vector<uint8_t> listed(n, 0);
  for (int i = 0, c = s->GetSafeCount(A_OBJ, owner, ObjF::GeoHDontTrack); i < c; ++i) {
    const int v = s->GetInt(A_OBJ, owner, ObjF::GeoHDontTrack, i);
    // Entries outside the mesh are dropped here, and repeated ones collapse into one flag.
    if (v >= 0 && v < n) listed[v] = 1;
  }
  SpreadLassoRepeats(s, geohMesh, &inside);
  for (int i = 0; i < n; ++i)
    if (LassoSelected(inside[i])) listed[i] = static_cast<uint8_t>(writeValue);
  // A new list in vertex order: increasing and free of duplicates whatever
  // the old one held.
  std::vector<int> kept;
  // An old list of 7, 2, 7 with vertex 4 lassoed becomes 2, 4, 7; with Control and vertex 7
  // lassoed it becomes 2.
  for (int i = 0; i < n; ++i)
    if (listed[i]) kept.push_back(i);
  const int none = -1;
  PutWholeList(s, DT_INT, &none, sizeof none, kept.data(), static_cast<int>(kept.size()), A_OBJ, owner,
               ObjF::GeoHDontTrack);
  RetrackGeoH(s, geoh, frame);
  return 2;
}

int JeoSurfDNTLassoPMode::ButtonUp(Perspect* view, int x, int y, int) {
  QilI* s = view->scene;
  // Fewer than three points is a click: the stroke is cancelled before the selection changes, so
  // that change is not part of what is undone.
  if (view->lassoPoints.size() / 2 < 3) {
    s->RevertToSubStart();
    DiscardMeshCache(s, geohMesh);
    s->Cancel();
    SelectOrClearAt(view, x, y, 0);
  } else {
    RetrackGeoH(s, geoh, frame);
    s->Accept("Lasso Do Not Track verts to GeoHTrack object");
  }
  EndStroke(view);
  UpdateAllViews(s, 0);
  return 1;
}

void JeoSurfDNTLassoPMode::Cancel(Perspect* view) {
  CancelStroke(view);
}
