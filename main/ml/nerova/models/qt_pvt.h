// What the mask-propagation files share: the source name and line of every
// error text they raise (the texts are matched by the host and the tests,
// so the names stay fixed), tensor images and the element size of a
// configuration.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "ml/mlplugin.h"

namespace ML::QT {

inline constexpr const char* kSource = "src/Plugin/Models/QT";

[[noreturn]] inline void fail(int line, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(kSource, line) + why);
}

// An image without pixels at the origin that describes a planar tensor of
// one image.
inline Ptr<Image> planarImage(int width, int height, Image::ChannelFormat format,
                              int32_t dataType) {
  return Ptr<Image>(
      make<ImageImp>(Image::Rect{0, 0, width, height}, format, Image::CHW, DataType(dataType)));
}

// Bytes per element of a configuration's data type; a type outside the
// size table throws std::out_of_range.
inline size_t elementSize(int32_t dataType) {
  return Util::dataTypeSizeMap.at(static_cast<DataType>(dataType));
}

}  // namespace ML::QT
