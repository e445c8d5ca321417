// The converters on the real back end with the generated conversion models:
// what each set-up loads, the staging of rows that are not packed top-down,
// round trips, the resize and gamma models.
#include "ml/nerova/imagetensorconverter.h"

#include <Imath/half.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "ml/nerova/imagetensorgamma.h"
#include "ml/nerova/imagetensorresizer.h"
#include "ml/nerova/mlformats.h"
#include "ml/nerova/tests/denoisefixture.h"
#include "ml/nerova/tests/mltest.h"
#include "testing/testutil.h"

namespace {

using ML::DataType;
using ML::Image;
using ML::Ptr;
using ML::Testing::rampFrame;
using ML::Testing::TestImage;
namespace Cvt = ML::ImageTensorConverter;

// Describes a format without pixels. The converters take such images in setUp() for the tensor
// side, where size, channel order, layout and type are all that matters.
Ptr<Image> format(int w, int h, Image::ChannelFormat f, Image::MemoryLayout l, DataType t) {
  return Ptr<Image>(ML::make<ML::ImageImp>(Image::Rect{0, 0, w, h}, f, l, t));
}

// For F32 tensors only, since get() copies raw samples into floats. It is not told the size of the
// buffer, so count must cover the whole tensor or the copy runs past the vector.
std::vector<float> floatsOf(ML::BackendTensor& tensor, size_t count) {
  std::vector<float> v(count);
  tensor.get(v.data());
  return v;
}

class ConverterTest : public testing::Test {
protected:
  std::shared_ptr<ML::ModelContext> context = ML::Testing::realModelContext();
};

TEST_F(ConverterTest, WhatEachSetUpLoads) {
  Cvt::TensorToTensor same(context);
  const auto chw = format(8, 6, Image::RGB, Image::CHW, DataType::F32);
  // Same size and same format leave nothing to convert, and the set-up refuses that instead of
  // making a copy.
  EXPECT_NE(
      errorOf([&] { same.setUp(chw, format(8, 6, Image::RGB, Image::CHW, DataType::F32), 1); })
          .find("Error in Image Converter setUp: Image formats match perfectly! This will just "
                "introduce a "
                "useless copy operation"),
      std::string::npos);
  // A size change alone: no format model (there is no CHW-F32-RGB_TO_
  // CHW-F32-RGB), only the resize; a constant plane stays constant.
  Cvt::TensorToTensor resizeOnly(context);
  resizeOnly.setUp(chw, format(4, 3, Image::RGB, Image::CHW, DataType::F32), 1);
  // Planar tensors are shaped batch, channels, height, width, so the 8 x 6 image becomes {1, 3, 6,
  // 8} and its half-size result {1, 3, 3, 4}.
  auto in = context->createTensor({1, 3, 6, 8}, DataType::F32);
  auto out = context->createTensor({1, 3, 3, 4}, DataType::F32);
  in->set(std::vector<float>(3 * 6 * 8, 0.25f).data());
  resizeOnly.convert(in, out);
  for (float v : floatsOf(*out, 3 * 3 * 4)) EXPECT_FLOAT_EQ(v, 0.25f);
  // Equal host and tensor formats load no model: an empty models folder
  // serves them.
  auto bare = ML::Testing::realModelContext(0, MakeTempDir("nomodels"));
  Cvt::HostToTensor straight(bare);
  auto host = rampFrame(5, 4, DataType::F32, Image::RGB, 0);
  straight.setUp(Ptr<Image>(host), format(5, 4, Image::RGB, Image::HWC, DataType::F32), 1);
  // Interleaved tensors put the channels last: {1, 4, 5, 3} for a 5 x 4 image, 60 samples in all.
  // Sample 59 is pixel (4, 3), channel 2, because (3 x 5 + 4) x 3 + 2 = 59, so the two checks
  // below cover both ends.
  auto t = bare->createTensor({1, 4, 5, 3}, DataType::F32);
  straight.convert(Ptr<Image>(host), t);
  const auto v = floatsOf(*t, 60);
  EXPECT_EQ(v[0], host->at(0, 0, 0));
  EXPECT_EQ(v[59], host->at(4, 3, 2));
  // Before setUp.
  Cvt::HostToTensor fresh(context);
  EXPECT_NE(errorOf([&] {
              fresh.convert(Ptr<Image>(host), t);
            }).find("HostToTensor: must call setUp() before calling convert()"),
            std::string::npos);
  Cvt::TensorToHost freshBack(context);
  EXPECT_NE(errorOf([&] {
              freshBack.convert(t, Ptr<Image>(host));
            }).find("HostToTensor: must call setUp() before calling convert()"),
            std::string::npos);
  Cvt::TensorToTensor freshBetween(context);
  EXPECT_NE(errorOf([&] {
              freshBetween.convert(in, out);
            }).find("ImageConverter: Must call setUp before calling convert"),
            std::string::npos);
}

TEST_F(ConverterTest, UnpackedRowsStagedAtBatchOneRefusedAtTwo) {
  // U8 BGR rows of 3 x 5 bytes in a pitch of 20.
  const int w = 5, h = 3, pitch = 20;
  // Each row has 15 bytes of pixels and 5 of padding. The padding keeps the fill of 77, while
  // pixels reach at most 20 + 12 + 2 = 34, so a converter that read rows as packed would give
  // values that can't be right.
  std::vector<uint8_t> pixels(pitch * h, 77);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) pixels[y * pitch + x * 3 + c] = uint8_t(10 * y + 3 * x + c);
  // The pitch of 20 is handed over explicitly; with 0 the image would report the packed 15 and the
  // rows would be read from the wrong places.
  const Ptr<Image> host(ML::make<ML::ImageImp>(Image::Rect{0, 0, w, h}, Image::BGR, Image::HWC,
                                               DataType::U8, pixels.data(), pitch, 0));
  const auto tensorFormat = format(w, h, Image::RGB, Image::CHW, DataType::F32);
  Cvt::HostToTensor one(context);
  one.setUp(host, tensorFormat, 1);
  auto t = context->createTensor({1, 3, h, w}, DataType::F32);
  one.convert(host, t);
  const auto v = floatsOf(*t, 3 * h * w);
  // Channel c of the RGB planes comes from byte 2 - c of the BGR pixel, scaled to [0, 1]. Red of
  // the pixel at x = 2, y = 1 is 10 + 6 + 2 = 18, so 18 / 255 is expected.
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_FLOAT_EQ(v[(c * h + y) * w + x], float(10 * y + 3 * x + (2 - c)) / 255.0f)
            << c << y << x;
  Cvt::HostToTensor two(context);
  // Set-up accepts the batch of two although the rows have padding; the refusal comes from
  // convert(). A caller therefore can't rely on setUp() to find out.
  two.setUp(host, tensorFormat, 2);
  auto t2 = context->createTensor({2, 3, h, w}, DataType::F32);
  EXPECT_NE(
      errorOf([&] {
        two.convert(host, t2);
      }).find("TODO: implement support for sequence of non-packed images in image converters"),
      std::string::npos);
}

// Bottom-up host images (negative pitch) were read and written outside
// their rows by the no-conversion paths.
TEST_F(ConverterTest, BottomUpImagesRoundTripExactly) {
  struct Case {
    DataType type;
    Image::ChannelFormat channels;
    Image::MemoryLayout tensorLayout;
    DataType tensorType;
  };
  // The three cases take different paths: a change of type, order and layout, then no change at
  // all, then a change of layout that drops alpha.
  const Case cases[] = {
      {DataType::U8, Image::BGR, Image::CHW, DataType::F32},   // through the conversion models
      {DataType::F32, Image::RGB, Image::HWC, DataType::F32},  // no conversion
      {DataType::F16, Image::RGBA, Image::CHW, DataType::F16},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(int(k.type)) + "/" + std::to_string(int(k.channels)));
    const int w = 7, h = 5;
    auto in = rampFrame(w, h, k.type, k.channels, 1, /*bottomUp=*/true);
    // Bottom-up as well, so both the reading and the writing side work with a negative pitch.
    auto back = TestImage::make(w, h, k.type, k.channels, nullptr, /*bottomUp=*/true);
    // Planar tensors are RGB; the interleaved one keeps the host's format.
    const auto tensorFormat = format(w, h, k.tensorLayout == Image::CHW ? Image::RGB : k.channels,
                                     k.tensorLayout, k.tensorType);
    Cvt::HostToTensor toTensor(context);
    Cvt::TensorToHost toHost(context);
    // Both converters are set up before any data moves, with the tensor format as target of the
    // one and source of the other. The two must agree, because the tensor in between carries no
    // channel order of its own.
    toTensor.setUp(Ptr<Image>(in), tensorFormat, 1);
    toHost.setUp(tensorFormat, Ptr<Image>(back), 1);
    const auto shape = Cvt::getTensorShapeFromImage(tensorFormat, 1);
    // The shape comes from the same format that the converters were given, so the tensor fits
    // planar and interleaved cases alike. It is copied because createTensor() takes 64-bit
    // entries.
    auto t = context->createTensor(std::vector<int64_t>(shape.begin(), shape.end()), k.tensorType);
    toTensor.convert(Ptr<Image>(in), t);
    toHost.convert(t, Ptr<Image>(back));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < in->channels(); ++c) {
          // RGBA through RGB planes: alpha comes back as 1.
          const float want = k.channels == Image::RGBA && c == 3 ? 1.0f : in->at(x, y, c);
          // Exact equality holds for bytes too: value / 255 as a float must round back to the same
          // byte. Comparing every sample also catches rows that come back upside down.
          ASSERT_EQ(back->at(x, y, c), want) << x << "," << y << "," << c;
        }
  }
}

TEST_F(ConverterTest, ASecondSetUpOfAnotherSizeMakesNewTensors) {
  Cvt::HostToTensor cvt(context);
  Cvt::TensorToHost back(context);
  // Up and down again with the same two converters: 16 needs more room than 8 did, and the return
  // to 8 must not pick up tensors left from 16.
  for (int size : {8, 16, 8}) {
    auto in = rampFrame(size, size, DataType::U8, Image::BGR, size);
    auto out = TestImage::make(size, size, DataType::U8, Image::BGR);
    const auto tensorFormat = format(size, size, Image::RGB, Image::CHW, DataType::F32);
    cvt.setUp(Ptr<Image>(in), tensorFormat, 1);
    back.setUp(tensorFormat, Ptr<Image>(out), 1);
    auto t = context->createTensor({1, 3, size, size}, DataType::F32);
    cvt.convert(Ptr<Image>(in), t);
    back.convert(t, Ptr<Image>(out));
    // The last corner is the telling pixel: (15, 15) lies outside an 8 x 8 image, so buffers kept
    // from the first round could not deliver it.
    EXPECT_EQ(out->at(size - 1, size - 1, 2), in->at(size - 1, size - 1, 2)) << size;
  }
}

TEST_F(ConverterTest, GammaReencodesOnlyDistinctPositiveGammas) {
  for (DataType type : {DataType::F32, DataType::F16}) {
    ML::ImageTensorGammaConverter gamma(context);
    gamma.setUp(format(4, 2, Image::RGB, Image::CHW, type), 1, 1);
    auto t = context->createTensor({1, 3, 2, 4}, type);
    // The 18 samples not listed are zero. Samples 0, 2 and 4 are the ones checked: a positive
    // value, its negative and zero.
    const float values[24] = {0.5f, 0.25f, -0.5f, 1.0f, 0.0f, 0.75f};
    // convert() works in place, so the values are loaded again before each call; otherwise one
    // conversion would feed the next.
    auto load = [&] {
      if (type == DataType::F32) return t->set(values);
      std::vector<half> h(values, values + 24);
      t->set(h.data());
    };
    auto read = [&] {
      std::vector<float> v(24);
      if (type == DataType::F32) {
        t->get(v.data());
      } else {
        std::vector<half> h(24);
        t->get(h.data());
        for (int i = 0; i < 24; ++i) v[i] = h[i];
      }
      return v;
    };
    // None of these pairs may change the tensor: gammas closer than about a millionth count as
    // equal, and a zero or negative gamma on either side means no conversion.
    for (auto [from, to] :
         {std::pair{1.0f, 1.000001f}, {0.0f, 2.2f}, {-1.0f, 2.2f}, {2.2f, -1.0f}}) {
      load();
      gamma.convert(t, from, to, 0);
      EXPECT_EQ(read()[0], 0.5f) << from << " " << to;
    }
    load();
    gamma.convert(t, 1.0f, 2.2f, 0);
    const auto v = read();
    // Half precision steps by about 0.0005 near the expected 0.73, so it needs the wider
    // tolerance.
    const float tolerance = type == DataType::F16 ? 1e-3f : 1e-6f;
    EXPECT_NEAR(v[0], std::pow(0.5f, 1.0f / 2.2f), tolerance);
    // The magnitude is raised and the sign put back. A plain pow() of a negative base with the
    // exponent 1 / 2.2 would give NaN.
    EXPECT_NEAR(v[2], -std::pow(0.5f, 1.0f / 2.2f), tolerance);
    EXPECT_EQ(v[4], 0.0f);
  }
  // Type and channels are refused separately: U8 fails even as RGB, and RGBA fails even as F32.
  ML::ImageTensorGammaConverter bad(context);
  EXPECT_NE(errorOf([&] {
              bad.setUp(format(4, 2, Image::RGB, Image::CHW, DataType::U8), 1, 1);
            }).find("gamma converter only works on float32 or float16"),
            std::string::npos);
  EXPECT_NE(errorOf([&] {
              bad.setUp(format(4, 2, Image::RGBA, Image::CHW, DataType::F32), 1, 1);
            }).find("gamma converter does not handle alpha channel yet?"),
            std::string::npos);
}

TEST_F(ConverterTest, ResizeOptionsText) {
  // The options are compared as exact text, so key order and spacing count. The layout and the
  // type go in as their numeric values, 1 for CHW and 8 for F16, which means that renumbering
  // either enum changes this text.
  EXPECT_EQ(ML::ImageTensorResizer::resizeOptions(
                format(256, 128, Image::RGB, Image::CHW, DataType::F16)),
            R"({"memoryLayout":1,"out_h":128,"out_w":256,"pixelType":8})");
  // Never set up, so resize() must stop before it looks at its tensors; passing the same one twice
  // does no harm here.
  ML::ImageTensorResizer resizer(context);
  auto t = context->createTensor({1, 3, 2, 2}, DataType::F32);
  EXPECT_NE(errorOf([&] {
              resizer.resize(t, t);
            }).find("ImageResizer: Must call setUp before calling resize()"),
            std::string::npos);
}

}  // namespace
