// Rectangles, the names and sizes of pixel formats, and the tensor shapes
// of images, as both machine-learning libraries print and compare them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ml/mlplugin.h"

namespace ML::Util {

Image::Rect makeOriginRect(int width, int height);
int getRectWidth(const Image::Rect& r);
int getRectHeight(const Image::Rect& r);
int getImageWidth(const Ptr<Image>& image);
int getImageHeight(const Ptr<Image>& image);
// "(x0,y0->x1,y1)".
std::string getRectString(const Image::Rect& r);
bool rectsMatch(const Image::Rect& a, const Image::Rect& b);
// b inside a, edges included.
bool rectACoversRectB(const Image::Rect& a, const Image::Rect& b);

// Bytes of one tightly packed row: all channels in HWC, one plane's row in
// any other layout.
int64_t getPackedRowBytes(const Ptr<Image>& image);

// The names of the tables; a value outside its table throws.
std::string typeFormatString(int32_t type);
std::string pixelTypeFormatString(int32_t type);  // U8, F16, F32 only
std::string channelFormatString(int32_t format);
std::string memoryLayoutFormatString(int32_t layout);
// layout-type-channels-WxH, as HWC-F32-RGB-64x32.
std::string getImageFormatString(const Ptr<Image>& image);

}  // namespace ML::Util

namespace ML::ImageTensorConverter {

// layout-type-channels, without the size.
std::string imgFormatString(const Ptr<Image>& image);
bool imageFormatsMatch(const Ptr<Image>& a, const Ptr<Image>& b);
bool imageSizesMatch(const Ptr<Image>& a, const Ptr<Image>& b);
// HWC (batch, height, width, channels); CHW (batch, channels, height, width).
std::array<int64_t, 4> getTensorShapeFromImage(const Ptr<Image>& image, int batch);

}  // namespace ML::ImageTensorConverter

namespace ML {
std::array<int64_t, 4> getTensorShapeFromImageProperties(int width, int height, int32_t format, int32_t layout,
                                                         int batch);
}  // namespace ML
