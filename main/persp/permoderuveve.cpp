/*
 * A pin ties a point on the mesh, in the mesh's unscaled coordinates, to a mark in the image.
 * ButtonDown decides from the hit and the modifiers whether to add, move, slide or delete a pin,
 * and stores the mesh, frame, aspect, pin index and point for the drag. Drag goes back to the
 * sub-start, writes the pin and, except when sliding, runs the pins again. ButtonUp accepts the
 * step; Cancel rolls it back.
 */
#include "persp/permoderuveve.h"

#include <algorithm>
#include <memory>

#include "core/transform.h"
#include "persp/permodepins.h"
#include "persp/permodeplace.h"
#include "persp/perspect.h"
#include "persp/perspentry.h"
#include "persp/perspmeshops.h"
#include "persp/perspsample.h"
#include "platform/kernel.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kShiftFlag = 4, kControlFlag = 8;

int IntOr(QilI* s, int def, int table, int row, int field) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : def;
}

// Gives 0 for a row out of range; MeshPinShotRow reads 0 back as -1, so a camera without a shot
// still compares equal to its own pins.
int64_t ShotRuid(QilI* s, int shot) {
  int64_t id = 0;
  if (shot >= 0 && shot < s->GetSafeCount(A_SHOT) && s->GetSafeType(A_SHOT, shot, ShotF::UniqueId) == DT_LONG)
    s->Get(DT_LONG, &id, sizeof id, A_SHOT, shot, ShotF::UniqueId);
  return id;
}

// A pin needs an entry in both lists, so the shorter one sets the count.
int PinCount(QilI* s, int mesh) {
  return std::min(s->GetSafeCount(A_MESH, mesh, MeshF::PinVertices), s->GetSafeCount(A_MESH, mesh, MeshF::PinImage));
}

// Both lists cut to their common length: a pin is a point and its mark.
void TrimPins(QilI* s, int mesh) {
  // The count is taken once, before either list is cut: 5 points and 4 marks give n = 4, and one
  // point is deleted at index 4.
  const int n = PinCount(s, mesh);
  for (int field : {MeshF::PinVertices, MeshF::PinImage}) {
    const int extra = s->GetSafeCount(A_MESH, mesh, field) - n;
    if (extra > 0) s->Delete(extra, A_MESH, mesh, field, n);
  }
}

void RunPins(QilI* s, int mesh) {
  const PerspMeshOps& ops = ThePerspMeshOps();
  if (ops.runPins) ops.runPins(s, mesh);
}

// The world point on the face's plane under the pointer (Control: the
// face's nearest corner) in the mesh's own unscaled coordinates.
bool FacePoint(Perspect* view, int mesh, int face, int frame, int x, int y, bool snap, double out[3]) {
  QilI* s = view->scene;
  if (face < 0 || !ThePerspPlaceMeshOps.intersectFacetPlane) return false;
  double o[3], d[3];
  view->MouseRay(frame, x, y, o, d);
  Vector at, normal;
  if (!ThePerspPlaceMeshOps.intersectFacetPlane(&at, s, mesh, face, frame, view->lockObject, Vector{o[0], o[1], o[2]},
                                                Vector{d[0], d[1], d[2]}, &normal, snap ? 1 : 0))
    return false;
  // Without a transform service the mesh counts as unmoved and unrotated.
  Transform w{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}, inv;
  if (ThePerspMeshWorldTransform) ThePerspMeshWorldTransform(s, mesh, frame, &w);
  XformInvert(&inv, &w);
  const double p[3] = {at.x, at.y, at.z};
  double q[3];
  XformApplyRot(q, p, &inv);
  Vector k{1, 1, 1};
  if (s->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR) s->Get(DT_VECTOR, &k, sizeof k, A_MESH, mesh, MeshF::Scale);
  const double scale[3] = {k.x, k.y, k.z};
  // Position and rotation are undone first and scale last: a hit at x = 14 on an unrotated mesh at
  // x = 10 with scale 2 gives 2. A scale of 0 divides by 1 instead.
  for (int j = 0; j < 3; ++j) out[j] = (q[j] + inv.m[9 + j]) / (scale[j] != 0 ? scale[j] : 1);
  return true;
}

// Writes both halves at one index so that the lists stay in step; the pin count as index makes a
// new pin.
void WritePin(QilI* s, int mesh, int index, const double point[3], const double image[2]) {
  const Vector v{point[0], point[1], point[2]};
  const Point p{image[0], image[1]};
  s->Set(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::PinVertices, index);
  s->Set(DT_POINT, &p, sizeof p, A_MESH, mesh, MeshF::PinImage, index);
}

}  // namespace

void PinImagePosition(Perspect* view, int x, int y, double aspect, double out[2]) {
  const double w = view->clientWidth > 0 ? view->clientWidth : 1, h = view->clientHeight > 0 ? view->clientHeight : 1;
  const double z = view->zoom2D != 0 ? view->zoom2D : 1;
  out[0] = ((x + 0.5) * 2 / w - 1) / z + view->offset2D[0];
  // The view's height is rescaled to the image's. In an 800 by 400 view with aspect 2 the factor
  // is 1, so with zoom 1 and no offset y = 299 gives 299.5 * 2 / 400 - 1 = 0.4975.
  out[1] = (((y + 0.5) * 2 / h - 1) / z - view->offset2D[1]) * h * aspect / w;
}

int RuvevePMode::ButtonDown(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  slide = false;
  if (view->lockObject < 0 || view->lockObject >= s->GetSafeCount(A_OBJ)) {
    ThePerspMessageBox(view->window, "Perspective window must be locked to a camera or object", "Pin Mesh", MB_OK);
    return 0;
  }
  const int camera = view->LockedCamera();
  const int shot = IntOr(s, -1, A_OBJ, camera, ObjF::Shot);
  aspect = shot >= 0 && shot < s->GetSafeCount(A_SHOT) && s->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL
               ? s->GetDouble(A_SHOT, shot, ShotF::ImageAspect)
               : 1;
  frame = view->ViewFrame();
  std::unique_ptr<Thing> hit(PickPerspectThing(view, x, y, 0));
  // Refused presses return before Begin, so they leave no step open.
  if (!hit || hit->GetKind() != KIND_MESH || (view->pickedFace < 0 && view->pickedPin < 0)) {
    MessageBeep(0);
    return 0;
  }
  mesh = hit->GetMesh();
  offsetTaken = false;
  offset[0] = offset[1] = 0;
  const bool control = keyFlags & kControlFlag;
  // A picked pin beyond the common length has only half its data and counts as none; the press
  // then falls back to the face.
  const int picked = view->pickedPin < PinCount(s, mesh) ? view->pickedPin : -1;
  if (picked < 0) {
    if (!FacePoint(view, mesh, view->pickedFace, frame, x, y, control, point)) {
      MessageBeep(0);
      return 0;
    }
    pin = -1;
  } else if (keyFlags & kShiftFlag) {
    // Sliding is the reverse of moving: the mark in pressImage stays fixed while the point travels
    // over the surface.
    slide = true;
    pin = picked;
    Vector v{0, 0, 0};
    Point p{0, 0};
    s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::PinVertices, pin);
    s->Get(DT_POINT, &p, sizeof p, A_MESH, mesh, MeshF::PinImage, pin);
    point[0] = v.x, point[1] = v.y, point[2] = v.z;
    pressImage[0] = p.x, pressImage[1] = p.y;
    s->Begin(QM_BEGIN_TAG);
    s->SetSubStart();
    Drag(view, x, y, keyFlags);
    return 2;
  } else if (control) {
    s->Begin(QM_BEGIN_TAG);
    // Both lists lose the same index, otherwise every later point would be matched with the wrong
    // mark.
    for (int field : {MeshF::PinVertices, MeshF::PinImage}) s->Delete(1, A_MESH, mesh, field, picked);
    RunPins(s, mesh);
    s->Accept("Delete pin");
    UpdateAllViews(s, 0);
    return 0;
  } else {
    // Moving keeps the pin's point on the mesh; only its mark follows the mouse.
    pin = picked;
    Vector v{0, 0, 0};
    s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::PinVertices, pin);
    point[0] = v.x, point[1] = v.y, point[2] = v.z;
  }
  s->Begin(QM_BEGIN_TAG);
  // The selection is made inside the step, so undoing the pin also undoes it.
  std::unique_ptr<Thing> item(MakeCheckedThing(s, KIND_MESH, mesh));
  SelectThing(s, item.get());
  // Pins belong to one shot and frame: a pin anywhere else starts afresh.
  if (MeshPinShotRow(s, mesh) != shot || IntOr(s, -1, A_MESH, mesh, MeshF::PinFrame) != frame) {
    const int64_t id = ShotRuid(s, shot);
    s->Set(DT_LONG, &id, sizeof id, A_MESH, mesh, MeshF::PinShot);
    s->SetInt(frame, A_MESH, mesh, MeshF::PinFrame);
    for (int field : {MeshF::PinVertices, MeshF::PinImage}) {
      const int n = s->GetSafeCount(A_MESH, mesh, field);
      if (n > 0) s->Delete(n, A_MESH, mesh, field, 0);
    }
    pin = -1;  // a moved pin went with the others; its point makes a new one
  }
  // Trimming precedes the sub-start, so each revert returns to lists of equal length and a new pin
  // lands at the same index in both.
  TrimPins(s, mesh);
  s->SetSubStart();
  Drag(view, x, y, keyFlags);
  return 2;
}

int RuvevePMode::Drag(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  if (mesh < 0 || mesh >= s->GetSafeCount(A_MESH)) return 2;
  if (slide) {
    // The pick sees the mesh as the last move left it. Leaving the mesh returns before the revert,
    // which is what keeps the pin at its last good point.
    std::unique_ptr<Thing> hit(PickPerspectThing(view, x, y, 0));
    double p[3];
    if (!hit || hit->GetKind() != KIND_MESH || hit->GetMesh() != mesh ||
        !FacePoint(view, mesh, view->pickedFace, frame, x, y, keyFlags & kControlFlag, p))
      return 2;  // off the mesh the pin stays
    s->RevertToSubStart();
    WritePin(s, mesh, pin, p, pressImage);
    return 2;
  }
  double image[2];
  PinImagePosition(view, x, y, aspect, image);
  const double p[2] = {image[0] + offset[0], image[1] + offset[1]};
  s->RevertToSubStart();
  // Counted after the revert, a new pin gets the same index at each move: with 3 pins it is 3
  // throughout. Counted before it, the pin written by the previous move would be included.
  const int index = pin < 0 ? PinCount(s, mesh) : pin;
  if (pin >= 0 && !offsetTaken) {
    Point stored{0, 0};
    s->Get(DT_POINT, &stored, sizeof stored, A_MESH, mesh, MeshF::PinImage, pin);
    offset[0] = stored.x - image[0], offset[1] = stored.y - image[1];
    offsetTaken = true;
  }
  WritePin(s, mesh, index, point, p);
  // The pins are run at each move, so the mesh, camera or scene follows the mouse during the drag.
  RunPins(s, mesh);
  return 2;
}

int RuvevePMode::ButtonUp(Perspect* view, int, int, int) {
  QilI* s = view->scene;
  if (slide) {
    // A slide only writes the point while dragging, so the pins are run once here, before Accept,
    // to be part of the same undo step.
    RunPins(s, mesh);
    s->Accept("Slide pin on surface");
  } else {
    s->Accept("Pin Mesh");
  }
  slide = false;
  UpdateAllViews(s, 0);
  return 1;
}

void RuvevePMode::Cancel(Perspect* view) {
  QilI* s = view->scene;
  // After a refused press there may be no open step to roll back.
  if (s->holding) s->Cancel();
  slide = false;
  // Dropped after the rollback, so that the redraw below does not use mesh data cached during the
  // drag.
  if (ThePerspMeshCacheDrop && mesh >= 0) ThePerspMeshCacheDrop(s, mesh);
  UpdateAllViews(s, 0);
}
