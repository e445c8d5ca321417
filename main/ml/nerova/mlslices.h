// Clearing an image and copying a rectangle of samples between two images
// of one format. Rows are stepped with the images' signed pitches.
#pragma once

#include "ml/mlplugin.h"

namespace ML::Util {

// Zeroes every sample of the image's rectangle; HWC only.
void clearImage(const Ptr<Image>& image);
// Throws what copyImageSlice would refuse, and does nothing else.
void checkImageSliceCopy(const Ptr<Image>& in, const Ptr<Image>& out, const Image::Rect& inSlice,
                         const Image::Rect& outSlice);
// Copies inSlice of `in` to outSlice of `out`, both given in frame
// coordinates. The formats must be equal (no conversion is made), the slices
// of one size and inside their images; otherwise it throws and copies
// nothing.
void copyImageSlice(const Ptr<Image>& in, const Ptr<Image>& out, const Image::Rect& inSlice,
                    const Image::Rect& outSlice);

}  // namespace ML::Util
