#include "ml/nerova/tileframes.h"

#include <cstring>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/mlslices.h"

namespace ML {

TileFrames::TileFrames(const Ptr<Image>& format, int width, int height, int count) {
  const auto type = static_cast<DataType>(format->getDataType());
  frameBytes = int64_t(Util::getNumChannels(format->getChannelFormat())) * width * height *
               int64_t(Util::dataTypeSizeMap.at(type));
  bytes.assign(size_t(frameBytes) * size_t(count), 0);
  view = make<ImageImp>(Image::Rect{0, 0, width, height},
                        static_cast<Image::ChannelFormat>(format->getChannelFormat()),
                        static_cast<Image::MemoryLayout>(format->getMemoryLayout()), type);
}

void TileFrames::load(int k, const Ptr<Image>& image, const Image::Rect& source,
                      const Image::Rect& fill) {
  view->setData(slot(k));
  if (!Util::rectsMatch(fill, view->getRect())) std::memset(slot(k), 0, size_t(frameBytes));
  Util::copyImageSlice(image, Ptr<Image>(view), source, fill);
}

}  // namespace ML
