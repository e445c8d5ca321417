// The camera view's blip-filter and edge displays, through the hooks
// start-up installs.
#include "camview/camdisplays.h"

#include <cmath>

#include "camview/camview.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {
// Decides which special picture, if there is one, a view shows instead of its plain frame, and
// leaves the making of it to installed function pointers. The one hook set here is shared by all
// views; each install replaces it whole, and a null entry makes its display return false.
// MakeCamDisplayDIB serves the filter and edge types, with BlipDisplaySizes working out the filter
// size, while MakeCamKeyDIB serves the keying pictures.
CamDisplayHooks Hooks;

// A blip size of the shot's detector settings; 0 when not set.
int DetectorSize(QilI* scene, int shot, int element) {
  // The checks run from the outside in, row, then node, then element type, so that GetInt reads
  // only an existing integer.
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT) ||
      scene->GetSafeType(A_SHOT, shot, ShotF::Detector) != DT_NOD ||
      scene->GetSafeType(A_SHOT, shot, ShotF::Detector, element) != DT_INT)
    return 0;
  return scene->GetInt(A_SHOT, shot, ShotF::Detector, element);
}
}  // namespace

void InstallCamDisplayHooks(const CamDisplayHooks& hooks) { Hooks = hooks; }

void BlipDisplaySizes(QilI* scene, int shot, int kind, int* sx, int* sy) {
  const int element = kind == 1 ? DetF::SmallBlipSize : DetF::BigBlipSize;
  // Setting the low bit makes the size odd: 8 becomes 9, and an unset 0 becomes 1, which is later
  // raised to 3.
  const int f = DetectorSize(scene, shot, element) | 1;
  double pixelAspect = 1;
  if (ShotImages* images = scene->GetShotImages(shot)) {
    int w = 0, h = 0;
    images->GetSize(&w, &h);
    // Pixel aspect is image aspect times height over width: 1.3333 at 720 x 576 gives about 1.067.
    // A zero width divides by 1 instead, and a result that is not positive leaves square pixels.
    const double a = scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect) * h / (w > 0 ? w : 1);
    if (a > 0) pixelAspect = a;
  }
  *sx = f < 4 ? 3 : f;
  // With f = 9 and a pixel aspect of 2, 4.5 rounds to 5, which is already odd.
  const int down = static_cast<int>(std::lround(f / pixelAspect)) | 1;
  *sy = down < 4 ? 3 : down;
}

bool MakeCamDisplayDIB(CamView* view, int kind, BITMAPINFOHEADER* header, uint8_t** pixels) {
  QilI* scene = view->scene;
  const int frame = scene->currentFrame;
  if ((kind == 1 || kind == 2) && Hooks.blipFilter) {
    int sx = 3, sy = 3;
    BlipDisplaySizes(scene, view->shotRow, kind, &sx, &sy);
    return Hooks.blipFilter(scene, view->shotRow, frame, sx, sy, header, pixels);
  }
  if ((kind == 5 || kind == 6) && Hooks.edges) return Hooks.edges(scene, view->shotRow, frame, header, pixels, kind);
  return false;
}

bool MakeCamKeyDIB(CamView* view, int kind, bool alphaShown, BITMAPINFOHEADER* header, uint8_t** pixels) {
  QilI* scene = view->scene;
  const int shot = view->shotRow;
  if (!Hooks.key || shot < 0 || shot >= scene->GetSafeCount(A_SHOT) ||
      scene->GetSafeType(A_SHOT, shot, ShotF::BgEnable) != DT_INT || !scene->GetInt(A_SHOT, shot, ShotF::BgEnable))
    return false;
  const int shown = Hooks.keyShown ? Hooks.keyShown(scene) : 0;
  const bool mask = shown == 2;
  // The mask skips these tests. Without a keyShown hook shown is 0, so only type 4 gets through.
  if (!mask && (alphaShown || (kind != 4 && !(kind == 0 && shown == 1)))) return false;
  return Hooks.key(scene, shot, scene->currentFrame, mask ? 1 : 0, header, pixels);
}
