// The 3-D handle drags: moving along an axis arrow, turning about it, and
// scaling a mesh from an edge of its outline (or turning it with Ctrl).
// Every step starts again from the state at the press (the window procedure
// cancels and reopens the hold first), so each writes the whole motion from
// the press point to the current point.
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/transform.h"
#include "persp/perspect.h"
#include "persp/perspentry.h"
#include "persp/perspmeshops.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/things.h"

namespace {

constexpr int kShiftFlag = 4, kControlFlag = 8;  // MK_SHIFT, MK_CONTROL

double Dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The mesh a handle code names (bits 2-23 hold mesh + 1), -1 for the item.
int HandleMesh(int code) { return ((code >> 2) & 0x3FFFFF) - 1; }

Transform Identity() { return Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}; }

// The rotation part of a, then b's (no translation).
Transform RotThen(const Transform& a, const Transform& b) {
  Transform ra = a, rb = b, out;
  ra.m[9] = ra.m[10] = ra.m[11] = 0;
  rb.m[9] = rb.m[10] = rb.m[11] = 0;
  XformMul(&out, &ra, &rb);
  return out;
}

Transform Inverse(const Transform& t) {
  Transform out;
  XformInvert(&out, &t);
  return out;
}

// The rotation about coordinate axis k by theta.
Transform AxisTurn(int k, double theta) {
  double angles[3] = {0, 0, 0};
  angles[k] = theta;
  Transform out;
  XformFromAngles(&out, angles);
  return out;
}

// The item the drag changes: a mesh of the handle or of the selection, else
// the selection item. Null when nothing is selected.
std::unique_ptr<Thing> DragItem(QilI* scene, int code) {
  const int mesh = HandleMesh(code);
  if (mesh >= 0) return std::make_unique<MeshThing>(scene, mesh);
  std::unique_ptr<Thing> item(GetSelectionThing(scene));
  return item;
}

// The mesh's stored (unscaled) box; zeros where a corner is missing.
void MeshBox(QilI* scene, int mesh, Vector* lo, Vector* hi) {
  *lo = Vector{0, 0, 0}, *hi = Vector{0, 0, 0};
  if (scene->GetSafeType(A_MESH, mesh, MeshF::BoxLow) == DT_VECTOR)
    scene->Get(DT_VECTOR, lo, sizeof *lo, A_MESH, mesh, MeshF::BoxLow);
  if (scene->GetSafeType(A_MESH, mesh, MeshF::BoxHigh) == DT_VECTOR)
    scene->Get(DT_VECTOR, hi, sizeof *hi, A_MESH, mesh, MeshF::BoxHigh);
}

// A mesh's new world placement: its pivot with "Edit Pivots" (the vertices
// stay where they are in the world), else its transform.
void PlaceMesh(QilI* scene, Thing* mesh, int frame, const Transform& placed) {
  const auto setPivot = ThePerspMeshOps().setPivotTransform;
  if (scene->ui.editPivots && setPivot)
    setPivot(scene, mesh->GetMesh(), frame, placed);
  else
    mesh->SetWorldTransform(frame, placed);
}

// The object row of a GeoH-tracked camera or object item, else -1.
int GeoHRow(QilI* scene, Thing* item) {
  const int kind = item->GetKind();
  if (kind != KIND_CAMERA && kind != KIND_OBJECT) return -1;
  const int row = item->GetObject().row;
  return scene->GetSafeType(A_OBJ, row, ObjF::SolverMode) == DT_INT && scene->GetInt(A_OBJ, row, ObjF::SolverMode) == 10
             ? row
             : -1;
}

// A GeoH object's new placement: its pivot, or a key of its pose tracked
// again at the frame.
void PlaceGeoH(QilI* scene, int row, int frame, const Transform& placed) {
  const PerspMeshOps& ops = ThePerspMeshOps();
  if (scene->ui.editPivots) {
    if (ops.setGeoHPivotWorld) ops.setGeoHPivotWorld(scene, ObjRef{row}, frame, placed, scene->ui.lockChildren);
    return;
  }
  scene->SetGeoHKeyFrame(ObjRef{row}, frame, 1);
  scene->SetGeoHTransformWorld(ObjRef{row}, frame, placed, scene->ui.adjustRig);
  if (ops.trackGeoHFrame) ops.trackGeoHFrame(scene, row, frame, -99, 1);
}

// The meshes a mesh handle moves: every selected mesh.
template <typename F>
void ForSelectedMeshes(QilI* scene, F&& f) {
  const auto& sel = ThePerspMeshSelection;
  for (int m = 0, n = scene->GetSafeCount(A_MESH); m < n; ++m)
    if (sel.isSelected && sel.isSelected(scene, m)) f(m);
}

}  // namespace

void Perspect::ViewCamera(int frame, Transform* out) {
  Transform inv, proj;
  ViewProjection(frame, &inv, &proj);
  XformInvert(out, &inv);
}

bool Perspect::MouseRay(int frame, int x, int y, double origin[3], double dir[3]) {
  Transform cam;
  ViewCamera(frame, &cam);
  const double s = std::tan(ViewFov(frame) / 2);
  const double w = clientWidth > 0 ? clientWidth : 1, h = clientHeight > 0 ? clientHeight : 1;
  const double u = (offset2D[0] + (2 * (x + 0.5) / w - 1) / zoom2D) * s;
  const double v = -((2 * (y + 0.5) / h - 1) / zoom2D - offset2D[1]) * s / ((w / h) * aspectScale);
  const double len = std::sqrt(u * u + v * v + 1);
  for (int j = 0; j < 3; ++j) {
    origin[j] = cam.m[9 + j];
    dir[j] = (u * cam.m[j] + v * cam.m[3 + j] - cam.m[6 + j]) / len;
  }
  return true;
}

double Perspect::ViewFov(int frame) {
  double angle = fov;
  if (lockObject >= 0 && lockObject < scene->GetSafeCount(A_OBJ) && !lockPosOnly)
    GetSubframeFOV(LockedCamera(), frame, &angle);
  return angle;
}

// The item transform T and the basis whose row k is the axis.
bool Perspect::DragFrames(int frame, Transform* item, Transform* basis, bool* local) {
  std::unique_ptr<Thing> thing = DragItem(scene, handleCode);
  if (!thing) return false;
  *local = scene->ui.localHandles != 0;
  if (const int geoh = GeoHRow(scene, thing.get()); geoh >= 0) {
    // A GeoH object moves its pivot (Edit Pivots) or its pose, in its own
    // axes unless the rig is being adjusted.
    if (scene->ui.editPivots)
      scene->GetGeoHPivotWorld(ObjRef{geoh}, frame, item);
    else
      thing->GetWorldTransform(frame, *item);
    *local = !scene->ui.adjustRig;
  } else {
    thing->GetWorldTransform(frame, *item);
    const int kind = thing->GetKind();
    if ((kind == KIND_CAMERA || kind == KIND_OBJECT) && PathHandleFrame(thing->GetObject().row, frame, *item, basis)) {
      *local = true;
      return true;
    }
  }
  if (*local) {
    *basis = *item;
  } else {
    PerspectGridTransform(this, basis);
  }
  return true;
}

// Lambda of the axis line o + l a nearest to the ray through (x, y); false
// when the ray runs along the axis.
bool Perspect::AxisParameter(int frame, int x, int y, const double o[3], const double a[3], double* lambda) {
  double c[3], d[3];
  MouseRay(frame, x, y, c, d);
  const double oc[3] = {o[0] - c[0], o[1] - c[1], o[2] - c[2]};
  const double da = Dot3(d, a);
  const double denom = da * da - 1;
  if (denom == 0) return false;
  *lambda = (Dot3(oc, a) - da * Dot3(oc, d)) / denom;
  return std::isfinite(*lambda);
}

// The item transform, the basis, the unit axis of the pressed handle and
// the axis positions nearest the press ray and the current ray.
bool Perspect::DragAxis(int f, int x, int y, Transform* t, Transform* basis, bool* local, double a[3], double* l0,
                        double* l1) {
  if (!DragFrames(f, t, basis, local)) return false;
  const int k = handleCode & 3;
  if (k == 3) return false;
  for (int j = 0; j < 3; ++j) a[j] = basis->m[3 * k + j];
  const double n = std::sqrt(Dot3(a, a));
  if (n == 0) return false;
  for (int j = 0; j < 3; ++j) a[j] /= n;
  return AxisParameter(f, dragStartX, dragStartY, t->m + 9, a, l0) && AxisParameter(f, x, y, t->m + 9, a, l1);
}

void Perspect::DragMove(int x, int y) {
  const int f = ViewFrame();
  Transform t, basis;
  bool local = false;
  double a[3], l0, l1;
  if (!DragAxis(f, x, y, &t, &basis, &local, a, &l0, &l1)) return;
  const double delta[3] = {(l1 - l0) * a[0], (l1 - l0) * a[1], (l1 - l0) * a[2]};
  auto moved = [&](Thing* item) {
    Transform w;
    item->GetWorldTransform(f, w);
    for (int j = 0; j < 3; ++j) w.m[9 + j] += delta[j];
    if (item->GetKind() == KIND_MESH)
      PlaceMesh(scene, item, f, w);
    else
      item->SetWorldTransform(f, w);
  };
  if (HandleMesh(handleCode) >= 0) {
    ForSelectedMeshes(scene, [&](int m) {
      MeshThing mesh(scene, m);
      moved(&mesh);
    });
    return;
  }
  std::unique_ptr<Thing> item = DragItem(scene, handleCode);
  if (!item) return;
  if (const int geoh = GeoHRow(scene, item.get()); geoh >= 0) {
    Transform placed = t;
    for (int j = 0; j < 3; ++j) placed.m[9 + j] += delta[j];
    PlaceGeoH(scene, geoh, f, placed);
    return;
  }
  // A camera or object with "Affect whole path" moves its whole path
  // through its own transform setter.
  moved(item.get());
}

void Perspect::DragRotate(int x, int y) {
  const int f = ViewFrame();
  Transform t, basis;
  bool local = false;
  double a[3], l0, l1;
  if (!DragAxis(f, x, y, &t, &basis, &local, a, &l0, &l1)) return;
  double c[3], d[3];
  MouseRay(f, x, y, c, d);
  const double co[3] = {c[0] - t.m[9], c[1] - t.m[10], c[2] - t.m[11]};
  const double dist = std::sqrt(Dot3(co, co));
  const double s = std::tan(ViewFov(f) / 2);
  if (dist == 0 || s == 0) return;
  const double theta = 2 * 3.14159265358979323846 * (l1 - l0) / (2 * dist * s);
  const Transform turn = AxisTurn(handleCode & 3, theta);
  // The turn in world axes about a world origin: in the item's own axes
  // (local), else about the basis axis.
  const Transform frame = local ? t : basis;
  const Transform worldTurn = RotThen(RotThen(Inverse(RotThen(frame, Identity())), turn), frame);
  auto turned = [&](Thing* item) {
    Transform w, out;
    item->GetWorldTransform(f, w);
    // Moved so the handle origin is at the world origin, turned, moved back.
    for (int j = 0; j < 3; ++j) w.m[9 + j] -= t.m[9 + j];
    XformMul(&out, &w, &worldTurn);
    for (int j = 0; j < 3; ++j) out.m[9 + j] += t.m[9 + j];
    if (item->GetKind() == KIND_MESH)
      PlaceMesh(scene, item, f, out);
    else
      item->SetWorldTransform(f, out);
  };
  if (HandleMesh(handleCode) >= 0) {
    ForSelectedMeshes(scene, [&](int m) {
      MeshThing mesh(scene, m);
      turned(&mesh);
    });
    return;
  }
  std::unique_ptr<Thing> item = DragItem(scene, handleCode);
  if (!item) return;
  const int kind = item->GetKind();
  if (kind == KIND_TRACKER || kind == KIND_EXTRA || kind == KIND_LIGHT) return;  // points do not turn
  if (const int geoh = GeoHRow(scene, item.get()); geoh >= 0) {
    Transform placed;
    XformMul(&placed, &t, &worldTurn);
    std::copy(t.m + 9, t.m + 12, placed.m + 9);
    PlaceGeoH(scene, geoh, f, placed);
    return;
  }
  turned(item.get());
}

// The press ray on the plane of the mesh's first two axes through the
// bottom of its scaled box, in the mesh's axes; false when parallel.
bool Perspect::EdgePlaneHit(int frame, int x, int y, double* hx, double* hy) {
  const int mesh = HandleMesh(handleCode);
  if (mesh < 0) return false;
  MeshThing thing(scene, mesh);
  Transform t;
  thing.GetWorldTransform(frame, t);
  double scale[3];
  thing.GetScale(scale);
  Vector lo, hi;
  MeshBox(scene, mesh, &lo, &hi);
  const double* r2 = t.m + 6;
  const double h = scale[2] * lo.z;
  const double p0[3] = {t.m[9] + h * r2[0], t.m[10] + h * r2[1], t.m[11] + h * r2[2]};
  double c[3], d[3];
  MouseRay(frame, x, y, c, d);
  const double dn = Dot3(d, r2);
  if (dn == 0) return false;
  const double pc[3] = {p0[0] - c[0], p0[1] - c[1], p0[2] - c[2]};
  const double along = Dot3(pc, r2) / dn;
  const double rel[3] = {c[0] + along * d[0] - t.m[9], c[1] + along * d[1] - t.m[10], c[2] + along * d[2] - t.m[11]};
  *hx = Dot3(rel, t.m);
  *hy = Dot3(rel, t.m + 3);
  return std::isfinite(*hx) && std::isfinite(*hy);
}

void Perspect::BeginEdgeDrag(int x, int y, int code, int keyFlags) {
  edgeFlags = 0;
  handleCode = code;
  const int mesh = HandleMesh(code);
  if (mesh < 0) return;
  double hx, hy;
  if (!EdgePlaneHit(ViewFrame(), x, y, &hx, &hy)) return;
  const bool ctrl = keyFlags & kControlFlag, shift = keyFlags & kShiftFlag;
  if (ctrl && !shift) {
    edgeStartAngle = std::atan2(hy, hx);
    edgeFlags = 0x800;
    return;
  }
  MeshThing thing(scene, mesh);
  double s[3];
  thing.GetScale(s);
  Vector lo, hi;
  MeshBox(scene, mesh, &lo, &hi);
  auto nonzero = [](double v) { return v != 0 ? v : 1; };
  const double xn = hx / nonzero(s[0]) / nonzero(hi.x - lo.x);
  const double yn = hy / nonzero(s[1]) / nonzero(hi.y - lo.y);
  int flags = xn >= 0 ? 1 : 2;
  if (yn > std::fabs(xn)) flags = 4;
  if (-yn > std::fabs(xn)) flags = 8;
  if (shift) {
    if (flags <= 2) {
      flags |= 0x200;
      if (yn > 0.25) flags |= 0x40;
      if (yn < -0.25) flags |= 0x80;
    } else {
      flags |= 0x100;
      if (xn > 0.25) flags |= 0x10;
      if (xn < -0.25) flags |= 0x20;
    }
    if (ctrl) flags |= 0x400;
  }
  edgeFlags = flags;
}

void Perspect::DragScaleEdge(int x, int y) {
  const int mesh = HandleMesh(handleCode);
  if (mesh < 0 || edgeFlags == 0) return;
  const int f = ViewFrame();
  double hx, hy;
  if (!EdgePlaneHit(f, x, y, &hx, &hy)) return;
  MeshThing thing(scene, mesh);
  Transform t;
  thing.GetWorldTransform(f, t);
  if (edgeFlags & 0x800) {
    const double phi = std::atan2(hy, hx) - edgeStartAngle;
    const Transform turn{{std::cos(phi), std::sin(phi), 0, -std::sin(phi), std::cos(phi), 0, 0, 0, 1, 0, 0, 0}};
    Transform out;
    XformMul(&out, &turn, &t);
    thing.SetWorldTransform(f, out);
    return;
  }
  double s[3];
  thing.GetScale(s);
  Vector lo, hi;
  MeshBox(scene, mesh, &lo, &hi);
  double ns[3] = {s[0], s[1], s[2]}, shift[3] = {0, 0, 0}, ratio = 1;
  const double ex = hi.x - lo.x, ey = hi.y - lo.y;
  if (ex != 0 && (edgeFlags & 3)) {
    if (edgeFlags & 1) {
      ns[0] = (hx - s[0] * lo.x) / ex;
      shift[0] = hx - ns[0] * hi.x;
    } else {
      ns[0] = (s[0] * hi.x - hx) / ex;
      shift[0] = hx - ns[0] * lo.x;
    }
    if (ns[0] < 0) return;
    ratio = s[0] != 0 ? ns[0] / s[0] : 1;
  }
  if (ey != 0 && (edgeFlags & 12)) {
    if (edgeFlags & 4) {
      ns[1] = (hy - s[1] * lo.y) / ey;
      shift[1] = hy - ns[1] * hi.y;
    } else {
      ns[1] = (s[1] * hi.y - hy) / ey;
      shift[1] = hy - ns[1] * lo.y;
    }
    if (ns[1] < 0) return;
    ratio = s[1] != 0 ? ns[1] / s[1] : 1;
  }
  if (edgeFlags & 0x100) ns[0] = s[0] * ratio;
  if (edgeFlags & 0x200) ns[1] = s[1] * ratio;
  if (edgeFlags & 0x400) {
    ns[2] = s[2] * ratio;
    shift[2] = (s[2] - ns[2]) * lo.z;
  }
  if (edgeFlags & 0x10) shift[0] = (s[0] - ns[0]) * lo.x;
  if (edgeFlags & 0x20) shift[0] = (s[0] - ns[0]) * hi.x;
  if (edgeFlags & 0x40) shift[1] = (s[1] - ns[1]) * lo.y;
  if (edgeFlags & 0x80) shift[1] = (s[1] - ns[1]) * hi.y;
  thing.SetScale(ns);
  for (int j = 0; j < 3; ++j) t.m[9 + j] += shift[0] * t.m[j] + shift[1] * t.m[3 + j] + shift[2] * t.m[6 + j];
  thing.SetWorldTransform(f, t);
}
