// The GeoH mode family's shared pieces: see the header.
#include "geoh/jeomodes.h"

#include <cstring>
#include <vector>

#include "geoh/access/geoh_pvt.h"
#include "scene/thing.h"
#include "geoh/access/geohfields.h"
#include "geoh/geohrig.h"
#include "geoh/geohweightlists.h"
#include "geoh/geohweights.h"
#include "geoh/jeotrack.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "persp/perspentry.h"
#include "persp/perspect.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "ui/viewrefresh.h"

using geoh::Inverse;
using geoh::Mul;

namespace {

// A camera is an object that is its own host. Row -1 gives false, so callers may pass "no object"
// straight in.
bool IsCamera(QilI* s, int row) { return row >= 0 && s->GetInt(A_OBJ, row, ObjF::Host) == row; }

int ObjectCount(QilI* s) { return s->GetSafeCount(A_OBJ); }

}  // namespace

int SelectedGeoHObject(QilI* s) {
  std::unique_ptr<Thing> item(GetSelectionThing(s));
  if (!item || item->GetKind() != KIND_OBJECT) return -1;
  const int row = item->GetObject().row;
  // The selection may name a row that no longer exists, so it is checked against the object count
  // before use.
  return row >= 0 && row < ObjectCount(s) && !IsCamera(s, row) ? row : -1;
}

int CheckedGeoHParent(QilI* s, int object) {
  if (object < 0 || object >= ObjectCount(s)) return -1;
  const int parent = s->GetGeoHParentRow(ObjRef{object});
  // The whole chain must end: a loop in a file would otherwise be walked
  // (and written) for ever by the callers that climb it.
  int at = parent;
  // With 3 objects a sound chain ends after at most 2 steps above the parent; reaching a third
  // proves a loop and gives -2.
  for (int steps = 0, n = ObjectCount(s); at >= 0; ++steps) {
    if (steps >= n) return -2;
    at = s->GetGeoHParentRow(ObjRef{at});
  }
  return parent;
}

void PutWholeList(QilI* s, int type, const void* def, int len, const void* items, int count, int table, int row,
                  int field) {
  // The list is filled completely before PutNode hands it to the scene, and it is not deleted
  // here. A count of 0 puts an empty list in place and skips the copy.
  auto* list = new ListHdr(type, def, len);
  list->ReserveElems(count);
  list->PadToCount(count);
  if (count > 0) std::memcpy(list->Elem(0), items, static_cast<size_t>(count) * len);
  s->PutNode(list, table, row, field);
}

void RetrackGeoH(QilI* s, int object, int frame) {
  if (object >= 0) TrackGeoHFrame(s, object, frame, kGeoHSceneDirection, 1);
}

int CreateGeoHFromMesh(QilI* s, int mesh, int frame, int current) {
  // A camera cannot serve as the parent here, so the new object is then made without one.
  if (IsCamera(s, current)) current = -1;
  const ObjRef o = CreateGeoHObject(s, s->activeShot, frame, ObjRef{current}, mesh, 1);
  // Without a cache or vertices the centre stays at zero, and the pivot falls on the mesh's own
  // origin.
  double centre[3] = {0, 0, 0};
  if (GMCache* cache = GetGMCache(s, mesh, frame)) {
    cache->UpdateVertices(0);
    const int n = cache->vertexCount;
    for (int i = 0; i < n; ++i) {
      double v[3];
      cache->GetVertex(i, v);
      for (int k = 0; k < 3; ++k) centre[k] += v[k];
    }
    if (n > 0)
      for (double& c : centre) c /= n;
  }
  Transform old{};
  s->Get(DT_TRANSFORM, &old, sizeof old, A_MESH, mesh, MeshF::Xform);
  Transform pivot = old;
  // The centroid is turned by the mesh's rotation and then moved by its translation, m[9] to
  // m[11]. For an unrotated mesh at (10, 0, 0) with centroid (0, 2, 0) the pivot lands at (10, 2,
  // 0).
  XformApplyRot(pivot.m + 9, centre, &old);
  for (int k = 0; k < 3; ++k) pivot.m[9 + k] += old.m[9 + k];
  SetGeoHPivotWorld(s, o, frame, pivot, 0);
  // This local transform times the pivot gives the old transform again, which keeps the mesh still
  // when it is parented. In the example above it is a shift of (0, -2, 0).
  SetMeshLocalTransform(s, mesh, Mul(old, Inverse(pivot)));
  SetMeshParent(s, mesh, o.row);
  return o.row;
}

void ComplementParentWeights(QilI* s, int object) {
  if (object < 0 || object >= ObjectCount(s)) return;
  auto meshes = [s](int row) { return s->GetSafeCount(A_OBJ, row, ObjF::GeoHMeshes); };
  auto children = [s](int row) { return s->GetSafeCount(A_OBJ, row, ObjF::GeoHChildren); };
  int target = object, subtract = -1;
  // Two arrangements qualify: the object owns the mesh itself and nothing is subtracted, or it is
  // the only child of the owner and its weights are subtracted there. Anything else returns
  // without a write; the test for a negative parent covers both no parent (-1) and a broken chain
  // (-2).
  if (!(meshes(object) == 1 && children(object) == 0)) {
    const int parent = CheckedGeoHParent(s, object);
    if (parent < 0 || meshes(parent) != 1 || children(parent) != 1 || children(object) != 0 ||
        s->GetInt(A_OBJ, parent, ObjF::SolverMode) == 10)
      return;
    target = parent, subtract = object;
  }
  const int mesh = s->GetParentedMesh(ObjRef{target}, 0);
  if (mesh < 0) return;
  const int n = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  std::vector<uint8_t> mask(n, 1);
  std::vector<float> weight(n, 1.0f);
  // A child bound to another mesh takes nothing away, so the owner then gets all vertices at 1.
  if (subtract >= 0 && s->GeoHMeshMatches(ObjRef{subtract}, mesh)) {
    const int listed = s->GetSafeCount(A_OBJ, subtract, ObjF::GeoHVertices);
    const bool weighted = s->GetSafeCount(A_OBJ, subtract, ObjF::GeoHWeights) == listed;
    for (int i = 0; i < listed; ++i) {
      const int v = s->GetInt(A_OBJ, subtract, ObjF::GeoHVertices, i);
      if (v < 0 || v >= n) continue;
      float w = 1;
      if (weighted) s->Get(DT_FLOAT, &w, sizeof w, A_OBJ, subtract, ObjF::GeoHWeights, i);
      // A child weight of 0.3 leaves 0.7. At a weight of 1 the remainder is 0 and the vertex drops
      // out; the small threshold also catches rounding residue and negative remainders.
      weight[v] -= w;
      if (weight[v] < 1e-6f) weight[v] = 0, mask[v] = 0;
    }
  }
  SetGeoHVertexWeights(s, ObjRef{target}, mesh, mask.data(), weight.data());
}

void StoreGeoHVertexSet(QilI* s, int object, int mesh, const uint8_t* mask, const float* weights, int frame,
                        int newObject) {
  const ObjRef o{object};
  if (!s->GeoHMeshMatches(o, mesh)) {
    // The painting was made for another mesh (or this one before an
    // edit): it goes whole, weight-map file included.
    s->ResetGeoHBinding(o);
    s->SetGeoHMesh(o, mesh);
  }
  // A rig of additive deformation keeps every vertex fully weighted: what
  // this object gains or loses, the rest of the rig gives or takes.
  if (geoh::IntOr(s, kGeoHDefaultFancyBones, A_OBJ, object, ObjF::GeoHFancyBones) == 2)
    PaintGeoHWeights(s, object, mesh, mask, weights);
  else
    SetGeoHVertexWeights(s, o, mesh, mask, weights);
  // Only a new object is re-tracked here; for an existing one the caller does it, as the lasso
  // does on release.
  if (newObject) RetrackGeoH(s, object, frame);
}

bool JeoVertexMode::PressPrologue(Perspect* view, int x, int y, int keyFlags, std::unique_ptr<Thing>* picked) {
  QilI* s = view->scene;
  frame = view->ViewFrame();
  geoh = SelectedGeoHObject(s);
  geohMesh = -1;
  picked->reset(PickPerspectThing(view, x, y, 0));
  Thing* item = picked->get();
  // This comes before the check for a current object, so the first GeoH object can be made with
  // nothing selected. Creation, weights, tracking and selection share one hold and are accepted
  // together.
  if ((keyFlags & kJeoShiftKey) && item && item->GetKind() == KIND_MESH &&
      s->GetInt(A_MESH, item->GetMesh(), MeshF::Parent) < 0) {
    s->Begin(QM_BEGIN_TAG);
    const int o = CreateGeoHFromMesh(s, item->GetMesh(), frame, geoh);
    ComplementParentWeights(s, o);
    RetrackGeoH(s, o, frame);
    ObjThing select(s, o);
    SelectThing(s, &select);
    s->Accept("Create new GeoH object from mesh");
    UpdateAllViews(s, 0);
    return false;
  }
  if (item && (item->GetKind() == KIND_OBJECT || item->GetKind() == KIND_CAMERA)) {
    s->Begin(QM_BEGIN_TAG);
    SelectThing(s, item);
    s->Accept("Select different object");
    UpdateAllViews(s, 0);
    return false;
  }
  // The click shortcuts above work without a current object; from here on a drag needs both an
  // object and a mesh to deform.
  if (geoh < 0) return false;
  int holder = -1;
  geohMesh = s->FindGeoHMesh(ObjRef{geoh}, &holder);
  if (geohMesh < 0) return false;
  pressX = x, pressY = y;
  return true;
}

void JeoVertexMode::OpenDragHold(Perspect* view, int keyFlags) {
  QilI* s = view->scene;
  view->dragMoved = 1;
  s->Begin(QM_BEGIN_TAG);
  newObject = 0;
  if (keyFlags & kJeoShiftKey) {
    const int shot = s->GetInt(A_OBJ, geoh, ObjF::Shot);
    // From here geoh names the new child, while geohMesh stays the mesh found at the press.
    geoh = CreateGeoHObject(s, shot, frame, ObjRef{geoh}, geohMesh, 1).row;
    newObject = 1;
  }
  // Set after the child is created, so that going back to the sub-start during the drag undoes
  // vertex edits but not the object.
  s->SetSubStart();
}
