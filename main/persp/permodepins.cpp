/*
 * Each button press is a complete action: ButtonDown flips or steps bits in the selected mesh's
 * PinFlags, re-pins, or switches how the view draws pins, and returns 0. UpdatePinToolbarTexts
 * turns the same flags, the pin frame and the pin shot back into button texts. Both sides read
 * missing flags as 3, so the texts agree with what the next press will change.
 */
#include "persp/permodepins.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/base/localefree.h"
#include "persp/perbrush.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/oglmovable.h"
#include "ui/viewrefresh.h"

namespace {

// With neither bit set the mesh itself is pinned. The toggles use bits 8 to 64, so mode and
// toggles share one integer without touching each other.
constexpr int kPinMoveCamera = 0x1000, kPinMoveScene = 0x2000;

// The next pin mode: mesh, then camera or object, then whole scene, then
// the mesh again (also from both bits, which the buttons never write).
int NextPinMode(int f) {
  const int mode = f & (kPinMoveCamera | kPinMoveScene);
  const int next = mode == 0 ? kPinMoveCamera : mode == kPinMoveCamera ? kPinMoveScene : 0;
  // Only the mode bits are replaced: 0x100B steps to 0x200B, and that to 0x000B.
  return (f & ~(kPinMoveCamera | kPinMoveScene)) | next;
}

int IntOr(QilI* s, int def, int table, int row, int field) {
  // The type is checked first, so a field that holds no integer gives def.
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : def;
}

// The pin shot's camera's field of view in radians: its key at the pin
// frame for a zooming lens, else at the shot's start; solved keys first,
// the last key past their end. False when there is none.
bool PinFov(QilI* s, int shot, int frame, double* fov) {
  if (shot < 0) return false;
  int camera = -1;
  // The camera is the first object that uses the shot and is its own host; objects hosted by
  // another are passed over.
  for (int o = 0, n = s->GetSafeCount(A_OBJ); o < n && camera < 0; ++o)
    if (IntOr(s, -1, A_OBJ, o, ObjF::Shot) == shot && IntOr(s, -1, A_OBJ, o, ObjF::Host) == o) camera = o;
  if (camera < 0) return false;
  const int at = IntOr(s, 0, A_OBJ, camera, ObjF::LensMode) == 2 ? frame : IntOr(s, 0, A_SHOT, shot, ShotF::Start);
  for (int field : {ObjF::SolvedFov, ObjF::SeedFov}) {
    const int n = s->GetSafeCount(A_OBJ, camera, field);
    if (n <= 0) continue;
    FOVKey key{};
    // With 10 keys, frame 25 reads key 9 and frame -1 reads key 0. Empty lists were skipped above,
    // which keeps the clamp's upper bound from falling below its lower one.
    s->Get(DT_FOVKEY, &key, sizeof key, A_OBJ, camera, field, std::clamp(at, 0, n - 1));
    *fov = key.fovRad;
    return true;
  }
  return false;
}

}  // namespace

int MeshPinShotRow(QilI* s, int mesh) {
  if (s->GetSafeType(A_MESH, mesh, MeshF::PinShot) != DT_LONG) return -1;
  int64_t id = 0;
  s->Get(DT_LONG, &id, sizeof id, A_MESH, mesh, MeshF::PinShot);
  // An id of 0 means no shot. The field holds an id rather than a row, so the row has to be looked
  // up afresh at each call.
  return id ? FindRowByRuid(s, id, A_SHOT, ShotF::UniqueId) : -1;
}

void UpdatePinToolbarTexts(Perspect* view) {
  if (!ShownToolbarHolds(view, 40556)) return;
  QilI* s = view->scene;
  std::unique_ptr<Thing> item(GetSelectionThing(s));
  const int mesh = item && item->GetKind() == KIND_MESH ? item->GetMesh() : -1;
  const char* fixed[7] = {"FOV changes or not", "Width changes or not", "Depth changes or not",
                          "Height changes or not", "(Pin mesh/cam/obj)", "Jump to frame/Re-pin",
                          "Pins as lines or polys"};
  // The text table may point into these two buffers, so they must stay in scope until the loop at
  // the end has run.
  char fovText[64] = "", jump[64] = "";
  if (mesh >= 0 && mesh < s->GetSafeCount(A_MESH)) {
    const int f = IntOr(s, 3, A_MESH, mesh, MeshF::PinFlags), frame = IntOr(s, -1, A_MESH, mesh, MeshF::PinFrame);
    const int shot = MeshPinShotRow(s, mesh);
    double fov = 0;
    // A set bit 8 lets the field of view change. The key is in radians: 0.7854 shows as "FOV chgs:
    // 45.00".
    if (!(f & 8))
      fixed[0] = "FOV is fixed";
    else if (PinFov(s, shot, frame, &fov))
      CFormat(fovText, sizeof fovText, "FOV chgs: %.2lf", fov * 57.29577951308232), fixed[0] = fovText;
    else
      fixed[0] = "FOV changes";
    fixed[1] = f & 16 ? "Width changes" : "Width is fixed";
    fixed[2] = f & 32 ? "Depth changes" : "Depth is fixed";
    fixed[3] = f & 64 ? "Height changes" : "Height is fixed";
    // The scene bit is tested first, so flags with both mode bits read as the whole scene. Camera
    // and object share one bit; a mesh without a parent pins the camera.
    fixed[4] = f & kPinMoveScene                                               ? "Pin whole scene"
               : !(f & kPinMoveCamera)                                         ? "Pin the mesh"
               : IntOr(s, -1, A_MESH, mesh, MeshF::Parent) < 0 ? "Pin the camera"
                                                                               : "Pin the object";
    // The number shown carries the shot's display offset: pin frame 12 with an offset of 1 reads
    // "Jump to 13/Re-pin". The stored frame is unchanged.
    if (frame >= 0) {
      std::snprintf(jump, sizeof jump, "Jump to %d/Re-pin",
                    frame + s->GetShotFrameUIOffset(shot >= 0 ? shot : s->activeShot));
      fixed[5] = jump;
    }
    fixed[6] = view->showPinsAsLines ? "Pins as lines" : "Pins as polys";
  }
  // These run parallel to the texts above, with height (40571) in fourth place; the two orders
  // must change together.
  const int commands[7] = {40556, 40557, 40558, 40571, 40559, 40560, 40807};
  for (int i = 0; i < 7; ++i) OGLMovableBars::SetButtonText(view->toolbars, commands[i], fixed[i]);
}

int PinParamPMode::ButtonDown(Perspect* view, int, int, int) {
  QilI* s = view->scene;
  // This flag belongs to the view, not the scene, so it needs no selected mesh and no undo step.
  if (command == 40807) {
    view->showPinsAsLines = !view->showPinsAsLines;
    UpdateAllViews(s, 0);
    return 0;
  }
  std::unique_ptr<Thing> item(GetSelectionThing(s));
  const int mesh = item && item->GetKind() == KIND_MESH ? item->GetMesh() : -1;
  if (mesh < 0 || mesh >= s->GetSafeCount(A_MESH)) return 0;
  // On a mesh without flags the first toggle starts from 3, so the field-of-view button writes 3 ^
  // 8 = 11.
  const int f = s->GetSafeType(A_MESH, mesh, MeshF::PinFlags) == DT_INT ? s->GetInt(A_MESH, mesh, MeshF::PinFlags) : 3;
  int next = f;
  const char* name = nullptr;
  switch (command) {
    case 40556: next = f ^ 8, name = "Toggle pin FOV"; break;
    case 40557: next = f ^ 16, name = "Toggle pin scale width"; break;
    case 40558: next = f ^ 32, name = "Toggle pin scale depth"; break;
    case 40571: next = f ^ 64, name = "Toggle pin scale height"; break;
    case 40559: next = NextPinMode(f), name = "Change pin mode"; break;
    case 40560: {
      const int frame = s->GetSafeType(A_MESH, mesh, MeshF::PinFrame) == DT_INT ? s->GetInt(A_MESH, mesh, MeshF::PinFrame) : -1;
      // The jump precedes Begin and so lies outside the "Re-pin" step. Without a pin frame the
      // jump is skipped, but the pins are still run.
      if (frame >= 0) SetCurrentFrame(s, frame);
      s->Begin(QM_BEGIN_TAG);
      const PerspMeshOps& ops = ThePerspMeshOps();
      if (ops.runPins) ops.runPins(s, mesh);
      s->Accept("Re-pin");
      UpdateAllViews(s, 0);
      return 0;
    }
    default: return 0;
  }
  s->Begin(QM_BEGIN_TAG);
  s->SetInt(next, A_MESH, mesh, MeshF::PinFlags);
  s->Accept(name);
  UpdateAllViews(s, 0);
  return 0;
}
