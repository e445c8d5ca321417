/*
 * Checks the small helpers that describe images: rectangle text and comparison, the names of types
 * and layouts, row sizes and tensor shapes. Most expected values are exact strings or numbers, so
 * a change of wording or of dimension order shows up here. Refused arguments go through errorOf,
 * which turns the exception into text to search.
 */
#include "ml/nerova/mlformats.h"

#include <gtest/gtest.h>

#include "ml/nerova/tests/mltest.h"

namespace {

using ML::DataType;
using ML::Image;
using ML::ImageImp;

// Passes no sample memory or row size; the tests here ask just about the rectangle, format, layout
// and type.
ML::Ptr<Image> imageOf(Image::Rect r, Image::ChannelFormat f, Image::MemoryLayout l, DataType t) {
  return ML::make<ImageImp>(r, f, l, t);
}

TEST(MlFormats, RectanglesPrintAndCompareInFrameCoordinates) {
  EXPECT_EQ(ML::Util::getRectString({0, 0, 4, 2}), "(0,0->4,2)");
  EXPECT_EQ(ML::Util::getRectString({-3, 5, 10, -1}), "(-3,5->10,-1)");
  const Image::Rect outer{2, 2, 10, 8};
  EXPECT_TRUE(ML::Util::rectACoversRectB(outer, {4, 4, 10, 8}));  // touching the right and bottom edges
  EXPECT_TRUE(ML::Util::rectACoversRectB(outer, outer));
  // One column too far left is enough to fail, as is one column too far right in the next check.
  EXPECT_FALSE(ML::Util::rectACoversRectB(outer, {1, 4, 5, 5}));
  EXPECT_FALSE(ML::Util::rectACoversRectB(outer, {4, 4, 11, 8}));
  EXPECT_TRUE(ML::Util::rectsMatch(ML::Util::makeOriginRect(4, 3), {0, 0, 4, 3}));
}

TEST(MlFormats, NamesOfTheTablesAndTheirEdges) {
  EXPECT_EQ(ML::Util::typeFormatString(10), "U64");
  // Two numbers share this name, so the name cannot be turned back into one number.
  EXPECT_EQ(ML::Util::typeFormatString(6), "U64");
  EXPECT_EQ(ML::Util::typeFormatString(8), "F16");
  const struct {
    std::function<void()> call;
    const char* why;
  } refusals[] = {
      {[] { ML::Util::typeFormatString(11); }, "Unknown data type"},
      {[] { ML::Util::typeFormatString(-1); }, "Unknown data type"},
      {[] { ML::Util::pixelTypeFormatString(5); }, "Unknown pixel type"},
      {[] { ML::Util::channelFormatString(6); }, "Unknown channel format type"},
      {[] { ML::Util::memoryLayoutFormatString(2); }, "Unknown layout type"},
      {[] { ML::Util::getNumChannels(7); }, "Unexpected channel format!"},
      {[] { ML::getTensorShapeFromImageProperties(4, 4, Image::RGB, 3, 1); }, "Unexpected memory layout"},
  };
  // The table holds values just past either end as well as an unsupported layout; each must throw
  // rather than return a name or shape.
  for (const auto& r : refusals) {
    const std::string why = errorOf(r.call);
    EXPECT_NE(why.find(r.why), std::string::npos) << why;
    // The two suffixes cannot start at the same place, so the positions are equal just when both
    // are absent.
    EXPECT_NE(why.find(".h:"), why.find(".cpp:")) << "no source prefix: " << why;
  }
}

TEST(MlFormats, PackedRowsAndImageFormats) {
  auto hwc = imageOf({0, 0, 100, 2}, Image::RGB, Image::HWC, DataType::F32);
  auto chw = imageOf({0, 0, 100, 2}, Image::RGB, Image::CHW, DataType::F32);
  // Interleaved rows hold all channels: 100 pixels * 3 channels * 4 bytes = 1200. A planar row
  // holds one channel, so 100 * 4 = 400.
  EXPECT_EQ(ML::Util::getPackedRowBytes(hwc), 1200);
  EXPECT_EQ(ML::Util::getPackedRowBytes(chw), 400);
  auto small = imageOf({10, 20, 74, 52}, Image::RGB, Image::HWC, DataType::F32);
  // The size comes from the differences of the corners: 74 - 10 = 64 wide and 52 - 20 = 32 high.
  EXPECT_EQ(ML::Util::getImageFormatString(small), "HWC-F32-RGB-64x32");
  EXPECT_EQ(ML::ImageTensorConverter::imgFormatString(chw), "CHW-F32-RGB");
  EXPECT_FALSE(ML::ImageTensorConverter::imageFormatsMatch(hwc, chw));
  EXPECT_TRUE(ML::ImageTensorConverter::imageSizesMatch(hwc, chw));
  // The second argument becomes the leading batch dimension. Height, width and channels follow for
  // HWC; for CHW the channels come before height and width.
  EXPECT_EQ(ML::ImageTensorConverter::getTensorShapeFromImage(hwc, 2), (std::array<int64_t, 4>{2, 2, 100, 3}));
  EXPECT_EQ(ML::ImageTensorConverter::getTensorShapeFromImage(chw, 1), (std::array<int64_t, 4>{1, 3, 2, 100}));
}

}  // namespace
