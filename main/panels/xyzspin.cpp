// The 3-D object panel's five spinners. Each value of a drag replaces the
// one before: the hold of the previous value is cancelled and a new one
// opened, so a drag is one undo step applied to the scene as it was when
// the drag began.
#include <algorithm>
#include <cmath>

#include "core/transform.h"
#include "geoh/geohrig.h"
#include "geoh/jeotrack.h"
#include "mesh/data/gmcache.h"
#include "mesh/meshprim.h"
#include "panels/spinner.h"
#include "panels/xyzpanel.h"
#include "panels/xyzpanel_pvt.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "ui/viewrefresh.h"

namespace {

using namespace xyzpanel;

constexpr int kVkShift = 16, kVkControl = 17, kVkAlt = 18;
constexpr int kAllChannels = 0x3f00;
constexpr int kRangeToEnd = 4, kRangeShot = 8;

// The high bit alone says whether the key is down now, so the modifiers are sampled at each
// notification and may change in the middle of a drag.
bool KeyDown(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

Spinner* SpinnerAt(HWND hwnd, int id) { return SpinnerOf(GetDlgItem(hwnd, id)); }
// A missing control reads as 0.
double ValueOf(HWND hwnd, int id) {
  const Spinner* sp = SpinnerAt(hwnd, id);
  return sp ? sp->value : 0;
}

// Leaves a hold open that XyzSpinnerNotify accepts or cancels at the end of the drag. Callers must
// read the scene after this call: before it they would see the previous value's edit and build on
// top of it.
void Reopen(QilI* s) {
  if (s->holding) s->Cancel();
  s->Begin(QM_BEGIN_TAG);
}

// The pose of the active object's camera at the frame.
Transform CameraPose(QilI* s, int frame) {
  // Identity stands in for the zeros of the initialiser, since a zero matrix could not be inverted
  // in ScaleFromCamera.
  OldTransformKey pose{};
  pose.xform = IdentityTransform();
  s->GetObjPose(s->GetObjCamera(s->activeObject), frame, &pose, kPathSolvedElseSeed);
  return pose.xform;
}

// `world`'s translation scaled by d seen from the camera: the object keeps
// its size on screen while the scale changes by d.
void ScaleFromCamera(const Transform& camera, double d, Transform* world) {
  // Goes into camera space (world times the inverse camera), scales the translation in elements 9
  // to 11, and comes back. An object 10 units from the camera with d = 2 ends 20 units away in the
  // same direction; its rotation part is not scaled here.
  Transform inv, rel;
  XformInvert(&inv, &camera);
  XformMul(&rel, world, &inv);
  for (int i = 9; i < 12; ++i) rel.m[i] *= d;
  XformMul(world, &rel, &camera);
}

// The scale is read after Reopen, so d is a factor on the scale at the start of the drag: from
// 1.5, values 2 and then 3 give 3 and then 4.5, not 9. The axis spinners are refreshed at the end
// even when there is no mesh to scale.
void ScaleMesh(QilI* s, HWND hwnd, Thing* item, double d, int t) {
  Reopen(s);
  const int m = item->GetMesh();
  if (m >= 0) {
    double scale[3];
    item->GetScale(scale);
    for (double& v : scale) v *= d;
    item->SetScale(scale);
    if (KeyDown(kVkAlt)) {
      Transform world;
      item->GetWorldTransform(t, world);
      ScaleFromCamera(CameraPose(s, t), d, &world);
      item->SetWorldTransform(t, world);
    }
  }
  FlushMeshGLCaches(s);
  double shown[3] = {1, 1, 1};
  item->GetValue(VAL_SCALE, t, shown);
  const int ids[3] = {kXyzSpinX, kXyzSpinY, kXyzSpinZ};
  for (int i = 0; i < 3; ++i)
    if (Spinner* sp = SpinnerAt(hwnd, ids[i])) SpinnerSetValue(sp, shown[i]);
}

void ScaleWhole(QilI* s, Thing* item, int row, double d, int t) {
  Reopen(s);
  if (!IsGeoH(s, row)) {
    Transform pose;
    item->GetWorldTransform(t, pose);
    // The translation is what a scaling by d about the world origin needs to leave the object in
    // place: at coordinate 10 with d = 2, 2 * 10 + (1 - 2) * 10 = 10.
    const Transform move =
        TranslationTransform((1 - d) * pose.m[9], (1 - d) * pose.m[10], (1 - d) * pose.m[11]);
    item->MoveWorld(t, move, d);
    return;
  }
  const ObjRef o{row};
  int64_t parent = 0;
  s->Get(DT_LONG, &parent, sizeof parent, A_OBJ, row, ObjF::GeoHParent);
  ScaleGeoHObject(s, o, d);
  // Only an object without a parent is moved away from the camera; for a child Alt changes
  // nothing.
  if (KeyDown(kVkAlt) && parent == 0) {
    Transform pivot;
    s->GetGeoHPivot(o, &pivot);
    ScaleFromCamera(CameraPose(s, t), d, &pivot);
    s->SetGeoHPivot(o, pivot);
  }
  // Comes last so that it works on the scaled object and the moved pivot.
  TrackGeoHFrame(s, row, t, kGeoHSceneDirection, 1);
}

// Along the line from the camera through the selection, to distance d.
void MoveToDistance(QilI* s, Thing* item, double d, int t) {
  // d is an absolute distance, not a factor: with the camera at the origin and the object at (3,
  // 0, 4), n is 5 and d = 10 puts it at (6, 0, 8). Orientation is kept. An object exactly at the
  // camera has no direction, so the n > 0 test avoids a division by zero and leaves it there.
  Reopen(s);
  const Transform camera = CameraPose(s, t);
  Transform world;
  item->GetWorldTransform(t, world);
  double u[3] = {world.m[9] - camera.m[9], world.m[10] - camera.m[10], world.m[11] - camera.m[11]};
  const double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (int i = 0; i < 3; ++i) world.m[9 + i] = camera.m[9 + i] + (n > 0 ? d * u[i] / n : 0);
  item->SetWorldTransform(t, world);
}

// The value is stored on the mesh row, not on the object. Other kinds of selection are left
// unchanged, though the hold is still reopened.
void SetOpacity(QilI* s, Thing* item, double value) {
  Reopen(s);
  if (item->GetKind() == KIND_MESH && item->GetMesh() >= 0) s->SetDouble(value, A_MESH, item->GetMesh(), MeshF::Opacity);
}

// A negative primitive type means there is no shape to regenerate, so such a mesh keeps its
// geometry.
void RebuildPrimitive(QilI* s, Thing* item) {
  const int m = item->GetKind() == KIND_MESH ? item->GetMesh() : -1;
  if (m < 0) return;
  const int kind = s->GetInt(A_MESH, m, MeshF::PrimType);
  if (kind >= 0) GenerateMeshPrimitive(s, m, kind, 0);
}

// Works in two passes. The value is first set as a trial to learn the world transform it gives;
// the second Reopen throws the trial away, and the difference is then applied through MoveWorld.
// Without that second Reopen the trial edit would stay in the scene under the move. For an
// unrotated object going from x = 1 to x = 4, delta is a translation by 3.
void WholeValues(QilI* s, Thing* item, int mode, const double v[3], int t) {
  Reopen(s);
  Transform p0, p1, inv, delta;
  item->GetWorldTransform(t, p0);
  item->SetValue(mode, t, v);
  item->GetWorldTransform(t, p1);
  Reopen(s);
  XformInvert(&inv, &p0);
  XformMul(&delta, &inv, &p1);
  item->MoveWorld(t, delta, 1);
}

// Move or Rotate on the path entry: the dragged channel becomes a key.
void KeyChannel(QilI* s, int id, int row, int mode, double value, int t) {
  Reopen(s);
  HexKey k;
  ReadViewEntry(s, row, t, &k);
  // Relies on the X, Y and Z spinner ids being consecutive.
  const int axis = id - kXyzSpinX;
  if (mode == VAL_POSITION) {
    // The spinners show positions in display axes, so the stored position is converted, one shown
    // axis is replaced, and all three are converted back. Writing the value straight into k.x, k.y
    // or k.z could hit the wrong stored axis.
    double shown[3];
    const double stored[3] = {k.x, k.y, k.z};
    ShowAxes(s, stored, shown);
    shown[axis] = value;
    double back[3];
    StoreAxes(s, shown, back);
    k.x = back[0], k.y = back[1], k.z = back[2];
  } else {
    (axis == 0 ? k.pan : axis == 1 ? k.tilt : k.roll) = value;
  }
  k.state = 2;
  // Clears the dragged channel's bit alone; the other channels' bits are written back as they were
  // read.
  k.keyTypes &= ~ChannelBit(s, mode, id);
  WriteViewEntry(s, row, t, k);
}

// Chooses how an axis value lands: directly on the item, on the whole path, or as a key at this
// frame. The first two use all three values of v, the key only the dragged spinner's. A mode that
// fits none of them changes nothing.
void ApplyValues(QilI* s, HWND hwnd, Thing* item, int id, int row, const double v[3], int t) {
  const int mode = s->ui.toolType;
  if (row < 0 || ((mode == VAL_SCALE || mode == VAL_DIVS) && !s->wholePath)) {
    Reopen(s);
    item->SetValue(mode, t, v);
    if (mode == VAL_DIVS) RebuildPrimitive(s, item);
    if (mode == VAL_SCALE || mode == VAL_DIVS) FlushMeshGLCaches(s);
  } else if (s->wholePath) {
    WholeValues(s, item, mode, v, t);
  } else if (mode == VAL_POSITION || mode == VAL_ROTATION) {
    KeyChannel(s, id, row, mode, ValueOf(hwnd, id), t);
  }
}

void Changed(QilI* s, HWND hwnd, int id) {
  const int ids[3] = {kXyzSpinX, kXyzSpinY, kXyzSpinZ};
  double v[3];
  for (int i = 0; i < 3; ++i) v[i] = ValueOf(hwnd, ids[i]);
  if (s->ui.toolType == VAL_DIVS) {
    // Segment counts past the primitives' limits would ask for meshes no
    // memory holds: both ends are clamped, and the spinner shows it.
    for (int i = 0; i < 3; ++i) {
      // The finite test must precede the clamp, because a NaN passes through std::clamp unchanged.
      // A NaN also compares unequal to c, so the spinner is rewritten in that case too.
      const double c = std::isfinite(v[i]) ? std::clamp(v[i], kXyzMinSegments, kXyzMaxSegments) : kXyzMinSegments;
      if (c != v[i])
        if (Spinner* sp = SpinnerAt(hwnd, ids[i])) {
          sp->maximum = sp->softMaximum = std::min(sp->maximum, kXyzMaxSegments);
          SpinnerSetValue(sp, c);
        }
      v[i] = c;
    }
  }
  // The item is owned here and deleted at the end; the handlers only borrow it, so a new branch
  // must not return early.
  Thing* item = GetSelectionThing(s);
  if (!item) return;
  const int row = ObjectOf(item), t = s->currentFrame, mode = s->ui.toolType;
  const double d = ValueOf(hwnd, kXyzDistance);
  if (id == kXyzDistance && mode == VAL_SCALE) {
    // Without an object row, or for a single non-GeoH object outside whole-path mode, the mesh
    // itself is scaled; otherwise ScaleWhole takes the object.
    if (row < 0 || (!s->wholePath && !IsGeoH(s, row))) ScaleMesh(s, hwnd, item, d, t);
    else ScaleWhole(s, item, row, d, t);
  } else if (id == kXyzDistance && mode == VAL_POSITION) {
    MoveToDistance(s, item, d, t);
  } else if (id == kXyzOpacity) {
    SetOpacity(s, item, ValueOf(hwnd, kXyzOpacity));
  } else if (id >= kXyzSpinX && id <= kXyzSpinZ) {
    ApplyValues(s, hwnd, item, id, row, v, t);
  }
  delete item;
}

const char* LabelOf(QilI* s, int id) {
  switch (id) {
    case kXyzSpinX: return "X/Pan Spinner";
    case kXyzSpinY: return "Y/Tilt Spinner";
    case kXyzSpinZ: return "Z/Roll Spinner";
    case kXyzDistance: return s->ui.toolType == VAL_POSITION ? "Move towards/away from camera" : "Uniform scale";
    case kXyzOpacity: return "Opacity Spinner";
    default: return "?";
  }
}

void DeleteKeys(QilI* s) {
  Thing* item = GetSelectionThing(s);
  const int row = ObjectOf(item);
  delete item;
  if (row < 0) return;
  const bool control = KeyDown(kVkControl), shift = KeyDown(kVkShift);
  // Works on the seed path when there is no solved path or when the seed path is the one shown.
  const bool seed = s->GetSafeCount(A_OBJ, row, ObjF::SolvedPath) == 0 || s->showSeedPath;
  // Shift alone extends the deletion to the end and Control alone to the shot; neither or both
  // give range 0.
  const int range = control == shift ? 0 : shift ? kRangeToEnd : kRangeShot;
  const ObjRef o{row};
  s->Begin(QM_BEGIN_TAG);
  s->SetObjPathKeyBits(o, s->currentFrame, kAllChannels, range, seed ? 1 : 0);
  s->InterpolateObjPath(o, seed ? 1 : 0, 0);
  s->Accept("Deleted path key(s)");
}

}  // namespace

// The flags are tested independently and in this order, so one message may begin, change and end a
// drag.
void XyzSpinnerNotify(QilI* s, HWND hwnd, WPARAM wParam) {
  if (!s || !hwnd) return;
  const int id = LOWORD(wParam);
  if (wParam & SPN_DRAGBEGIN) {
    s->xyzDragSpinner = id;
    s->Begin(QM_BEGIN_TAG);
  }
  if (wParam & SPN_CHANGED) Changed(s, hwnd, id);
  if (wParam & SPN_DRAGEND) {
    if (s->holding) s->Accept(LabelOf(s, id));
    // The uniform scale is a factor relative to the start of a drag, so it returns to 1; otherwise
    // the next drag would begin with the old factor.
    if (id == kXyzDistance && s->ui.toolType == VAL_SCALE)
      if (Spinner* sp = SpinnerAt(hwnd, id)) SpinnerSetValue(sp, 1);
    s->xyzDragSpinner = 0;
  }
  if (wParam & SPN_DRAGCANCEL) {
    if (s->holding) s->Cancel();
    s->xyzDragSpinner = 0;
  }
  if (wParam & SPN_DELETEKEYS) DeleteKeys(s);
  UpdateAllViews(s, 0);
}
