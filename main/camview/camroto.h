// The camera view's roto display: the roto matte shown in place of the
// image (the view's roto mode on with the alpha channel chosen) and the
// roto overlay laid over the image (roto mode on, any other channel). The
// mattes and the overlay are made on a floor above; start-up installs them.
// Without them the image is shown as it is.
#pragma once

#include <cstdint>

#include "core/base/win32.h"

class CamView;
class ImgBuffer;
class QilI;

struct CamRotoHooks {
  // The shot's roto matte of the object at the frame, as grey into the
  // 24-bit image's pixels.
  void (*rotoMatte)(QilI* scene, int shot, int object, int frame, ImgBuffer* image) = nullptr;
  // The shot's green-screen matte at the frame combined into the image.
  void (*greenScreenMatte)(QilI* scene, int shot, int frame, ImgBuffer* frameImage,
                           ImgBuffer* image) = nullptr;
  // The overlay of the object over a copy of the pixels at the opacity in
  // 256ths; answers the pixels themselves when it made none.
  uint8_t* (*overlay)(QilI* scene, int object, int frame, int opacity,
                      const BITMAPINFOHEADER& header, uint8_t* pixels) = nullptr;
};
void InstallCamRotoHooks(const CamRotoHooks& hooks);

// The roto matte of the view's shot at the current frame as a new bottom-up
// 24-bit DIB (the caller frees *pixels); false without a matte maker or an
// image size.
bool MakeCamRotoMatteDIB(CamView* view, BITMAPINFOHEADER* header, uint8_t** pixels);
// The overlay over the pixels at round(rotoAlpha x 256): a new array, or
// `pixels` itself when there is none to make.
uint8_t* OverlayCamRoto(CamView* view, const BITMAPINFOHEADER& header, uint8_t* pixels);
