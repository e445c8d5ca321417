// Stand-in: see preprocess_standin.h.
#include "prep/preprocess_standin.h"

#include "image/factory.h"

ImgBuffer* PreprocessFrame(PrepSpecHolder*, int, ImgBuffer* img, int keepInput) {
  // A null img comes back as null, before any duplicate is tried.
  if (!img || !keepInput) return img;
  return DuplicateImgBuffer(img);
}
