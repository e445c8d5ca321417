// The software camera view's mesh drawing stand-in: see the header.
#include "camview/camviewmeshes_standin.h"

#include "camview/camview.h"
#include "camview/solidmeshview.h"
#include "scene/qili.h"

namespace {
constexpr unsigned kSolidMeshes = 1u << 4;
}  // namespace

void DrawCamViewMeshes(QilI* scene, int frame, HDC dc, CamView* view, void*) {
  if (scene && view && (scene->viewFlags & kSolidMeshes)) DrawSolidMeshesSoft(view, dc, frame);
}
