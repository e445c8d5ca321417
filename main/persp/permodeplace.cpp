/*
 * Each move is computed from the scene at the press, not from the previous move. Drag cancels the
 * open step and begins it again, takes the selected item out of sight, picks under the cursor and
 * puts the item back; TargetOf then turns the hit into a point and normal, and PlaceItem writes
 * them. ButtonDown runs one Drag itself, so a click without movement also places. ButtonUp accepts
 * whatever the last move left, and the place fields of the view follow the current target.
 */
#include "persp/permodeplace.h"

#include <cmath>
#include <memory>

#include "curves/access/flexaxs.h"
#include "persp/permodecreate.h"
#include "persp/perspect.h"
#include "persp/perspentry.h"
#include "persp/perspsample.h"
#include "platform/kernel.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "tracker/access/trackeraxs.h"
#include "ui/viewrefresh.h"

PerspPlaceMeshOps ThePerspPlaceMeshOps;

namespace {

constexpr int kShiftFlag = 4, kControlFlag = 8;

Vector Unit(const Vector& v) {
  const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A zero vector becomes straight up instead of dividing by zero; (0, 3, 4) becomes (0, 0.6,
  // 0.8).
  return l > 0 ? Vector{v.x / l, v.y / l, v.z / l} : Vector{0, 0, 1};
}

Transform MeshWorld(QilI* s, int mesh, int frame) {
  // The identity stands when no transform service is installed. Elements 0 to 8 are the rotation
  // and 9 to 11 the position.
  Transform w{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  if (ThePerspMeshWorldTransform) ThePerspMeshWorldTransform(s, mesh, frame, &w);
  return w;
}

// Applies the rotation alone; for points, callers add elements 9 to 11 themselves.
Vector RotateBy(const Transform& w, const Vector& v) {
  const double in[3] = {v.x, v.y, v.z};
  double o[3];
  XformApplyRot(o, in, &w);
  return Vector{o[0], o[1], o[2]};
}

// Where the pick's hit puts the item: false when it is nothing placeable.
struct Target {
  Vector at{0, 0, 0};
  // Stays straight up when the hit gives no normal; Drag still copies it to the view's
  // placeDirection.
  Vector normal{0, 0, 1};
  bool turn = false;  // the placed item turns to the normal
};

// Trackers, locks and helper points give a position only. On a mesh a picked vertex wins over the
// face, and both may also supply a normal to turn to.
bool TargetOf(Perspect* view, Thing* hit, int frame, int x, int y, int keyFlags, Target* out) {
  if (!hit) return false;
  QilI* s = view->scene;
  const int row = hit->GetCode();
  switch (hit->GetKind()) {
    case KIND_TRACKER:
      return s->GetWorldPos3D(row, frame, &out->at);
    case KIND_LOCK: {
      double p[3];
      s->GetWorldLockPos(row, frame, p);
      out->at = Vector{p[0], p[1], p[2]};
      return true;
    }
    case KIND_EXTRA:
      s->Get(DT_VECTOR, &out->at, sizeof out->at, A_HELPER, row, HelpF::Pos);
      return true;
    case KIND_MESH:
      break;
    default:
      return false;
  }
  const Transform w = MeshWorld(s, row, frame);
  if (view->pickedVertex >= 0) {
    Vector v, S{1, 1, 1};
    s->Get(DT_VECTOR, &v, sizeof v, A_MESH, row, MeshF::Vertices, view->pickedVertex);
    s->Get(DT_VECTOR, &S, sizeof S, A_MESH, row, MeshF::Scale);
    // Scale comes before rotation and position, as the transform is applied to scaled vertices:
    // vertex x = 1 at scale 2, on an unrotated mesh at x = 5, lands at 7.
    const Vector r = RotateBy(w, Vector{v.x * S.x, v.y * S.y, v.z * S.z});
    out->at = Vector{r.x + w.m[9], r.y + w.m[10], r.z + w.m[11]};
    Vector n;
    // A vertex without a normal is still a valid target; turn stays false, so a placed mesh keeps
    // its orientation.
    if (ThePerspPlaceMeshOps.vertexNormal && ThePerspPlaceMeshOps.vertexNormal(s, row, view->pickedVertex, &n)) {
      out->normal = Unit(RotateBy(w, n));
      out->turn = true;
    }
    return true;
  }
  if (view->pickedFace < 0 || !ThePerspPlaceMeshOps.intersectFacetPlane) return false;
  CreaCreator creator(view);
  double o[3], d[3];
  creator.Ray(x, y, o, d);
  Vector faceNormal;
  if (!ThePerspPlaceMeshOps.intersectFacetPlane(&out->at, s, row, view->pickedFace, frame, view->lockObject,
                                                Vector{o[0], o[1], o[2]}, Unit(Vector{d[0], d[1], d[2]}), &faceNormal,
                                                keyFlags & kControlFlag ? 1 : 0))
    return false;
  out->normal = faceNormal;
  // Where the mesh has normals, the interpolated one replaces the flat facet normal, so a placed
  // mesh tilts smoothly as it crosses an edge.
  if (s->GetSafeCount(A_MESH, row, MeshF::Normals) > 0 && ThePerspPlaceMeshOps.hitDetails) {
    Vector n;
    ThePerspPlaceMeshOps.hitDetails(&n, s, row, view->pickedFace, frame, out->at, nullptr);
    out->normal = Unit(n);
  }
  out->turn = true;
  return true;
}

// Takes the selected item out of the pick so that it never hits itself.
void TakeOut(Perspect* view, Thing* item, int frame) {
  QilI* s = view->scene;
  const int row = item->GetCode();
  switch (item->GetKind()) {
    case KIND_TRACKER:
    case KIND_LOCK:
      s->SetInt(0, A_TRACKER, row, TrkF::Show);
      break;
    // A helper point is moved rather than hidden: one world size from the camera along the
    // camera's third axis. Drag's revert brings it back.
    case KIND_EXTRA: {
      Transform cam;
      view->ViewCamera(frame, &cam);
      const double k = view->worldSize;
      s->SetHelperPos(row, Vector{cam.m[9] + k * cam.m[6], cam.m[10] + k * cam.m[7], cam.m[11] + k * cam.m[8]});
      break;
    }
    case KIND_MESH:
      s->SetInt(0, A_MESH, row, MeshF::Show);
      break;
    case KIND_FLEX:
      // This hides the whole flex, not just the dragged point, so its other points are out of the
      // pick as well.
      s->SetInt(0, A_FLEX, CodeRow(row), FlexF::Shown);
      break;
  }
}

void PlaceFlexPoint(QilI* s, int code, int frame, const Vector& target) {
  const int flex = CodeRow(code), index = CodePart(code);
  s->SetInt(1, A_FLEX, flex, FlexF::Shown);
  Transform host = s->GetFlexHostTransform(flex, frame), inv;
  XformInvert(&inv, &host);
  const double in[3] = {target.x, target.y, target.z};
  double r[3];
  XformApplyRot(r, in, &inv);
  // The point goes through the inverse of the host's transform: with an unrotated host at x = 10,
  // a world x of 12 is stored as 2.
  const Vector local{r[0] + inv.m[9], r[1] + inv.m[10], r[2] + inv.m[11]};
  // Part numbers from 0 up are seed points, -2 is the start handle and -3 the end handle. A handle
  // is written only while its show flag is set; anything else beeps and changes no point.
  if (index >= 0 && index < s->GetSafeCount(A_FLEX, flex, FlexF::SeedPoints))
    s->SetSeedPoint(flex, index, local);
  else if (index == -3 && s->GetInt(A_FLEX, flex, FlexF::ShowEnd))
    s->Set(DT_VECTOR, &local, sizeof local, A_FLEX, flex, FlexF::EndHandle);
  else if (index == -2 && s->GetInt(A_FLEX, flex, FlexF::ShowStart))
    s->Set(DT_VECTOR, &local, sizeof local, A_FLEX, flex, FlexF::StartHandle);
  else
    MessageBeep(0);
}

void PlaceItem(Perspect* view, Thing* item, int frame, const Target& t) {
  QilI* s = view->scene;
  const int row = item->GetCode();
  switch (item->GetKind()) {
    case KIND_EXTRA:
      s->SetHelperPos(row, t.at);
      break;
    case KIND_MESH: {
      s->SetInt(1, A_MESH, row, MeshF::Show);
      // Starting from the current transform keeps the rotation when the target has no normal; only
      // the position is then replaced.
      Transform w = MeshWorld(s, row, frame);
      if (t.turn) RotationAlongNormal(t.normal, &w);
      w.m[9] = t.at.x, w.m[10] = t.at.y, w.m[11] = t.at.z;
      if (ThePerspPlaceMeshOps.setWorldTransform) ThePerspPlaceMeshOps.setWorldTransform(s, row, frame, w);
      break;
    }
    case KIND_FLEX:
      PlaceFlexPoint(s, row, frame, t.at);
      break;
    case KIND_TRACKER:
    case KIND_LOCK: {
      s->SetInt(1, A_TRACKER, row, TrkF::Show);
      const double p[3] = {t.at.x, t.at.y, t.at.z};
      s->SetWorldLockPos(row, frame, p);
      // Only a tracker that is no seed and has none of the low four lock bits gets mask 7 and
      // becomes a seed; existing locks are left as they are.
      if (s->GetInt(A_TRACKER, row, TrkF::IsSeed) == 0 && (s->GetInt(A_TRACKER, row, TrkF::AxisLocks) & 0xF) == 0) {
        s->SetAxisLocks(row, 7);
        s->SetInt(1, A_TRACKER, row, TrkF::IsSeed);
      }
      break;
    }
  }
}

bool Placeable(Thing* item) {
  switch (item->GetKind()) {
    case KIND_TRACKER: case KIND_LOCK: case KIND_EXTRA: case KIND_MESH:
      return true;
    case KIND_FLEX:
      // Part -1 matches none of the cases PlaceFlexPoint can write, so it is turned down before
      // the pick.
      return CodePart(item->GetCode()) != -1;
    default:
      return false;
  }
}

}  // namespace

void RotationAlongNormal(const Vector& n, Transform* out) {
  double* m = out->m;
  // Normals within about 2.6 degrees of vertical take a fixed rotation, because h below would
  // approach 0 and make X unstable. Only the nine rotation elements are written in any branch; the
  // caller's position survives.
  if (n.z > 0.999) {
    const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(id, id + 9, m);
    return;
  }
  if (n.z < -0.999) {
    // Upside down: Z must still follow the normal.
    const double flip[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    std::copy(flip, flip + 9, m);
    return;
  }
  const double h = std::sqrt(n.x * n.x + n.y * n.y);
  const double X[3] = {n.y / h, -n.x / h, 0};
  // X is the normal crossed with up, and Y is the normal crossed with X, giving a right-handed
  // set. The normal (1, 0, 0) yields X (0, -1, 0) and Y (0, 0, -1).
  const double Y[3] = {n.y * X[2] - n.z * X[1], n.z * X[0] - n.x * X[2], n.x * X[1] - n.y * X[0]};
  const double rows[9] = {X[0], X[1], X[2], Y[0], Y[1], Y[2], n.x, n.y, n.z};
  std::copy(rows, rows + 9, m);
}

int PlacePMode::ButtonDown(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  pressX = x, pressY = y;
  if (keyFlags & kShiftFlag) {
    std::unique_ptr<Thing> hit(PickPerspectThing(view, x, y, 0));
    s->Begin(QM_BEGIN_TAG);
    SelectThing(s, hit.get());
    s->Accept("Select some thing");
    UpdateAllViews(s, 0);
    return 0;
  }
  // Drag opens with Cancel, so a step must already be open here.
  s->Begin(QM_BEGIN_TAG);
  if (Drag(view, x, y, keyFlags) == 2)
    UpdateAllViews(s, 0);
  else
    view->Refresh();
  return 1;
}

int PlacePMode::Drag(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  const int frame = view->ViewFrame();
  // Every move starts from the scene as it was at the press.
  s->Cancel();
  s->Begin(QM_BEGIN_TAG);
  std::unique_ptr<Thing> item(GetSelectionThing(s));
  if (!item) return 1;
  if (!Placeable(item.get())) return 2;
  // The sub-start lets the taking out be undone without closing the drag's own step.
  s->SetSubStart();
  TakeOut(view, item.get(), frame);
  std::unique_ptr<Thing> hit(PickPerspectThing(view, x, y, 0));
  // The item must be back before TargetOf and PlaceItem run. TargetOf reads the view's
  // pickedVertex and pickedFace, so no other pick may come in between.
  s->RevertToSubStart();
  Target t;
  if (!TargetOf(view, hit.get(), frame, x, y, keyFlags, &t)) {
    // Nothing has been written since the Cancel above, so over empty space the item returns to
    // where it was at the press.
    view->placeFlag = 0;
    return 2;
  }
  view->placeFlag = 1;
  view->placePoint[0] = t.at.x, view->placePoint[1] = t.at.y, view->placePoint[2] = t.at.z;
  view->placeDirection[0] = t.normal.x, view->placeDirection[1] = t.normal.y, view->placeDirection[2] = t.normal.z;
  PlaceItem(view, item.get(), frame, t);
  return 2;
}

int PlacePMode::ButtonUp(Perspect* view, int, int, int) {
  view->placeFlag = 0;
  view->scene->Accept("Place on mesh");
  return 1;
}

void PlacePMode::Cancel(Perspect* view) {
  view->placeFlag = 0;
  view->scene->Cancel();
}
