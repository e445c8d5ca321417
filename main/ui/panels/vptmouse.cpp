// The viewport's mouse: select and click rules, lasso, move, rotate and
// scale about the pivot, create, pan, zoom, time scrub, the right-click
// menu, the cursor and the status line.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "camview/camhooks.h"
#include "camview/camlasso.h"
#include "camview/camview.h"
#include "camview/pointerstatus.h"
#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "geoh/geohrig.h"
#include "geoh/jeotrack.h"
#include "mesh/creation.h"
#include "mesh/data/meshgeom.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "core/winding.h"
#include "panels/spinal.h"
#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/timer.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/handed.h"
#include "scene/lightplace.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/things.h"
#include "ui/appcursor.h"
#include "ui/mouselog.h"
#include "ui/shortcut.h"
#include "ui/timescrub.h"
#include "ui/panels/viewport.h"
#include "ui/viewrefresh.h"
#include "ui/panels/vptmouse.h"
#include "ui/panels/winproc.h"

// CursorPoint reads the pointer through this pointer, so replacing it redirects the position that
// hit tests and drags work from. A replacement must return client coordinates packed as two signed
// 16-bit halves, x in the low word.
LPARAM (*TheVptCursorPos)(HWND window) = GetCursorClientPos;

namespace {

constexpr double kRotatePerPixel = 0.005817764173314432;      // 1/3 degree
constexpr double kFineRotatePerPixel = 8.080228018492266e-05;  // 1/216 degree
constexpr int kDragThreshold = 4;
constexpr int kCoordinatePanel = 2;

// Each coordinate goes through uint16_t so that a negative x cannot spread its sign bits into y:
// (-1, 2) packs as 0x0002FFFF. Readers must cast each half back to int16_t, as CursorPoint does.
LPARAM PackPoint(int x, int y) {
  return static_cast<LPARAM>(static_cast<uint16_t>(x) | static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
}

POINT CursorPoint(HWND window) {
  const LPARAM l = TheVptCursorPos(window);
  return POINT{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))};
}

bool ControlHeld() { return GetKeyState(VK_CONTROL) < 0; }

HCURSOR ToolCursor(int tool) { return GetAppCursor(tool >= 0 && tool <= 2 ? 100 + tool : 105); }

std::vector<int> SelectedMeshes(QilI* s) {
  std::vector<int> rows;
  for (int m = 0; m < s->GetCount(A_MESH); ++m)
    if (IsMeshSelected(s, m)) rows.push_back(m);
  return rows;
}

// A Transform keeps its translation in elements 9 to 11, after the nine rotation elements; the
// rest of this file indexes it the same way.
Transform Translation(const double d[3]) {
  Transform t{{1, 0, 0, 0, 1, 0, 0, 0, 1, d[0], d[1], d[2]}};
  return t;
}

}  // namespace

// Chooses the fixed point of a rotation or scale. The item's own pivot handle under the press
// wins, then the origin of any non-mesh thing there, and failing both the pressed point itself at
// the candidate's depth. It works from firstPress because press is shifted during a drag, which
// would make the pivot wander.
void Viewport::DragPivot(Thing* item, double out[3]) {
  const int frame = qi->currentFrame;
  bool haveCandidate = false;
  double candidate[3] = {0, 0, 0};
  if (item) {
    Transform world;
    item->GetWorldTransform(frame, world);
    std::copy(&world.m[9], &world.m[12], candidate);
    haveCandidate = true;
    if (IsOnPivotHandle(item, frame, firstPress)) {
      std::copy(candidate, candidate + 3, out);
      return;
    }
  } else {
    const std::vector<int> meshes = SelectedMeshes(qi);
    if (!meshes.empty()) {
      for (int m : meshes) {
        Transform world;
        GetMeshWorldTransform(qi, m, frame, &world);
        // Builds the mean of the mesh origins one share at a time: origins at x = 2 and x = 6 add
        // 1 and 3, giving 4.
        for (int i = 0; i < 3; ++i) candidate[i] += world.m[9 + i] / meshes.size();
      }
      haveCandidate = true;
    }
  }
  // The picked thing belongs to this function, so its transform is copied out before the delete
  // and used only afterwards. A mesh is passed over here, and the pivot then falls to the point
  // under the press.
  if (Thing* hit = PickThing(frame, firstPress)) {
    const bool mesh = hit->GetMesh() >= 0;
    Transform world;
    if (!mesh) hit->GetWorldTransform(frame, world);
    delete hit;
    if (!mesh) {
      std::copy(&world.m[9], &world.m[12], out);
      return;
    }
  }
  // The view-plane point under the press, moved along the view axis to the
  // candidate's depth.
  double p[3];
  PixelToWorld(firstPress.x, firstPress.y, p);
  double depth = 0;
  if (haveCandidate) {
    double v[3];
    VptApply(orient, candidate, v);
    depth = v[2];
  } else {
    // With no item and no selected mesh, the world origin supplies the depth.
    const double origin[3] = {0, 0, 0};
    double v[3];
    VptApply(orient, origin, v);
    depth = v[2];
  }
  double here[3];
  VptApply(orient, p, here);
  VptOrient inverse;
  VptInvert(&inverse, orient);
  const double view[3] = {here[0], here[1], depth};
  VptApply(inverse, view, out);
}

// During a drag the cursor set by BeginDrag stays. Otherwise creation mode comes first, then a
// locked selection, which shows the tool cursor wherever the pointer is, and last whatever lies
// under the pointer.
int Viewport::SetCursorNow() {
  if (dragState != kVptIdle) return 1;
  QilI* s = qi;
  if (s->ui.createMshMode != 0 && s->ui.createType >= 0) {
    SetCursor(GetAppCursor(104));
    return 1;
  }
  bool tool = false;
  if (s->ui.shouldLock) {
    Thing* sel = GetSelectionThing(s);
    tool = sel && (sel->GetMesh() >= 0 || sel->GetObject().row >= 0);
    delete sel;
  }
  if (!tool) {
    Thing* hit = PickThing(s->currentFrame, CursorPoint(window));
    tool = hit != nullptr;
    delete hit;
  }
  SetCursor(tool ? ToolCursor(s->ui.toolType) : AppArrowCursor());
  return 1;
}

namespace {

void BeginDrag(Viewport* v, int state, HCURSOR cursor) {
  SetCapture(v->window);
  TheViewportSavedCursor = SetCursor(cursor);
  v->dragState = state;
}

void EndCapture(Viewport* v, bool restoreCursor) {
  // The state goes idle before the release because ReleaseCapture can deliver WM_CAPTURECHANGED
  // straight back to OnMouse. CancelDrag then sees an idle viewport and returns, where otherwise
  // it would cancel the drag that has just finished.
  v->dragState = kVptIdle;
  if (GetCapture() == v->window) ReleaseCapture();
  if (restoreCursor) SetCursor(TheViewportSavedCursor);
}

bool TakesCreationInput(const Viewport* v, POINT p) {
  RECT client{};
  GetClientRect(v->window, &client);
  return CreationTakesPoint(v->qi->creationClickCount, p.x - client.left, p.y - client.top,
                            client.right - client.left, client.bottom - client.top);
}

void ShowStatus(Viewport* v, POINT p) {
  double world[3], shown[3];
  v->PixelToWorld(p.x, p.y, world);
  Transform toDisplay;
  GetAxisModeTransform(v->qi, nullptr, &toDisplay, -1);
  // Only the rotation part is applied, so the readout follows the display axes without any shift
  // of origin.
  XformApplyRot(shown, world, &toDisplay);
  Str where;
  where.Printf("X: %10.3lf\tY: %10.3lf\tZ: %10.3lf\t", shown[0], shown[1], shown[2]);
  ShowPointerStatus(v->qi, where.Text(), "");
}

// Handles a press and release without a drag, as one undo step. The order of the tests matters:
// Shift on a tracker is checked before delete mode, so it toggles the tracker even while that mode
// is on. Shift on any other kind except a mesh falls through to a plain selection.
void ClickRules(Viewport* v, POINT p, WPARAM keys) {
  QilI* s = v->qi;
  Thing* item = v->PickThing(s->currentFrame, p);
  const bool shift = (keys & MK_SHIFT) != 0;
  s->Begin(QM_BEGIN_TAG);
  const char* label = "Deselect in viewport";
  if (!item) {
    SelectThing(s, nullptr);
  } else if (item->GetKind() == KIND_MESH && shift) {
    const int m = item->GetMesh();
    SetMeshSelectedState(s, m, !IsMeshSelected(s, m));
    label = "Toggle Mesh Selection";
  } else if (item->GetKind() == KIND_TRACKER && shift) {
    const int t = item->GetTracker();
    s->SetSelected(t, !s->GetInt(A_TRACKER, t, TrkF::Selected));
    label = "Toggle tracker selection";
  } else if (item->GetKind() == KIND_TRACKER && s->ui.deleteTrkMode) {
    Tab<int> rows;
    rows.Add(item->GetTracker());
    DeleteTrackers(s, &rows);
    label = "Delete tracker";
  } else {
    SelectThing(s, item);
    label = item->GetKind() == KIND_TRACKER ? "Select tracker" : "Select in viewport";
  }
  s->Accept(label);
  delete item;
  UpdateAllViews(s, 0);
}

void LassoStep(Viewport* v, POINT p) {
  QilI* s = v->qi;
  v->lasso.push_back(p);
  LassoToRect(s, &v->lasso, -1);
  if (v->lasso.size() < 3) return;
  // Each step restores the state marked in DragStart and tests everything again with the current
  // outline. Without this, an item that the outline once held and no longer holds would keep its
  // changed state.
  s->RevertToSubStart();
  const int on = v->dragState == kVptLasso ? 1 : 0;
  const int frame = s->currentFrame;
  // The closed outline as (x, y) pairs, the first point repeated at the end.
  std::vector<double> outline;
  outline.reserve(2 * v->lasso.size() + 2);
  for (const POINT& p : v->lasso) outline.insert(outline.end(), {double(p.x), double(p.y)});
  // Three lasso points give eight doubles here, but the count passed to PolygonWindingNumber stays
  // three, without the closing pair.
  outline.insert(outline.end(), {double(v->lasso[0].x), double(v->lasso[0].y)});
  const auto inside = [&](const double w[3]) {
    double x, y;
    v->WorldToPixel(w, &x, &y);
    // Any nonzero winding counts as inside, so the outline may run either way round or circle an
    // area twice. The projected point is rounded to whole pixels, the grid the lasso points lie
    // on.
    return PolygonWindingNumber(outline.data(), static_cast<int>(v->lasso.size()), std::round(x), std::round(y)) != 0;
  };
  if (s->ui.lassoMeshes) {
    for (int m = 0; m < s->GetCount(A_MESH); ++m) {
      if (!s->GetInt(A_MESH, m, MeshF::Show)) continue;
      double low[3], high[3];
      if (!GetMeshBox(s, m, low, high)) continue;
      Transform world;
      GetMeshWorldTransform(s, m, frame, &world);
      // A mesh is judged by the centre of its box alone: a box from 0 to 4 is tested at 2, and
      // enclosing just a corner of the mesh has no effect. XformApplyRot leaves out the
      // translation, which is why it is added separately below.
      const double mid[3] = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
      double w[3];
      XformApplyRot(w, mid, &world);
      for (int i = 0; i < 3; ++i) w[i] += world.m[9 + i];
      if (inside(w)) SetMeshSelectedState(s, m, on != 0);
    }
  } else {
    for (int t = 0; t < s->GetCount(A_TRACKER); ++t) {
      // Only shown trackers of the active object take part, and one without a 3D position at this
      // frame is skipped.
      if (s->GetInt(A_TRACKER, t, TrkF::Owner) != s->activeObject.row || !s->GetInt(A_TRACKER, t, TrkF::Show)) continue;
      Vector pos{};
      if (!s->GetWorldPos3D(t, frame, &pos)) continue;
      const double w[3] = {pos.x, pos.y, pos.z};
      if (inside(w)) s->SetSelected(t, on);
    }
  }
  UpdateAllViews(s, 0);
}

void LassoEnd(Viewport* v) {
  QilI* s = v->qi;
  // The lasso starts with the press point alone, and the move that starts it adds nothing.
  // Releasing before another move therefore leaves one point and gets the clearing label. The
  // Accept below closes the Begin made in DragStart.
  const char* label = v->lasso.size() < 2 ? "Clear Selection" : "Lasso Selection";
  if (v->dragState == kVptLasso && s->ui.deleteTrkMode && v->lasso.size() >= 2) {
    DeleteTrackers(s, nullptr);
    label = "Delete lassoed trackers";
  }
  s->Accept(label);
  v->lasso.clear();
  EndCapture(v, false);
  UpdateAllViews(s, 0);
}

// Runs once per drag, when the pointer first passes the threshold, and decides what the drag will
// be: a transform of the locked selection, a lasso when nothing was hit, or a transform of the
// item grabbed. It picks at press rather than p because the pointer has already left the spot that
// was clicked.
void DragStart(Viewport* v, POINT p) {
  QilI* s = v->qi;
  v->moved = 1;
  delete v->grabbed;
  v->grabbed = nullptr;
  Thing* item = v->PickThing(s->currentFrame, v->press);
  if (s->ui.shouldLock) {
    v->grabbed = item ? item->Clone() : nullptr;
    delete item;
    s->Begin(QM_BEGIN_TAG);
  } else if (!item) {
    s->Begin(QM_BEGIN_TAG);
    v->dragState = ControlHeld() ? kVptLassoOff : kVptLasso;
    // A Control lasso takes trackers out of the selection, so only a plain
    // lasso starts from an empty one.
    if (GetKeyState(VK_SHIFT) >= 0 && v->dragState == kVptLasso) s->DeselectAll();
    s->SetSubStart();
    v->lasso.assign(1, v->press);
    UpdateAllViews(s, 0);
    (void)p;
    return;
  } else {
    s->Begin(QM_BEGIN_TAG);
    v->grabbed = item->Clone();
    const int m = item->GetMesh();
    // Grabbing a mesh that is already selected keeps the whole selection, so that all its meshes
    // move together. Anything else replaces the selection.
    if (!(m >= 0 && !SelectedMeshes(s).empty() && IsMeshSelected(s, m))) SelectThing(s, item);
    v->linkChildAtPress = v->pickedLinkChild;
    delete item;
    // The selection is accepted as its own undo step and a second one is opened for the transform.
    // Cancelling the drag then drops the transform but keeps the selection.
    s->Accept("Select in viewport");
    s->Begin(QM_BEGIN_TAG);
  }
  // Marks the state that TransformStep returns to before it applies each new step.
  s->SetSubStart();
  if (s->ui.toolType == 0) SpinalBegin(s, 1);
  else if (s->ui.toolType == 1) SpinalBegin(s, 2);
}

// The step transform of a move, rotate or scale from the drag's start.
bool StepTransform(Viewport* v, POINT p, WPARAM keys, Thing* pivotItem, Transform* out, double* k) {
  QilI* s = v->qi;
  *k = 1.0;
  const int tool = s->ui.toolType;
  if (tool == 0) {
    double a[3], b[3], d[3];
    v->PixelToWorld(p.x, p.y, a);
    v->PixelToWorld(v->press.x, v->press.y, b);
    for (int i = 0; i < 3; ++i) d[i] = a[i] - b[i];
    *out = Translation(d);
    return true;
  }
  const int fineNow = (keys & MK_CONTROL) ? 8 : 0;
  double pivot[3];
  v->DragPivot(pivotItem, pivot);
  if (tool == 1) {
    const double rate = TheVptFine ? kFineRotatePerPixel : kRotatePerPixel;
    // Client y grows downwards, so dragging up gives a positive angle: from y = 300 to 270 at the
    // normal rate adds 30 pixels, or 10 degrees, to the base.
    const double angle = (v->press.y - p.y) * rate + TheVptBase;
    // When Control changes, the angle reached so far becomes the base and counting restarts from
    // the current y. Without this the whole drag would be measured again at the new rate and the
    // object would jump.
    if (fineNow != TheVptFine) {
      TheVptBase = angle;
      v->press.y = p.y;
      TheVptFine = fineNow;
    }
    VptOrient rot{{{std::cos(angle), std::sin(angle), 0}, {-std::sin(angle), std::cos(angle), 0}, {0, 0, 1}}, {0, 0, 0}};
    VptOrient inverse, world;
    VptInvert(&inverse, v->orient);
    // Translations are cleared so that only rotations are combined: into view axes, the turn about
    // the view axis, and back to world axes. The translation is then set from the pivot alone.
    VptOrient viewOnly = v->orient;
    viewOnly.t[0] = viewOnly.t[1] = viewOnly.t[2] = 0;
    VptOrient inverseRot = inverse;
    inverseRot.t[0] = inverseRot.t[1] = inverseRot.t[2] = 0;
    VptCompose(&world, viewOnly, rot);
    VptCompose(&world, world, inverseRot);
    // Keep the pivot fixed: T(x) = W·(x - pivot) + pivot.
    double wp[3];
    VptApply(world, pivot, wp);
    // If the turn carries a pivot of (2, 0, 0) to (0, 2, 0), the translation becomes (2, -2, 0)
    // and brings it back to (2, 0, 0).
    for (int i = 0; i < 3; ++i) world.t[i] = pivot[i] - wp[i];
    *out = VptToTransform(world);
    return true;
  }
  QM_ASSERT(tool == 2);
  // The scale is exponential: 400 pixels up multiplies by 10, 200 by about 3.16, and 400 down
  // divides by 10, so the factor stays positive. Fine mode needs 28800 pixels for the same tenfold
  // change.
  const double kNow = TheVptBase * std::pow(10.0, (v->press.y - p.y) / (TheVptFine ? 28800.0 : 400.0));
  if (fineNow != TheVptFine) {
    TheVptBase = kNow;
    v->press.y = p.y;
    TheVptFine = fineNow;
  }
  *k = kNow;
  // This shift goes with the separate factor k to hold the pivot still: for a pivot at 10 and k =
  // 2 it is -10, and 2 * 10 - 10 is 10 again.
  const double d[3] = {(1 - kNow) * pivot[0], (1 - kNow) * pivot[1], (1 - kNow) * pivot[2]};
  *out = Translation(d);
  return true;
}

void ApplyTransform(Viewport* v, Thing* sel, const std::vector<int>& meshes, const Transform& step, double k) {
  QilI* s = v->qi;
  const int frame = s->currentFrame;
  // Selected meshes take precedence, and each gets the same world step. The single selected thing
  // is moved only when no mesh is selected.
  if (meshes.empty()) {
    if (sel) sel->MoveWorld(frame, step, k);
    return;
  }
  for (int m : meshes) {
    MeshThing item(s, m);
    if (s->ui.toolType == 2) {
      item.MoveWorld(frame, step, k);
      continue;
    }
    Transform world, moved;
    GetMeshWorldTransform(s, m, frame, &world);
    XformMul(&moved, &world, &step);
    // Editing pivots moves each mesh's frame; its vertices stay in the world.
    if (s->ui.editPivots) SetMeshPivotTransform(s, m, frame, moved);
    else item.SetWorldTransform(frame, moved);
  }
}

// Objects under hierarchy tracking move through their own edits.
bool GeoHStep(Viewport* v, int m, Transform* step, double k, POINT p) {
  QilI* s = v->qi;
  const int frame = s->currentFrame;
  const int tool = s->ui.toolType;
  // False tells TransformStep to carry on with the ordinary path. True means that the edit, the
  // tracking and the view update have been done here.
  if (s->GetInt(A_OBJ, m, ObjF::SolverMode) != 10) return false;
  if (tool == 2) {
    const int child = v->linkChildAtPress;
    if (s->ui.editPivots && child >= 0 && s->GetSafeType(A_OBJ, child, ObjF::GeoHPivot) == DT_TRANSFORM) {
      // The link to the child grabbed at the press gets longer or shorter.
      Transform pivot;
      s->GetGeoHPivot(ObjRef{child}, &pivot);
      // Only the translation is scaled, so the link changes length but not direction: (0, 3, 4),
      // of length 5, becomes (0, 6, 8), of length 10, for k = 2.
      for (int i = 9; i < 12; ++i) pivot.m[i] *= k;
      s->SetGeoHPivot(ObjRef{child}, pivot);
      TrackGeoHFrame(s, child, frame, -99, 1);
    } else {
      ScaleGeoHObject(s, ObjRef{m}, k);
      TrackGeoHFrame(s, m, frame, -99, 1);
    }
    SetCursor(GetAppCursor(102));
    WrapCursorAtScreenEdge(v->window, 2, PackPoint(p.x, p.y), &v->press.x, &v->press.y);
  } else {
    Transform pose, moved;
    if (s->ui.editPivots) {
      s->GetGeoHPivotWorld(ObjRef{m}, frame, &pose);
      XformMul(&moved, &pose, step);
      SetGeoHPivotWorld(s, ObjRef{m}, frame, moved, s->ui.lockChildren);
    } else {
      OldTransformKey key{};
      // The solved pose is read before the key is set at this frame, and the moved pose is written
      // after it.
      s->GetObjPose(ObjRef{m}, frame, &key, kPathSolvedElseSeed);
      XformMul(&moved, &key.xform, step);
      s->SetGeoHKeyFrame(ObjRef{m}, frame, 1);
      s->SetGeoHTransformWorld(ObjRef{m}, frame, moved, s->ui.adjustRig);
    }
    TrackGeoHFrame(s, m, frame, -99, 1);
    SetCursor(ToolCursor(tool));
    SpinalDrag(s);
    if (tool == 1) WrapCursorAtScreenEdge(v->window, 2, PackPoint(p.x, p.y), &v->press.x, &v->press.y);
  }
  UpdateAllViews(s, 0);
  return true;
}

void TransformStep(Viewport* v, POINT p, WPARAM keys) {
  QilI* s = v->qi;
  Thing* sel = GetSelectionThing(s);
  const std::vector<int> meshes = SelectedMeshes(s);
  const int tool = s->ui.toolType;
  if ((!sel && meshes.empty()) || tool == 3) {
    delete sel;
    return;
  }
  QM_ASSERT(tool >= 0 && tool <= 3);
  // The step built below covers the whole drag since the press, so the previous one must be undone
  // first; otherwise each mouse move would add the full distance again.
  s->RevertToSubStart();
  v->SetupOrientation();
  Transform step;
  double k = 1;
  // With meshes selected the pivot comes from the grabbed item, which can be null when a locked
  // selection is dragged from empty space; DragPivot then uses the mean of the mesh origins.
  StepTransform(v, p, keys, meshes.empty() ? sel : v->grabbed, &step, &k);
  const int m = sel ? sel->GetObject().row : -1;
  if (m >= 0) {
    if (tool == 0) {
      const bool moving = s->GetInt(A_OBJ, m, ObjF::Host) != m;
      bool negate = false;
      if (moving) {
        const bool a = s->ui.toolCosys == 1 && m == s->activeObject.row;
        const bool b = s->GetSafeCount(A_OBJ, m, ObjF::SolvedPath) > 0 && s->wholePath &&
                       s->GetInt(A_OBJ, m, ObjF::SolverMode) != 10;
        // For an object that is not its own host, the move is reversed when exactly one condition
        // holds. The active object in coordinate mode 1 with a whole solved path meets both, so
        // the two reversals cancel and the step keeps its sign.
        negate = a != b;
      } else {
        negate = m == s->activeObject.row && s->ui.toolCosys == 1;
      }
      if (negate)
        for (int i = 9; i < 12; ++i) step.m[i] = -step.m[i];
    }
    if (GeoHStep(v, m, &step, k, p)) {
      delete sel;
      return;
    }
  }
  ApplyTransform(v, sel, meshes, step, k);
  delete sel;
  SetCursor(ToolCursor(tool));
  if (tool <= 1) SpinalDrag(s);
  UpdateAllViews(s, 0);
  // The anchor is passed by address so that it can shift along with a wrapped pointer, keeping the
  // distance measured from press continuous. Moves are not wrapped.
  if (tool == 1 || tool == 2) WrapCursorAtScreenEdge(v->window, 2, PackPoint(p.x, p.y), &v->press.x, &v->press.y);
}

// Takes the old state as an argument because CancelDrag has already set the viewport to idle. A
// zoom drag has no case here, so the zoom reached so far remains.
void CancelFrom(Viewport* v, int old) {
  QilI* s = v->qi;
  switch (old) {
    case kVptSelect:
      // The undo step is opened in DragStart, so before the threshold is passed there is nothing
      // to cancel.
      if (v->moved) {
        s->Cancel();
        SpinalCancel(s);
      }
      break;
    case kVptCreate: {
      VptCreator creator(v);
      CreationCancel(s);
      break;
    }
    case kVptPan:
      v->centre[0] = v->savedCentre[0];
      v->centre[1] = v->savedCentre[1];
      break;
    case kVptLasso:
    case kVptLassoOff:
      v->lasso.clear();
      s->Cancel();
      break;
    case kVptScrub: TimeScrub::Cancel(v, 0, 0); break;
    default: break;
  }
  v->moved = 0;
}

// The tracker under the point at the current frame, or -1.
int PickedTracker(Viewport* v, POINT p) {
  Thing* item = v->PickThing(v->qi->currentFrame, p);
  const int t = item && item->GetKind() == KIND_TRACKER ? item->GetTracker() : -1;
  delete item;
  return t;
}

// A panel waiting for a click: the flex panel for a flex end, the
// coordinate-system panel for a tracker of its set-up, the light panel for
// a ray's source or target. True when one took the click.
bool PanelPick(Viewport* v, POINT p) {
  QilI* s = v->qi;
  if (TheViewportFlexEndPick) {
    Thing* item = v->PickThing(s->currentFrame, p);
    const bool waited = TheViewportFlexEndPick(s, item);
    delete item;
    if (waited) return true;
  }
  if (s->camDrag.coordPickMode) {
    const int t = PickedTracker(v, p);
    // A miss still uses up the click, so that it cannot start a selection or a lasso while the
    // panel is waiting for a tracker.
    if (t < 0) return true;
    CamCoordPanelPick(s, t);  // the panel keeps its own undo steps
    UpdateAllViews(s, 0);
    return true;
  }
  if (!s->camDrag.lightRayMode) return false;
  const int t = PickedTracker(v, p);
  if (t < 0) return true;
  s->Begin(QM_BEGIN_TAG);
  PlaceLightRayPoint(s, t);
  s->Accept("Set ray to tracker");
  UpdateAllViews(s, 0);
  return true;
}

// Command-click with the coordinate-system panel open links the selected
// tracker to the one clicked, which then flashes.
void LinkPickedTracker(Viewport* v, POINT p, WPARAM keys) {
  QilI* s = v->qi;
  const int t = PickedTracker(v, p);
  if (t < 0) return;
  s->Begin(QM_BEGIN_TAG);
  s->LinkStereoPair(t, static_cast<int>(keys));
  s->Accept("Set linked tracker");
  FlashTrackers(s, &t, 1);
  UpdateAllViews(s, 0);
}

}  // namespace

void Viewport::CancelDrag(bool releaseCapture) {
  const int old = dragState;
  if (old == kVptIdle) return;
  // Idle is set first so that a WM_CAPTURECHANGED caused by the release finds nothing left to
  // cancel. Callers pass false when the capture has already gone to another window.
  dragState = kVptIdle;
  if (releaseCapture && GetCapture() == window) ReleaseCapture();
  CancelFrom(this, old);
  SyncActiveObject(qi);
  UpdateAllViews(qi, 0);
  SetCursor(TheViewportSavedCursor);
}

LRESULT Viewport::OnMouse(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  // Relies on the numeric order of the messages: those above WM_MBUTTONDBLCLK, such as the wheel,
  // are left to the caller, except for WM_CAPTURECHANGED.
  if (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK ||
      (msg > WM_MBUTTONDBLCLK && msg != WM_CAPTURECHANGED)) {
    *handled = false;
    return 0;
  }
  LogMouseMessage(window, msg, dragState);
  QilI* s = qi;
  const POINT p = CursorPoint(window);
  VptCreator creator(this);
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (dragState != kVptIdle) return 0;
      if (PanelPick(this, p)) return 0;
      if (GetKeyState(VK_MENU) < 0 && s->panelWindows[kCoordinatePanel] && IsWindow(s->panelWindows[kCoordinatePanel])) {
        LinkPickedTracker(this, p, wParam);
        return 0;
      }
      if (s->ui.createMshMode != 0 && s->ui.createType >= 0) {
        BeginDrag(this, kVptCreate, GetAppCursor(32515));
        press = p;
        CreationButtonDown(s, &creator, p.x, p.y);
        return 0;
      }
      BeginDrag(this, kVptSelect, GetAppCursor(32515));
      moved = 0;
      // press is the working anchor, moved by fine-mode changes and cursor wrapping, while
      // firstPress stays put for DragPivot.
      press = firstPress = p;
      TheVptFine = (wParam & MK_CONTROL) ? 8 : 0;
      // The base starts at the neutral value for the tool: a scale is multiplied by it and an
      // angle is added to it.
      TheVptBase = s->ui.toolType == 2 ? 1.0 : 0.0;
      return 0;
    case WM_MOUSEMOVE:
      switch (dragState) {
        case kVptZoomDrag:
          // Moves under 3 pixels leave press alone, so slow motion adds up until it counts. Until
          // then moved stays 0 and the release still opens the menu.
          if (std::abs(p.y - press.y) < 3) break;
          {
            const int old = press.y;
            press.y = p.y;
            ZoomAt(-(p.y - old), zoomAnchor.x, zoomAnchor.y);
            int x = press.x, y = press.y;
            WrapCursorAtScreenEdge(window, 2, PackPoint(p.x, p.y), &x, &y);
            press.y = y;
            moved = 1;
          }
          break;
        case kVptPan:
          // The centre is worked out from the one saved at the press, so rounding does not build
          // up. At zoom 4, dragging 40 pixels right lowers the centre's x by 10 and the picture
          // follows the pointer; y has the opposite sign because client y grows downwards.
          centre[0] = savedCentre[0] - (p.x - press.x) / zoom;
          centre[1] = savedCentre[1] + (p.y - press.y) / zoom;
          RedrawNow();
          break;
        case kVptCreate:
          if (!TakesCreationInput(this, p)) break;
          CreationDrag(s, &creator, wParam, p.x, p.y);
          UpdateAllViews(s, 0);
          break;
        case kVptSelect:
          if (!moved) {
            // Both axes must stay under the threshold for a click: a shift of (3, 3) is still one,
            // while (4, 0) starts a drag.
            if (std::abs(p.x - press.x) < kDragThreshold && std::abs(p.y - press.y) < kDragThreshold) break;
            DragStart(this, p);
            // DragStart may have turned the drag into a lasso, which takes its next point from the
            // following move.
            if (dragState != kVptSelect) break;
          }
          TransformStep(this, p, wParam);
          break;
        case kVptLasso:
        case kVptLassoOff: LassoStep(this, p); break;
        case kVptScrub: TimeScrub::Drag(this, wParam, PackPoint(p.x, p.y)); break;
        default: break;
      }
      if (dragState != kVptZoomDrag) ShowStatus(this, p);
      return 0;
    case WM_LBUTTONUP:
      if (dragState == kVptLasso || dragState == kVptLassoOff) {
        LassoEnd(this);
        return 0;
      }
      if (dragState == kVptSelect) {
        if (moved) {
          Thing* sel = GetSelectionThing(s);
          const bool any = sel || !SelectedMeshes(s).empty();
          delete sel;
          static const char* const kLabels[3] = {"3D Move", "3D Rotate", "3D Scale"};
          // With nothing selected, or with a tool outside 0 to 2, the undo step opened in
          // DragStart is cancelled instead of accepted.
          if (any) {
            SpinalRelease(s);
            if (s->ui.toolType >= 0 && s->ui.toolType <= 2) {
              s->Accept(kLabels[s->ui.toolType]);
            } else {
              s->Cancel();
              if (TheAlertSound) TheAlertSound();
            }
          } else {
            s->Cancel();
          }
        } else if (!s->ui.shouldLock) {
          EndCapture(this, true);
          moved = 0;
          ClickRules(this, p, wParam);
          return 0;
        }
        moved = 0;
        EndCapture(this, true);
        return 0;
      }
      // Until CreationButtonUp returns true the state stays kVptCreate, so later moves and
      // releases keep feeding the creation, while a new left press is turned away by the idle
      // check.
      if (dragState == kVptCreate && TakesCreationInput(this, p) && CreationButtonUp(s, &creator, wParam, p.x, p.y))
        EndCapture(this, true);
      return 0;
    case WM_RBUTTONDOWN:
      // A right press during another drag cancels it. Its release then finds the state idle, so no
      // menu opens.
      if (dragState != kVptIdle) {
        CancelDrag(true);
        return 0;
      }
      BeginDrag(this, kVptZoomDrag, GetAppCursor(103));
      press = zoomAnchor = p;
      moved = 0;
      return 0;
    case WM_CAPTURECHANGED:
      // lParam names the window gaining the capture; losing it to another window ends the drag
      // without a release here.
      if (reinterpret_cast<HWND>(lParam) != window) CancelDrag(false);
      return 0;
    case WM_RBUTTONUP:
      if (dragState != kVptZoomDrag) return 0;
      EndCapture(this, true);
      if (!moved) {
        // At the release's own point, not the pointer's: the keyboard's
        // menu names the pane's centre wherever the pointer rests.
        POINT screen{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
        ClientToScreen(window, &screen);
        auto menu = reinterpret_cast<HMENU>(SendMessage(window, WMU_BUILDPOPUP, 0, 0));
        if (menu) TrackPopupMenu(menu, TPM_RIGHTBUTTON, screen.x, screen.y, 0, window, nullptr);
      }
      return 0;
    case WM_MBUTTONDOWN:
      if (dragState != kVptIdle) return 0;
      if (!ControlHeld()) {
        BeginDrag(this, kVptPan, AppSizeAllCursor());
        press = p;
        savedCentre[0] = centre[0];
        savedCentre[1] = centre[1];
      } else {
        // Scrubbing skips BeginDrag, so the state is set here, and the release below clears it
        // without EndCapture.
        dragState = kVptScrub;
        TimeScrub::Begin(this, s, window, s->activeObject, wParam & 0xFF, PackPoint(p.x, p.y), nullptr);
      }
      return 0;
    case WM_MBUTTONUP:
      if (dragState == kVptScrub) {
        dragState = kVptIdle;
        TimeScrub::End(this);
      } else if (dragState == kVptPan) {
        EndCapture(this, true);
      }
      return 0;
    default: *handled = false; return 0;
  }
}
