#include "image/imgfactory_standin.h"

#include "image/imgbuffer.h"

// A clone is the one way to get the same class without the factory; the
// copied pixels are overwritten by the caller.
ImgBuffer* NewImgBufferLike(ImgBuffer* like) {
  ImgBuffer* out = like->Clone();
  if (!out) return nullptr;
  out->AllocAlpha(kAlphaNone);
  return out;
}
