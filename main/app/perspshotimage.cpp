/*
 * Unpacks a shot's frame into bottom-up RGBA for the perspective view. PerspShotRGBA looks the
 * frame up and hands its reference to ShotFrameRGBA, which releases it on both paths. When the
 * lookup finds no frame, the outputs are left untouched.
 */
#include "app/perspshotimage.h"

#include "image/imgbuffer.h"
#include "roto/greenmatte.h"
#include "roto/rotomatte.h"
#include "scene/objaxs.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

bool PerspShotRGBA(QilI* s, int shot, int object, int frame, int flags, std::vector<uint8_t>* rgba, int* W,
                   int* H) {
  ShotImages* images = s->GetShotImages(shot);
  ImgBuffer* frameImage = images ? images->GetFrame(frame, 0) : nullptr;
  return frameImage && ShotFrameRGBA(s, frameImage, shot, object, frame, flags, rgba, W, H);
}

bool ShotFrameRGBA(QilI* s, ImgBuffer* frameImage, int shot, int object, int frame, int flags,
                   std::vector<uint8_t>* rgba, int* W, int* H) {
  ImgBuffer* image = frameImage;
  const ObjRef o{object};
  if (flags & 5) {
    // The key or matte goes into a copy: the cached frame stays as read.
    image = frameImage->Clone();
    // This reference on the clone is the one the closing Release drops; the frame's own is given
    // up here.
    image->AddRef();
    frameImage->Release();
    if (flags & 1) ComputeGreenScreenAlpha(s, &o, frame, image, nullptr, 0);
    if (flags & 4) ComputeRotoAlpha(s, shot, &o, frame, image, 0);
  }
  const int w = image->Wid(), h = image->Hei();
  // Flag 4 alone makes a matte but leaves the output opaque, since only 1 or 2 reads the alpha.
  const uint8_t* alpha = (flags & 3) ? image->GetAlpha() : nullptr;
  rgba->assign(size_t(w) * size_t(h) * 4, 255);
  std::vector<uint8_t> bgr(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    image->GetRow8(0, y, w, bgr.data());
    // Flips the rows: with h = 4, source row 0 lands in output row 3.
    uint8_t* out = &(*rgba)[size_t(h - 1 - y) * size_t(w) * 4];
    for (int x = 0; x < w; ++x) {
      out[4 * x] = bgr[3 * size_t(x) + 2], out[4 * x + 1] = bgr[3 * size_t(x) + 1], out[4 * x + 2] = bgr[3 * size_t(x)];
      if (alpha) out[4 * x + 3] = alpha[size_t(y) * size_t(w) + size_t(x)];
    }
  }
  image->Release();
  *W = w, *H = h;
  return w > 0 && h > 0;
}
