// The feature panel's display types in the camera view: Small and Big (the
// frame filtered at the shot's small or big blip size) and Edges and
// Corners (the edge detector's pictures). The pictures are made on a floor
// above; start-up installs them. Without them the plain frame is shown.
#pragma once

#include <cstdint>

#include "core/base/win32.h"

class CamView;
class QilI;

struct CamDisplayHooks {
  bool (*blipFilter)(QilI* scene, int shot, int frame, int sx, int sy, BITMAPINFOHEADER* header,
                     uint8_t** pixels) = nullptr;
  bool (*edges)(QilI* scene, int shot, int frame, BITMAPINFOHEADER* header, uint8_t** pixels,
                int kind) = nullptr;
  // The screen key's display of the frame: the checkerboard over the
  // screen, or with `mask` the black-and-white mask.
  bool (*key)(QilI* scene, int shot, int frame, int mask, BITMAPINFOHEADER* header, uint8_t** pixels) = nullptr;
  // What the keying dialog asks the views to show: 0 nothing, 1 the
  // checkerboard, 2 the mask.
  int (*keyShown)(QilI* scene) = nullptr;
};
void InstallCamDisplayHooks(const CamDisplayHooks& hooks);

// The filter sizes of display type 1 (Small) or 2 (Big): the blip size made
// odd across, divided by the pixel aspect and made odd down, each at least 3.
void BlipDisplaySizes(QilI* scene, int shot, int kind, int* sx, int* sy);
// The picture of display type 1, 2, 5 or 6 for the view's shot at the
// current frame as a new 24-bit DIB (the caller frees *pixels); false for
// other types or without its maker.
bool MakeCamDisplayDIB(CamView* view, int kind, BITMAPINFOHEADER* header, uint8_t** pixels);
// The key's display for a view whose shot has keying on: the mask while the
// keying dialog asks for it, whatever else the view shows; unless the view
// shows alpha, the checkerboard for type 4 (B/G Screen), or for the normal
// type 0 while the dialog shows it. False otherwise.
bool MakeCamKeyDIB(CamView* view, int kind, bool alphaShown, BITMAPINFOHEADER* header, uint8_t** pixels);
