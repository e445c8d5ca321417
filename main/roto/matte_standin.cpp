/*
 * Fills mattes with zeros, row by row, either as black in an image's colour or as a newly
 * allocated alpha plane.
 */
#include "roto/matte_standin.h"

#include <vector>

#include "image/imgbuffer.h"

namespace {

void ClearColour(ImgBuffer* image) {
  image->OwnPixels();
  std::vector<uint8_t> row(3 * static_cast<size_t>(image->Wid()), 0);
  for (int y = 0; y < image->Hei(); ++y) image->PutRow8(0, y, image->Wid(), row.data());
}

void ClearAlpha(ImgBuffer* image) {
  image->AllocAlpha(kAlphaPlane);
  std::vector<uint8_t> row(static_cast<size_t>(image->Wid()), 0);
  for (int y = 0; y < image->Hei(); ++y) image->PutAlphaRow(0, y, image->Wid(), row.data());
}

}  // namespace

void ComputeRotoAlpha(QilI*, int, int, ImgBuffer* image, int intoColour) {
  if (!image) return;
  if (intoColour)
    ClearColour(image);
  else
    ClearAlpha(image);
}

void ComputeGreenScreenAlpha(QilI*, int, int, ImgBuffer* source, ImgBuffer* target, int combine) {
  // A target takes precedence over the source, which is then left alone.
  if (target) {
    if (!combine) ClearColour(target);
    return;
  }
  // Only a combined call on an image that already has an alpha plane keeps that plane.
  if (source && !(combine && source->GetAlphaFormat() == kAlphaPlane)) ClearAlpha(source);
}

