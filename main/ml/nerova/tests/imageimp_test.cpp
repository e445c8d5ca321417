/*
 * Checks the basic value types that images are passed in: which pixel types an image accepts, how
 * its row and channel pitches are stored or worked out, and that it leaves the caller's pixels
 * alone. The pitch tests rely on a pixel pointer being present, because without one the getters
 * throw. The last tests cover how a failed result turns into an exception with its place and text,
 * and the table of element sizes. Refusals are compared by message, so rewording one in the
 * library breaks the test here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "ml/mlplugin.h"
#include "ml/nerova/tests/mltest.h"

namespace {

using ML::DataType;
using ML::Image;
using ML::ImageImp;

TEST(ImageImp, OnlyPixelTypesCanBeMade) {
  // 42 is cast in to show that a value outside the listed types is refused like a known but
  // unsuitable one.
  for (DataType t : {DataType::I32, DataType::U16, DataType::Size64, static_cast<DataType>(42)}) {
    const std::string why = errorOf([&] { ImageImp({0, 0, 4, 4}, Image::RGB, Image::HWC, t); });
    EXPECT_NE(why.find("mlplugin.h:"), std::string::npos) << why;
    EXPECT_NE(why.find("Unsupported image data type"), std::string::npos) << why;
  }
  for (DataType t : {DataType::U8, DataType::F16, DataType::F32})
    EXPECT_NO_THROW(ImageImp({0, 0, 4, 4}, Image::RGB, Image::HWC, t));
}

// A rowBytes of 0 asks for the packed pitch; any other value is expected back unchanged.
struct RowCase {
  Image::ChannelFormat format;
  Image::MemoryLayout layout;
  DataType type;
  int width;
  int32_t rowBytes;
  int32_t expected;
};

TEST(ImageImp, RowBytesAreStoredOrPacked) {
  // Packed interleaved rows hold all channels, 10 x 4 x 4 = 160 bytes, while a planar row holds
  // one, 10 x 4 = 40. The others are 7 x 3 x 1 = 21 and 5 x 1 x 2 = 10.
  const RowCase cases[] = {
      {Image::RGBA, Image::HWC, DataType::F32, 10, 0, 160},
      {Image::RGBA, Image::CHW, DataType::F32, 10, 0, 40},
      {Image::BGR, Image::HWC, DataType::U8, 7, 0, 21},
      {Image::R, Image::HWC, DataType::F16, 5, 0, 10},
      {Image::RGB, Image::HWC, DataType::F32, 10, -4096, -4096},  // bottom-up rows keep their sign
  };
  // Four bytes are enough for all the cases: the pitch comes from the description, and no pixel is
  // read.
  char pixels[4];
  for (const RowCase& c : cases) {
    // The rect starts at x = 3, so a pitch taken from the right edge instead of the width would
    // come out too large.
    ImageImp image({3, 1, 3 + c.width, 9}, c.format, c.layout, c.type, pixels, c.rowBytes, 0);
    EXPECT_EQ(image.getRowBytes(), c.expected) << c.width;
  }
}

TEST(ImageImp, PitchesNeedPixels) {
  ImageImp empty({0, 0, 10, 1}, Image::RGBA, Image::CHW, DataType::F32);
  EXPECT_NE(errorOf([&] { empty.getRowBytes(); })
                .find("getRowBytes should not be called on image that does not have a data pointer"),
            std::string::npos);
  EXPECT_NE(errorOf([&] { empty.getChannelBytes(); })
                .find("getChannelBytes should not be called on image that does not have a data pointer"),
            std::string::npos);
  // A huge rectangle is refused, not wrapped into a small pitch.
  char p[1];
  // 2147483647 pixels of 16 bytes need about 34 billion bytes per row, far beyond the int32_t that
  // holds a pitch.
  ImageImp wide({0, 0, 0x7fffffff, 1}, Image::RGBA, Image::HWC, DataType::F32, p, 0, 0);
  EXPECT_NE(errorOf([&] { wide.getRowBytes(); }).find("out of range"), std::string::npos);
}

TEST(ImageImp, ChannelBytesOnlyForPlanarImagesThatGiveThem) {
  float planes[3 * 4 * 2];
  // A plane is two rows of 4 x 4 bytes, hence 32.
  ImageImp given({0, 0, 4, 2}, Image::RGB, Image::CHW, DataType::F32, planes, 0, 32);
  EXPECT_EQ(given.getChannelBytes(), 32);
  // Back-to-back planes are not worked out.
  ImageImp packed({0, 0, 4, 2}, Image::RGB, Image::CHW, DataType::F32, planes, 0, 0);
  EXPECT_NE(errorOf([&] { packed.getChannelBytes(); }).find("not implemented! get packed channel bytes for CHW image!\n"),
            std::string::npos);
  // The given plane pitch doesn't help here: the layout alone decides the refusal.
  ImageImp interleaved({0, 0, 4, 2}, Image::RGB, Image::HWC, DataType::F32, planes, 0, 32);
  EXPECT_NE(errorOf([&] { interleaved.getChannelBytes(); })
                .find("getChannelBytes should only be called on planar (CHW) image"),
            std::string::npos);
}

TEST(ImageImp, NeverOwnsItsPixels) {
  uint8_t pixels[12] = {1, 2, 3};
  {
    // Made without pixels and given them later. The array is on the stack, so an image that freed
    // its data when the block ends would corrupt the test.
    ML::Ptr<Image> image = ML::make<ImageImp>(Image::Rect{0, 0, 2, 2}, Image::RGB, Image::HWC, DataType::U8);
    image->setData(pixels);
    EXPECT_EQ(image->getData(), pixels);
  }
  EXPECT_EQ(pixels[2], 3);  // still ours after the image went
}

TEST(ResultOrThrow, MessageComesBetweenPrefixAndError) {
  ML::Result<int> failed = ML::failure<int>("the back end refused");
  // An empty prefix also drops the " : " that would otherwise separate it from the error.
  EXPECT_EQ(errorOf([&] { ML::Util::getResultOrThrow(failed, "", "a.cpp", 7); }), "a.cpp:7: the back end refused");
  EXPECT_EQ(errorOf([&] { ML::Util::getResultOrThrow(failed, "loading denoise", "a.cpp", 7); }),
            "a.cpp:7: loading denoise : the back end refused");
  ML::Result<ML::Void> bad = ML::failure<ML::Void>("no tensor");
  EXPECT_EQ(errorOf([&] { ML::Util::throwIfError(bad, "binding", "b.cpp", 9); }), "b.cpp:9: binding : no tensor");
  // The second argument marks the failure as a cancellation, which gets an exception type of its
  // own so that callers can tell it from an error.
  EXPECT_THROW(ML::Util::getResultOrThrow(ML::failure<int>("", 1), "ignored", "a.cpp", 1), ML::CancellationException);
  EXPECT_EQ(ML::Util::getResultOrThrow(ML::Result<int>{0, nullptr, 5}, "", "a.cpp", 1), 5);
}

TEST(DataTypeSizes, ShapeEntriesAreEightBytesAndUnknownTypesHaveNone) {
  EXPECT_EQ(ML::Util::dataTypeSizeMap.size(), 11u);
  EXPECT_EQ(ML::Util::dataTypeSizeMap.at(DataType::Size64), 8u);
  EXPECT_EQ(ML::Util::dataTypeSizeMap.at(DataType::F16), 2u);
  // at() throws for a type that has no entry, so an unknown type can't pass as one of size 0.
  EXPECT_THROW(ML::Util::dataTypeSizeMap.at(static_cast<DataType>(11)), std::out_of_range);
}

}  // namespace
