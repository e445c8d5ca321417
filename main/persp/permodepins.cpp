#include "persp/permodepins.h"

#include <memory>

#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "scene/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kPinMoveCamera = 0x1000, kPinMoveScene = 0x2000;

// The next pin mode: mesh, then camera or object, then whole scene, then
// the mesh again (also from both bits, which the buttons never write).
int NextPinMode(int f) {
  const int mode = f & (kPinMoveCamera | kPinMoveScene);
  const int next = mode == 0 ? kPinMoveCamera : mode == kPinMoveCamera ? kPinMoveScene : 0;
  return (f & ~(kPinMoveCamera | kPinMoveScene)) | next;
}

}  // namespace

int PinParamPMode::ButtonDown(Perspect* view, int, int, int) {
  QilI* s = view->scene;
  if (command == 40807) {
    view->showPinsAsLines = !view->showPinsAsLines;
    UpdateAllViews(s, 0);
    return 0;
  }
  std::unique_ptr<Thing> item(GetSelectionThing(s));
  const int mesh = item && item->GetKind() == KIND_MESH ? item->GetMesh() : -1;
  if (mesh < 0 || mesh >= s->GetSafeCount(A_MESH)) return 0;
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
