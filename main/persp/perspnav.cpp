// The perspective view's navigation: the point it orbits, pans and dollies
// about, the mouse wheel, the locked camera's copy and key, the navigation
// modifiers and words, and the toggle of an already chosen mode.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "camview/meshsource.h"
#include "persp/permode.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "persp/perspsample.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/view.h"
#include "core/base/win32.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "tracker/tracktrackers.h"
#include "ui/oglmovable.h"
#include "ui/timescrub.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kShiftFlag = 4, kControlFlag = 8;  // MK_SHIFT, MK_CONTROL
constexpr int kLockButton = 40100;
constexpr UINT kRedrawFlags = 385;               // RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN

// The wheel motion below one notch, carried to the next message of any view.
int gWheelRemainder = 0;

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The world point of a mesh's box centre (scaled), or its origin.
bool MeshCentre(QilI* scene, int mesh, int frame, bool origin, double out[3]) {
  // The default box is inside out, so a mesh that lacks its upper bound is refused by the test
  // below unless its lower bound lies beneath -1, and so is an empty one.
  Vector lo{0, 0, 0}, hi{-1, -1, -1}, scale{1, 1, 1};
  if (scene->GetSafeType(A_MESH, mesh, MeshF::BoxLow) == DT_VECTOR)
    scene->Get(DT_VECTOR, &lo, sizeof lo, A_MESH, mesh, MeshF::BoxLow);
  if (scene->GetSafeType(A_MESH, mesh, MeshF::BoxHigh) == DT_VECTOR)
    scene->Get(DT_VECTOR, &hi, sizeof hi, A_MESH, mesh, MeshF::BoxHigh);
  if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) return false;
  if (scene->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR)
    scene->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, mesh, MeshF::Scale);
  Transform world;
  GetSubframeMeshTransform(scene, 0, mesh, frame, &world);
  const double c[3] = {origin ? 0 : (lo.x + hi.x) / 2 * scale.x, origin ? 0 : (lo.y + hi.y) / 2 * scale.y,
                       origin ? 0 : (lo.z + hi.z) / 2 * scale.z};
  // The axes are the rows of the matrix, so the point is a sum of rows plus the position. A box
  // from 0 to 2 with scale 3 has its centre at 3 before this step; with `origin` set the result is
  // the mesh's position alone.
  for (int j = 0; j < 3; j++) out[j] = c[0] * world.m[j] + c[1] * world.m[3 + j] + c[2] * world.m[6 + j] + world.m[9 + j];
  return true;
}

// Rule 1: the mean of the selected meshes other than the edit mesh (their
// origins while "Edit Pivots" is on).
bool SelectedMeshesPivot(QilI* scene, int frame, double out[3]) {
  const int edit = scene->GetSafeType(A_SCENE, ScnF::EditMesh) == DT_INT ? scene->GetInt(A_SCENE, ScnF::EditMesh) : -1;
  const int listed = scene->GetSafeType(A_SCENE, ScnF::MultiSelection) == DT_LIS
                         ? scene->GetSafeCount(A_SCENE, ScnF::MultiSelection) : 0;
  bool editListed = false;
  for (int i = 0; i < listed; i++) editListed |= scene->GetInt(A_SCENE, ScnF::MultiSelection, i) == edit && edit >= 0;
  // A selection holding nothing but the edit mesh gives no pivot here, so that the later rules,
  // down to the edit mesh's own vertices, can apply.
  if (listed <= (editListed ? 1 : 0)) return false;
  const bool origins = scene->ui.editPivots != 0;
  double sum[3] = {0, 0, 0};
  int n = 0;
  for (int i = 0; i < listed; i++) {
    const int mesh = scene->GetInt(A_SCENE, ScnF::MultiSelection, i);
    double c[3];
    // Entries that are out of range or have no box are left out of both the sum and n, so they do
    // not pull the mean towards the origin.
    if (mesh == edit || mesh < 0 || mesh >= scene->GetSafeCount(A_MESH) || !MeshCentre(scene, mesh, frame, origins, c))
      continue;
    for (int j = 0; j < 3; j++) sum[j] += c[j];
    n++;
  }
  if (n == 0) return false;
  for (int j = 0; j < 3; j++) out[j] = sum[j] / n;
  return true;
}

int TrackerInt(QilI* scene, int t, int field) {
  return scene->GetSafeType(A_TRACKER, t, field) == DT_INT ? scene->GetInt(A_TRACKER, t, field) : 0;
}

// One selected tracker's point of interest, by the first rule that applies
// and gives one: the placement mode's fixed seed, the solved position, a
// 3-D planar tracker's pose centre, the seed of an unsolved tracker.
bool TrackerPivot(Perspect* view, int t, int frame, double out[3]) {
  QilI* scene = view->scene;
  // All three low bits must be set: a value of 3 is not fixed, 7 or 15 is. A tracker with an
  // opposite is never counted as fixed.
  const bool fixed = (TrackerInt(scene, t, TrkF::AxisLocks) & 7) == 7 && scene->GetOpposite(t) < 0;
  if (fixed && view->activeMode && view->activeMode == PerspectModeAt(kPlaceRow) && scene->GetWorldLockPos(t, frame, out))
    return true;
  Vector p;
  if (scene->GetWorldPos3D(t, frame, &p)) {
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
    return true;
  }
  Transform pose;
  // Bit 0 is tested first, so the pose is asked for only for trackers that have it set.
  if ((TrackerInt(scene, t, TrkF::PlanarMotion) & 1) && scene->GetPlanar3DPose(t, frame, 0, &pose, nullptr, nullptr, nullptr)) {
    std::copy(pose.m + 9, pose.m + 12, out);
    return true;
  }
  return (TrackerInt(scene, t, TrkF::IsSeed) || fixed) && scene->GetWorldLockPos(t, frame, out);
}

// Rule 2: the mean of the active object's selected trackers that give a point.
bool SelectedTrackersPivot(Perspect* view, int frame, double out[3]) {
  QilI* scene = view->scene;
  const int object = scene->activeObject.row;
  double sum[3] = {0, 0, 0};
  int n = 0;
  for (int t = 0, count = scene->GetSafeCount(A_TRACKER); t < count; t++) {
    if (!TrackerInt(scene, t, TrkF::Selected)) continue;
    // A tracker that has no owner stored is accepted; one owned by another object is not.
    if (scene->GetSafeType(A_TRACKER, t, TrkF::Owner) == DT_INT && scene->GetInt(A_TRACKER, t, TrkF::Owner) != object) continue;
    double p[3];
    if (!TrackerPivot(view, t, frame, p)) continue;
    for (int j = 0; j < 3; j++) sum[j] += p[j];
    n++;
  }
  if (n == 0) return false;
  for (int j = 0; j < 3; j++) out[j] = sum[j] / n;
  return true;
}

// Rule 3: the single selection item that is no mesh or tracker.
bool SelectionItemPivot(QilI* scene, int frame, double out[3]) {
  std::unique_ptr<Thing> item(GetSelectionThing(scene));
  if (!item) return false;
  const int kind = item->GetKind();
  // Meshes and trackers are left to their own rules, since a mesh that reaches this point was
  // already turned down by the first one.
  if (kind == KIND_MESH || kind == KIND_TRACKER || kind == KIND_LOCK) return false;
  Transform w;
  item->GetWorldTransform(frame, w);
  std::copy(w.m + 9, w.m + 12, out);
  return true;
}

// Rule 5: the centroid of the edit mesh's selected vertices as it is drawn
// (scaled and deformed), in world coordinates.
bool SelectedVerticesPivot(QilI* scene, int mesh, int frame, double out[3]) {
  const int n = scene->GetSafeType(A_MESH, mesh, MeshF::SelVertices) == DT_LIS
                    ? scene->GetSafeCount(A_MESH, mesh, MeshF::SelVertices) : 0;
  if (n <= 0) return false;
  SolidMeshSource src;
  if (!LoadSolidMesh(scene, mesh, frame, &src, false)) return false;
  double sum[3] = {0, 0, 0};
  int used = 0;
  for (int i = 0; i < n; i++) {
    const int v = scene->GetInt(A_MESH, mesh, MeshF::SelVertices, i);
    // An index left over from a vertex that no longer exists is skipped and not counted in the
    // mean.
    if (v < 0 || v >= src.vertexCount) continue;
    for (int j = 0; j < 3; j++) sum[j] += src.Coord(v, j);
    used++;
  }
  if (used == 0) return false;
  // The mean is taken in the mesh's own coordinates and transformed once; the transform is affine,
  // so this equals the mean of the transformed points.
  const double c[3] = {sum[0] / used, sum[1] / used, sum[2] / used};
  const double* m = src.world.m;
  for (int j = 0; j < 3; j++) out[j] = c[0] * m[j] + c[1] * m[3 + j] + c[2] * m[6 + j] + m[9 + j];
  return true;
}

// a1 made horizontal, keeping the viewing axis a3; a2 = a3 x a1.
void LevelRotation(double* loc) {
  double* a1 = loc;
  double* a2 = loc + 3;
  const double* a3 = loc + 6;
  // For a3 = (0, -1, 0), looking along +y, h is (1, 0, 0), so a1 is the x axis and a2 comes out as
  // (0, 0, 1), upright.
  const double h[3] = {-a3[1], a3[0], 0};  // (0, 0, 1) x a3
  const double len = std::sqrt(h[0] * h[0] + h[1] * h[1]);
  if (len < 1e-12) return;  // looking straight up or down: no horizontal to keep
  a1[0] = h[0] / len, a1[1] = h[1] / len, a1[2] = 0;
  a2[0] = a3[1] * a1[2] - a3[2] * a1[1], a2[1] = a3[2] * a1[0] - a3[0] * a1[2], a2[2] = a3[0] * a1[1] - a3[1] * a1[0];
}

// Rotates the vector about the world z axis.
void Yaw(double* v, double theta) {
  // x and y are copied first because v[0] is overwritten before v[1] is worked out. A quarter turn
  // takes (1, 0, z) to (0, 1, z).
  const double c = std::cos(theta), s = std::sin(theta), x = v[0], y = v[1];
  v[0] = x * c - y * s, v[1] = x * s + y * c;
}

// Rotates the vector about the unit axis by the angle (Rodrigues).
void RotateAbout(double* v, const double* axis, double angle) {
  const double c = std::cos(angle), s = std::sin(angle), d = Dot(axis, v);
  // The cross product, like the dot product above, is taken from the unchanged vector before the
  // loop overwrites it. The axis must have unit length and must not be the vector being turned.
  const double x[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2], axis[0] * v[1] - axis[1] * v[0]};
  for (int j = 0; j < 3; j++) v[j] = v[j] * c + x[j] * s + axis[j] * d * (1 - c);
}

// Scrolls the main window's time bar so that the frame stays in sight.
void KeepFrameInTimeBar(QilI* scene, int frame) {
  if (!scene->timeBar) return;
  RECT r;
  GetClientRect(scene->timeBar, &r);
  const double w = scene->tbarPixelsPerFrame;
  const int left = int(std::lround(frame * w + scene->tbarOffset));
  if (left < r.left) scene->tbarOffset += r.left - left;
  // Worked out again with the offset the first test may have moved. In a bar of 500 pixels at 10
  // per frame and offset 0, frame 60 ends at 610, so the offset becomes -110 and the frame fills
  // 490 to 500.
  const int right = int(std::lround((frame + 1) * w + scene->tbarOffset));
  if (right > r.right) scene->tbarOffset -= right - r.right;
}

bool Locked(Perspect* view) { return view->lockObject >= 0 && view->lockObject < view->scene->GetSafeCount(A_OBJ); }

}  // namespace

// Changes just the look of the lock button, at most one in each bar; the caller clears lockObject
// itself. Without toolbars it does nothing.
void ReleasePerspectLockButton(Perspect* view) {
  if (!view->toolbars) return;
  Tab<OGLMovableBar*>& bars = view->toolbars->bars;
  for (int b = 0; b < bars.Count(); b++)
    for (int i = 0; i < bars[b]->buttons.Count(); i++)
      if (bars[b]->buttons[i]->id == kLockButton) {
        bars[b]->buttons[i]->checked = 0;
        break;
      }
}

// Tries the rules in order and takes the first that yields a point; the edit mesh is used last, by
// its selected vertices or else its centre. A point found but out of sight goes straight to the
// fallback, without trying the later rules.
void NavigationPivot(Perspect* view, double out[3]) {
  QilI* scene = view->scene;
  const int frame = view->ViewFrame();
  const double* c = view->viewLocation + 9;
  const double* a3 = view->viewLocation + 6;
  const int edit = scene->GetSafeType(A_SCENE, ScnF::EditMesh) == DT_INT ? scene->GetInt(A_SCENE, ScnF::EditMesh) : -1;
  double p[3];
  bool found = SelectedMeshesPivot(scene, frame, p) || SelectedTrackersPivot(view, frame, p) ||
               SelectionItemPivot(scene, frame, p);
  if (!found && edit >= 0 && edit < scene->GetSafeCount(A_MESH))
    found = SelectedVerticesPivot(scene, edit, frame, p) || MeshCentre(scene, edit, frame, scene->ui.editPivots != 0, p);
  if (found) {
    // Behind the camera, or outside 95 % of the view: the fallback.
    const double rel[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
    // The a3 axis points backwards, so the distance ahead of the camera is the negated product.
    const double depth = -Dot(rel, a3);
    if (depth <= 0) {
      found = false;
    } else {
      const double t = std::tan(view->fov / 2);
      const double aspect = view->clientHeight > 0 ? double(view->clientWidth) / view->clientHeight : 1;
      // u and v run from -1 to 1 across the window after the 2-D offset and zoom. With a field of
      // view of 90 degrees, no zoom and depth 10, a point 9.6 to the right gives 0.96 and is
      // refused.
      const double u = (Dot(rel, view->viewLocation) / (t * depth) - view->offset2D[0]) * view->zoom2D;
      const double v = (Dot(rel, view->viewLocation + 3) * aspect / (t * depth) - view->offset2D[1]) * view->zoom2D;
      found = std::fabs(u) <= 0.95 && std::fabs(v) <= 0.95;
    }
  }
  if (found) {
    std::copy(p, p + 3, out);
    return;
  }
  // A distance of zero in the scene means none is set; the preference is then a fraction of the
  // world size. The point lies straight ahead of the camera at that distance.
  const double set = scene->GetDouble(A_SCENE, ScnF::PerspOrbit);
  const double d = set != 0 ? set : PrefDouble(kPrefRelOrbitDistance) * view->worldSize;
  for (int j = 0; j < 3; j++) out[j] = c[j] - d * a3[j];
}

// The per-drag pivot, step and towards-camera direction, once per drag.
static void PrepareNavigation(PerspectMode* mode, Perspect* view) {
  // Kept until navPivotValid is cleared, so that the pivot does not wander and the step does not
  // change as the camera moves during a drag.
  if (mode->navPivotValid) return;
  NavigationPivot(view, mode->navPivot);
  const double* c = view->viewLocation + 9;
  const double* a3 = view->viewLocation + 6;
  const double rel[3] = {mode->navPivot[0] - c[0], mode->navPivot[1] - c[1], mode->navPivot[2] - c[2]};
  const double d = Dot(rel, a3), dist2 = Dot(rel, rel);
  // Rounding can make the difference slightly negative when the pivot is dead ahead, so it is
  // tested before the square root.
  const double off = dist2 - d * d > 0 ? std::sqrt(dist2 - d * d) : 0;
  const double k = -2 * d * std::sin(view->fov / 2);
  const double pixelStep = view->clientWidth > 0 ? k / view->clientWidth : 0;
  const double base = view->worldSize * 0.0005;
  // The step shrinks near the pivot and is capped by the world size. With world size 100, a width
  // of 1000 and a field of view of 60 degrees, a pivot 100 ahead gives min(0.05, 0.1) = 0.05, one
  // 10 ahead gives 0.01. A pivot behind or far off to the side takes the cap.
  mode->navStepSize = (2 * k < off || pixelStep < 0) ? base : std::min(base, pixelStep);
  const double len = std::sqrt(dist2);
  // With the camera exactly on the pivot there is no direction, and the zero vector makes a dolly
  // stand still instead of dividing by zero.
  for (int j = 0; j < 3; j++) mode->navToCamera[j] = len > 0 ? -rel[j] / len : 0;
  mode->navPivotValid = 1;
}

void NavigatePan(PerspectMode* mode, Perspect* view, int dx, int dy, int slowly) {
  PrepareNavigation(mode, view);
  const double s = mode->navStepSize * (slowly ? 0.1 : 1);
  // The camera moves left along a1 when the mouse goes right, and up along a2 when it goes down,
  // so the scene appears to follow the pointer.
  for (int j = 0; j < 3; j++)
    view->viewLocation[9 + j] += -(dx * s) * view->viewLocation[j] + (dy * s) * view->viewLocation[3 + j];
}

// Returns 1 when just the view changed and 2 when the locked camera was keyed as well.
int PerspectMode::NavigateDrag(Perspect* view, int x, int y, int keyFlags, int command) {
  // Taken before the wrap below, which receives pointers to navPrevX and navPrevY and can change
  // them for the next step.
  const int dx = x - navPrevX, dy = y - navPrevY;
  navPrevX = x, navPrevY = y;
  if (view->window) {
    LPARAM packed = MAKELPARAM(x, y);
    WrapCursorAtScreenEdge(view->window, keyFlags, packed, &navPrevX, &navPrevY);
  }
  const bool ctrl = keyFlags & kControlFlag, shift = keyFlags & kShiftFlag;
  bool look, orbit, slowly, forced2D = false;
  switch (view->dragKind) {
    case 10:
      look = PrefInt(kPrefMayaTumble) != 0, orbit = !look, slowly = shift;
      break;
    case 11:
      look = orbit = false, slowly = shift;
      break;
    case 12:
      look = orbit = true, slowly = shift;
      break;
    default: {
      // Clearing the latch first means a held Ctrl or Command replaces the latched choice instead
      // of combining with it. Shift does not clear it, so with bit 2 latched, holding Shift turns
      // the slow motion off again.
      if (ctrl || command) view->navModifier = 0;
      const int latch = view->navModifier;
      look = ctrl != bool(latch & 1), orbit = bool(command) != bool(latch & 4), slowly = shift != bool(latch & 2);
      forced2D = latch & 16;
    }
  }
  // A zoomed or shifted view pans in 2-D whatever the buttons ask, and returns before the lock is
  // looked at, so the camera stays locked and gets no key. At zoom 2 in a window 1000 wide, 50
  // pixels change the offset by 0.05.
  if (view->zoom2D != 1 || view->offset2D[0] != 0 || view->offset2D[1] != 0 || forced2D) {
    view->offset2D[0] -= 2.0 * dx / (view->zoom2D * std::max(view->clientWidth, 1));
    view->offset2D[1] += 2.0 * dy / (view->zoom2D * std::max(view->clientHeight, 1));
    return 1;
  }
  int result = 1;
  bool keyCamera = false;
  if (Locked(view)) {
    // A lock on a render camera is kept and the motion keyed on it. Any other lock is dropped by
    // navigating, except for a pure look when just the position is locked.
    if (view->scene->IsRenderCamera(ObjRef{view->lockObject})) {
      keyCamera = true;
    } else if (!(look && !orbit && view->lockPosOnly)) {
      view->lockObject = -1;
      ReleasePerspectLockButton(view);
    }
  }
  double* loc = view->viewLocation;
  const double slow = slowly ? 0.1 : 1;
  if (!orbit && !look) {
    NavigatePan(this, view, dx, dy, slowly);
  } else if (orbit && look) {
    PrepareNavigation(this, view);
    // navToCamera points from the pivot to the camera, so dragging down or left backs away, and
    // dragging up or right moves in.
    for (int j = 0; j < 3; j++) loc[9 + j] += navToCamera[j] * (dy - dx) * navStepSize * slow;
  } else if (orbit) {
    PrepareNavigation(this, view);
    const double deg = 3.14159265358979323846 / 180;
    // Removes any roll before the orbit, so that a1 is horizontal and serves as the axis for the
    // tilt below.
    LevelRotation(loc);
    if (std::fabs(loc[2]) > 1e-10) LevelRotation(loc);
    double rel[3] = {loc[9] - navPivot[0], loc[10] - navPivot[1], loc[11] - navPivot[2]};
    const double theta = -dx * 0.1 * deg * slow;
    // The three axes and the arm from pivot to camera turn together, which keeps the pivot at the
    // same place in the view. A drag of 100 pixels turns by 10 degrees, or 1 when slow.
    for (double* v : {loc, loc + 3, loc + 6, rel}) Yaw(v, theta);
    const double e = std::atan2(loc[8], std::hypot(loc[6], loc[7]));
    // The clamp stops the camera from going over the top: from 85 degrees a drag asking for 10
    // more stops at 90, and the rotation below is then just the 5 that remain.
    const double e2 = std::clamp(e + dy * 0.1 * deg * slow, -90 * deg, 90 * deg);
    const double axis[3] = {loc[0], loc[1], loc[2]};
    // A rotation about a1 by -delta raises a3's elevation by delta (a1 = a2 x a3).
    for (double* v : {loc + 3, loc + 6, rel}) RotateAbout(v, axis, -(e2 - e));
    // The position is rebuilt from the turned arm, so the distance to the pivot does not change.
    for (int j = 0; j < 3; j++) loc[9 + j] = navPivot[j] + rel[j];
    LevelRotation(loc);
  } else {
    // A drag across the whole window turns the view by its field of view: 60 degrees over 1200
    // pixels is 0.05 for each pixel. The camera's position is untouched.
    const double alpha = view->fov / std::max(view->clientWidth, 1) * slow;
    for (double* v : {loc, loc + 3, loc + 6}) Yaw(v, alpha * dx);
    const double phi = -alpha * dy, c = std::cos(phi), s = std::sin(phi);
    for (int j = 0; j < 3; j++) {
      // Both old components are needed for both results, so they are copied before either is
      // written.
      const double a2 = loc[3 + j], a3 = loc[6 + j];
      loc[3 + j] = c * a2 - s * a3, loc[6 + j] = s * a2 + c * a3;
    }
  }
  if (keyCamera) {
    view->WriteViewToCamera();
    result = 2;
  }
  return result;
}

void Perspect::WriteViewToCamera() {
  // Checked again here because the function can be called on its own: without a valid lock on a
  // render camera nothing is written.
  if (!Locked(this) || !scene->IsRenderCamera(ObjRef{lockObject})) return;
  OldTransformKey key{};
  std::copy(viewLocation, viewLocation + 12, key.xform.m);
  key.state = 2;
  key.keyTypes = DefaultPathKeyTypes;  // the interpolation the preferences ask of new keys
  scene->SetObjPose(ObjRef{lockObject}, ViewFrame(), &key, kPathSeed);
  // Runs after the new key is in place, so that the path between keys is worked out with it
  // included.
  scene->InterpolateObjPath(ObjRef{lockObject}, 1, 1);
}

void Perspect::OnWheel(WPARAM wParam, LPARAM lParam) {
  // The int16_t cast restores the sign of the delta. Two messages of 80 first give no notch and
  // leave 80, then make 160: one notch and 40 left over. Division truncates towards zero, so
  // negative motion builds up the same way.
  const int delta = int(int16_t(HIWORD(wParam))) + gWheelRemainder;
  gWheelRemainder = delta % 120;
  const int n = delta / 120;
  const int x = int16_t(LOWORD(lParam)), y = int16_t(HIWORD(lParam));
  // The mode is asked first, even when no whole notch has built up.
  if (activeMode->Wheel(this, n, x, y)) return;
  if (n == 0) return;
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  const double factor = shift ? 5 : ctrl ? 0.1 : 1;
  if (zoom2D != 1 || offset2D[0] != 0 || offset2D[1] != 0) {
    const double mx = 2.0 * x / std::max(clientWidth, 1) - 1, my = 2.0 * y / std::max(clientHeight, 1) - 1;
    // One plain notch multiplies the zoom by about 1.414 and two by 2; the exponential makes the
    // same number of notches back restore it exactly, but for rounding.
    const double z = zoom2D * std::exp(0.3465735902799727 * n * factor);
    // Keeps the image point under the pointer in place. Both offsets need the old zoom, so zoom2D
    // is replaced after them. Going from zoom 1 to 2 with the pointer at the right edge, mx = 1,
    // moves the offset by 0.5.
    offset2D[0] += mx * (1 / zoom2D - 1 / z);
    offset2D[1] += -my * (1 / zoom2D - 1 / z);
    zoom2D = z;
    if (window) RedrawWindow(window, nullptr, nullptr, kRedrawFlags);
    return;
  }
  if (!Locked(this)) {
    double p[3];
    NavigationPivot(this, p);
    const double* t = viewLocation + 9;
    const double* r2 = viewLocation + 6;
    const double rel[3] = {p[0] - t[0], p[1] - t[1], p[2] - t[2]};
    const double tau = Dot(rel, r2), depth = -2 * tau;
    const double lateral = std::sqrt(std::max(0.0, Dot(rel, rel) - tau * tau));
    const double w = std::sin(fov / 2) * depth / std::max(clientWidth, 1), a = worldSize * 0.0005;
    // The same rule as in PrepareNavigation, worked out afresh for each message since a wheel has
    // no drag to cache it for. The move follows the viewing axis, not the line to the pivot, and a
    // notch counts as 40 pixels.
    const double step = (w < 0 || 2 * std::sin(fov / 2) * depth < lateral || a < w) ? a : w;
    for (int j = 0; j < 3; j++) viewLocation[9 + j] += -40 * n * step * factor * r2[j];
    if (window) RedrawWindow(window, nullptr, nullptr, kRedrawFlags);
    return;
  }
  // A locked view steps through the locked object's shot.
  if (scene->holding) return;
  const int shot = scene->GetInt(A_OBJ, lockObject, ObjF::Shot);
  // A stop before the start is raised to it, because std::clamp needs its upper limit to be no
  // less than its lower one.
  const int start = scene->GetInt(A_SHOT, shot, ShotF::Start), stop = std::max(start, scene->GetInt(A_SHOT, shot, ShotF::Stop));
  int g = ViewFrame();
  // GeoH scroll tracking: the scroll, the playback and the tracking all run
  // the same way; the unfinished GeoH objects of the current shot are
  // tracked one frame on.
  const bool backwards = delta < -119;
  int tracking = 0;
  if (scene->geohScrollTracking && backwards == (scene->playSpeed.load() < 0) &&
      backwards == (scene->GetInt(A_SCENE, ScnF::GeoDirection) == 1)) {
    g = std::clamp(g + (backwards ? -1 : 1), start, stop);
    if (shot == scene->activeShot)
      for (int o = 0, count = scene->GetSafeCount(A_OBJ); o < count; o++)
        tracking += scene->GetInt(A_OBJ, o, ObjF::Shot) == shot && scene->GetInt(A_OBJ, o, ObjF::SolverMode) == 10 &&
                    scene->GetInt(A_OBJ, o, ObjF::GeoHLock) == 0;
  }
  if (tracking && TheTrackGeoHObjects) {
    scene->Continue("GeoH scroll tracking");
    TheTrackGeoHObjects(scene, g, backwards ? 1 : 0);
    scene->Accept("GeoH scroll tracking");
  } else {
    g = std::clamp(g + n, start, stop);
  }
  // A frozen view steps its own frame and leaves the scene's current frame and time bar alone.
  if (freezeFrame >= 0) {
    freezeFrame = g;
  } else {
    SetCurrentFrame(scene, g);
    KeepFrameInTimeBar(scene, g);
  }
  UpdateAllViews(scene, 0);
}

// A code of 0 also switches to the navigation mode; with another code the current mode stays and
// just the latch changes.
void Perspect::SetNavModifier(int value, int code) {
  navModifier = value;
  if (code == 0) SetMode(PerspectModeAt(kNavRow));
  if (window) RedrawWindow(window, nullptr, nullptr, kRedrawFlags);
}

void Perspect::NavigationText(std::string* text) {
  *text = activeMode == PerspectModeAt(kNavRow) ? "" : "Middle: ";
  bool look, orbit, latched2D = false, slowly;
  if (dragKind >= 10 && dragKind <= 12) {
    *text = "Maya: ";
    look = dragKind == 12, orbit = dragKind == 10 || dragKind == 12, slowly = modifierState & 4;
  } else {
    const bool ctrl = modifierState & 1, alt = modifierState & 2;
    // The latch is cleared here as NavigateDrag does it, so that the words match what a drag would
    // do; asking for the text can therefore change the view's state.
    if (ctrl || alt) navModifier = 0;
    const int latch = navModifier;
    look = (latch & 1) || ctrl, orbit = alt || (latch & 4), latched2D = latch & 16;
    slowly = bool(modifierState & 4) != bool(latch & 2);
  }
  if (zoom2D != 1 || offset2D[0] != 0 || offset2D[1] != 0 || latched2D) {
    *text += "2D Panning";
    // The slow motion has no effect on 2-D panning, so its word is left off.
    return;
  }
  *text += orbit && look ? "Dolly in/out" : orbit ? "Orbit" : look ? "Look" : "Pan";
  if (slowly) *text += " slowly";
}

// The preference is -1 while undecided, 0 to stay in the mode and 1 to go back to navigation. The
// question comes up only when the active mode, other than navigation itself, is chosen again.
PerspectMode* Perspect::ToggleMode(PerspectMode* mode) {
  PerspectMode* nav = PerspectModeAt(kNavRow);
  int p = PrefInt(kPrefToggleMode);
  if (p == -1 && mode == activeMode && mode != nav) {
    const int answer = MessageBox(scene->mainWindow,
                                  "You've clicked on a perspective mode that is already on. If you select a "
                                  "perspective mode that is already selected, toggle it back off and go to navigation "
                                  "mode (YES), or stay in the selected mode (NO). You can change this in the "
                                  "Preferences later.",
                                  "Quillmere Perspective View", MB_YESNO | MB_ICONQUESTION);
    p = answer == IDYES ? 1 : 0;
    // Stored so that the question is not repeated; if the preferences are not available the answer
    // holds for this call alone.
    if (TheWFPrefs && TheWFPStore) {
      TheWFPStore->Begin(WFP_BEGIN_TAG);
      TheWFPrefs->SetInt(p, kPrefToggleMode);
      TheWFPStore->Accept("Perspective toggle mode setting");
    }
  }
  if (p == 0) return SetMode(mode);
  // An undecided -1 reaches this line too, when a different mode or the navigation mode was
  // chosen, and then simply sets that mode.
  return SetMode(mode == activeMode ? nav : mode);
}
