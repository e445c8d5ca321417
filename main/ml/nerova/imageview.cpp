// Views on a part of an interleaved image, so that one tile or region of a
// frame converts without a copy.
#include <stdexcept>

#include "ml/mlplugin.h"

namespace ML {

Ptr<Image> ImageImp::makeNewImageView(const Ptr<Image>& image, const Rect& rect) {
  const Rect r = image->getRect();
  if (rect.x0 == r.x0 && rect.y0 == r.y0 && rect.x1 == r.x1 && rect.y1 == r.y1) return image;
  // An inverted rect is no part of the image either.
  if (rect.x0 < r.x0 || rect.x1 > r.x1 || rect.y0 < r.y0 || rect.y1 > r.y1 || rect.x1 < rect.x0 ||
      rect.y1 < rect.y0)
    throw std::runtime_error(
        "new rectangle for image view must be smaller than original rectangle!");
  if (image->getMemoryLayout() == CHW)
    throw std::runtime_error("TODO: implement makeNewImageView for CHW image!");
  const auto type = static_cast<DataType>(image->getDataType());
  const int64_t sample = static_cast<int64_t>(Util::dataTypeSizeMap.at(type));
  const int64_t channels = Util::getNumChannels(image->getChannelFormat());
  const auto format = static_cast<ChannelFormat>(image->getChannelFormat());
  // A placeholder without pixels (a prepare call's input) gets one too.
  if (!image->getData()) return Ptr<Image>(make<ImageImp>(rect, format, HWC, type));
  const int32_t rowBytes = image->getRowBytes();
  // In 64 bits: rows may run bottom-up (negative row bytes), and a frame's
  // offset may pass 2 GiB.
  const int64_t offset =
      (int64_t(rect.y0) - r.y0) * rowBytes + channels * (int64_t(rect.x0) - r.x0) * sample;
  auto* start = static_cast<uint8_t*>(image->getData()) + offset;
  return Ptr<Image>(make<ImageImp>(rect, format, HWC, type, start, rowBytes, 0));
}

}  // namespace ML
