// The blip-filter and edge displays, from the blip search's grey frame.
#include "tracker/blipdisplay.h"

#include "image/edgy.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/blipcorner.h"
#include "tracker/blipfilt.h"

bool MakeBlipFilterDIB(QilI* scene, int shot, int frame, int sx, int sy, BITMAPINFOHEADER* header,
                       uint8_t** pixels) {
  // With no image passed in, the source is a fresh one that this function has to free.
  BlipImage* grey = GetBlipSourceImage(scene, shot, frame, nullptr);
  if (!grey) return false;
  const int depth = scene->GetShotStoreFormat(shot) != 0 ? 1 : 0;
  BlipImage* filtered = FilterForBlips(grey, sx, sy, depth, nullptr);
  // Freed before the result is tested, so that both ways out release it.
  FreeBlipImage(grey);
  if (!filtered) return false;
  *pixels = BlipImageToDib(filtered, header);
  FreeBlipImage(filtered);
  return *pixels != nullptr;
}

bool MakeEdgeDIB(QilI* scene, int shot, int frame, BITMAPINFOHEADER* header, uint8_t** pixels, int kind) {
  BlipImage* grey = GetBlipSourceImage(scene, shot, frame, nullptr);
  if (!grey) return false;
  double aspect = scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  if (!(aspect > 0)) aspect = 1;
  EdgeDetector detector(ShotEdgeSettings(scene, shot), grey->w, grey->h, grey->h * aspect / grey->w,
                        scene->GetShotStoreFormat(shot));
  detector.ComputeGradients(grey->px, grey->rowLen);
  // The samples go before any detection or drawing, so whatever the detector needs from them must
  // be taken in ComputeGradients.
  FreeBlipImage(grey);
  // The chains exist only after Detect. Any kind other than 6, not just 5, draws the gradient,
  // which needs no detection.
  if (kind == 6) {
    detector.Detect();
    return detector.DrawEdgeChains(header, pixels) != 0;
  }
  return detector.DrawGradient(header, pixels) != 0;
}
