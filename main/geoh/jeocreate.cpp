// The GeoH create mode: see the header.
#include "geoh/jeocreate.h"

#include <memory>

#include "geoh/access/geoh_pvt.h"
#include "scene/thing.h"
#include "geoh/geohrig.h"
#include "geoh/jeopivot.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "persp/perspentry.h"
#include "persp/perspect.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "ui/viewrefresh.h"

using geoh::Inverse;
using geoh::Mul;

namespace {

// The range test comes first because row may be the -1 of an unparented mesh. A row that is its
// own Host is turned down: row 3 hosted by 3 fails, row 3 hosted by 1 passes.
bool IsMovingObject(QilI* s, int row) {
  return row >= 0 && row < s->GetSafeCount(A_OBJ) && s->GetInt(A_OBJ, row, ObjF::Host) != row;
}

}  // namespace

// Returns 1 only for the Shift press, which leaves its Begin open for Drag and ButtonUp; a plain
// click closes its own and returns 0.
int JeoCreatePMode::ButtonDown(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  frame = view->ViewFrame();
  geoh = SelectedGeoHObject(s);
  std::unique_ptr<Thing> picked(PickPerspectThing(view, x, y, 0));
  const int kind = picked ? picked->GetKind() : 0;
  if (keyFlags & kJeoShiftKey) {
    int holder = -1;
    if (kind == KIND_MESH) {
      geohMesh = picked->GetMesh();
      const int p = s->GetInt(A_MESH, geohMesh, MeshF::Parent);
      // The mesh's parent replaces the selection as the new object's parent, unless the selected
      // object already resolves to this mesh.
      if (IsMovingObject(s, p) && (geoh < 0 || s->FindGeoHMesh(ObjRef{geoh}, &holder) != geohMesh)) geoh = p;
    } else {
      geohMesh = geoh >= 0 ? s->FindGeoHMesh(ObjRef{geoh}, &holder) : -1;
    }
    pressX = x, pressY = y;
    view->dragMoved = 1;
    s->Begin(QM_BEGIN_TAG);
    const int shot = geoh >= 0 ? s->GetInt(A_OBJ, geoh, ObjF::Shot) : s->activeShot;
    // On the right geoh is still the parent; from here on it is the new object's row.
    geoh = CreateGeoHObject(s, shot, frame, ObjRef{geoh}, geohMesh, 1).row;
    newObject = 1;
    // Marked after the creation, so each revert in Drag undoes the placement but keeps the object.
    s->SetSubStart();
    Drag(view, x, y, keyFlags);
    UpdateAllViews(s, 0);
    return 1;
  }
  if (kind == KIND_OBJECT || kind == KIND_CAMERA) {
    s->Begin(QM_BEGIN_TAG);
    SelectThing(s, picked.get());
    s->Accept("Select different object");
  } else if (kind == KIND_MESH && s->GetInt(A_MESH, picked->GetMesh(), MeshF::Parent) >= 0) {
    s->Begin(QM_BEGIN_TAG);
    ObjThing owner(s, s->GetInt(A_MESH, picked->GetMesh(), MeshF::Parent));
    SelectThing(s, &owner);
    s->Accept("Select mesh's GeoH object");
  } else if (!picked) {
    s->Begin(QM_BEGIN_TAG);
    SelectThing(s, nullptr);
    s->Accept("Clear selection");
  } else {
    return 0;
  }
  UpdateAllViews(s, 0);
  return 0;
}

int JeoCreatePMode::Drag(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  s->RevertToSubStart();
  if (geohMesh >= 0) DiscardMeshCache(s, geohMesh);
  const ObjRef o{geoh};
  // Read after the revert, which also undoes the previous Drag's SetMeshParent; otherwise the mesh
  // would count as loose only once.
  const bool loose = geohMesh >= 0 && s->GetInt(A_MESH, geohMesh, MeshF::Parent) < 0;
  Transform F;
  if (loose) GetMeshWorldTransform(s, geohMesh, frame, &F);
  else F = s->GeoHParentPose(o, frame);
  const GeoHRay ray = ViewPixelRay(view, frame, x, y);
  Transform pivot = F;
  bool placed = false;
  if (!(keyFlags & kJeoShiftKey) && geohMesh >= 0)
    placed = SurfacePivot(s, geohMesh, frame, ray, (keyFlags & kJeoControlKey) != 0, &pivot);
  // Only the position, elements 9 to 11, is replaced; the axes stay those of F. If the ray misses
  // the plane too, the pivot is F itself.
  if (!placed) {
    double at[3];
    if (PlanePoint(F, ray, at))
      for (int k = 0; k < 3; ++k) pivot.m[9 + k] = at[k];
  }
  SetGeoHPivotWorld(s, o, frame, pivot, 0);
  if (loose) {
    Transform old;
    s->Get(DT_TRANSFORM, &old, sizeof old, A_MESH, geohMesh, MeshF::Xform);
    // The new local transform times the pivot gives the old one back, so the mesh stays put:
    // without rotation, a mesh at x = 5 under a pivot at x = 2 gets 3.
    SetMeshLocalTransform(s, geohMesh, Mul(old, Inverse(pivot)));
    SetMeshParent(s, geohMesh, geoh);
  }
  RetrackGeoH(s, geoh, frame);
  return 2;
}

int JeoCreatePMode::ButtonUp(Perspect* view, int, int, int) {
  QilI* s = view->scene;
  // The last Drag's placement stands; the weights are settled before the retrack, and both fall
  // inside the one undo step.
  ComplementParentWeights(s, geoh);
  RetrackGeoH(s, geoh, frame);
  s->Accept("Create GeoHTrack object");
  UpdateAllViews(s, 0);
  return 1;
}

void JeoCreatePMode::Cancel(Perspect* view) {
  if (view->scene->holding) view->scene->Cancel();
}
