// The feature panel's display types in the camera view: Small and Big (the
// frame filtered at the shot's small or big blip size) and Edges and
// Corners (the edge detector's pictures). The pictures are made on a floor
// above; start-up installs them. Without them the plain frame is shown.
#pragma once

#include <cstdint>

#include "platform/win32.h"

class CamView;
class QilI;

struct CamDisplayHooks {
  bool (*blipFilter)(QilI* scene, int shot, int frame, int sx, int sy, BITMAPINFOHEADER* header,
                     uint8_t** pixels) = nullptr;
  bool (*edges)(QilI* scene, int shot, int frame, BITMAPINFOHEADER* header, uint8_t** pixels,
                int kind) = nullptr;
};
void InstallCamDisplayHooks(const CamDisplayHooks& hooks);

// The filter sizes of display type 1 (Small) or 2 (Big): the blip size made
// odd across, divided by the pixel aspect and made odd down, each at least 3.
void BlipDisplaySizes(QilI* scene, int shot, int kind, int* sx, int* sy);
// The picture of display type 1, 2, 5 or 6 for the view's shot at the
// current frame as a new 24-bit DIB (the caller frees *pixels); false for
// other types or without its maker.
bool MakeCamDisplayDIB(CamView* view, int kind, BITMAPINFOHEADER* header, uint8_t** pixels);
