// The camera view's roto matte display and roto overlay, through the hooks
// start-up installs.
#include "camview/camroto.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "camview/camview.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {
// Starts with null pointers, so each use tests its hook first.
CamRotoHooks Hooks;
}  // namespace

void InstallCamRotoHooks(const CamRotoHooks& hooks) { Hooks = hooks; }

// Renders into a temporary image and copies its pixels out, so the result does not depend on that
// image's lifetime. *header and the result are set only when the copy succeeds.
bool MakeCamRotoMatteDIB(CamView* view, BITMAPINFOHEADER* header, uint8_t** pixels) {
  QilI* scene = view->scene;
  ShotImages* images = scene->GetShotImages(view->shotRow);
  if (!Hooks.rotoMatte || !images) return false;
  int w = 0, h = 0;
  images->GetSize(&w, &h);
  if (w <= 0 || h <= 0) return false;
  ImgBuffer* image = NewGeneric24(w, h, nullptr, 1);
  if (!image) return false;
  // Paired with the Release at the end; a new early return after this point would have to release
  // the image too.
  image->AddRef();
  const int frame = scene->currentFrame;
  Hooks.rotoMatte(scene, view->shotRow, view->objRow, frame, image);
  // Runs after the roto matte because it combines with what is already in the image.
  if (Hooks.greenScreenMatte && scene->GetInt(A_SHOT, view->shotRow, ShotF::BgEnable)) {
    if (ImgBuffer* source = images->GetFrame(frame, 0)) {
      Hooks.greenScreenMatte(scene, view->shotRow, frame, source, image);
      source->Release();
    }
  }
  bool made = false;
  if (const uint8_t* dib = image->GetPixels()) {
    // DIB rows are padded to 4 bytes: a width of 5 takes 15 bytes and is stored as 16. The size_t
    // casts keep the product out of int range limits.
    const size_t bytes = ((static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3)) * h;
    // Allocated with malloc, so the caller must release it with free, not delete.
    if ((*pixels = static_cast<uint8_t*>(malloc(bytes)))) {
      std::memcpy(*pixels, dib, bytes);
      *header = BITMAPINFOHEADER{};
      header->biSize = 40;
      header->biWidth = w;
      header->biHeight = h;
      header->biPlanes = 1;
      header->biBitCount = 24;
      made = true;
    }
  }
  image->Release();
  return made;
}

uint8_t* OverlayCamRoto(CamView* view, const BITMAPINFOHEADER& header, uint8_t* pixels) {
  if (!Hooks.overlay) return pixels;
  // Converts the fraction to 256ths: 0.5 becomes 128 and 1.0 becomes 256, not 255.
  const int opacity = static_cast<int>(std::lround(view->rotoAlpha * 256));
  return Hooks.overlay(view->scene, view->objRow, view->scene->currentFrame, opacity, header, pixels);
}
