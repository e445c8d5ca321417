// The shared converters on the real back end with the generated conversion
// models: their ids and keys, which converters stay cached, a set-up that
// fails, resizing planar tensors, views, and a full-HD frame against numpy
// and OpenCV.
#include "ml/nerova/modelcommon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ml/nerova/mlfiles.h"
#include "ml/nerova/mlformats.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/pluginlogger.h"
#include "ml/nerova/tests/denoisefixture.h"
#include "ml/nerova/tests/mltest.h"
#include "ml/nerova/tests/testhost.h"
#include "testing/testutil.h"

namespace {

using ML::DataType;
using ML::Image;
using ML::ImageImp;
using ML::ModelCommon;
using ML::Ptr;
using ML::Testing::TestImage;

Ptr<Image> described(int w, int h, Image::ChannelFormat f, Image::MemoryLayout l, DataType t,
                     int x0 = 0, int y0 = 0) {
  return Ptr<Image>(ML::make<ImageImp>(Image::Rect{x0, y0, x0 + w, y0 + h}, f, l, t));
}

// A sample that differs from its neighbours in every channel.
float hashed(int x, int y, int c) { return float((x * 7 + y * 13 + c * 101 + x * y) % 256); }

class ModelCommonTest : public testing::Test {
 protected:
  void SetUp() override {
    // The back end's lines reach the host's logger through the plug-in's.
    static PluginLogger plugin(ML::Logger::Verbose);
    g_pluginLogger = &plugin;
    g_hostLogger = &host.logger;
    context = ML::Testing::realModelContext(0, models);
    common = std::make_shared<ModelCommon>(context);
  }
  void TearDown() override { g_hostLogger = nullptr; }

  std::shared_ptr<ML::BackendTensor> tensorFor(const Ptr<Image>& image) {
    const auto s = ML::ImageTensorConverter::getTensorShapeFromImage(image, 1);
    return context->createTensor({s[0], s[1], s[2], s[3]},
                                 static_cast<DataType>(image->getDataType()));
  }
  static std::vector<float> floats(ML::BackendTensor& t, size_t n) {
    std::vector<float> v(n);
    t.get(v.data());
    return v;
  }
  // An interleaved float RGB frame of that size to planar float RGB.
  void convertSize(int w, int h) {
    auto image = TestImage::make(w, h, DataType::F32, Image::RGB, hashed);
    const auto planes = described(w, h, Image::RGB, Image::CHW, DataType::F32);
    common->imageToTensor(Ptr<Image>(image), planes, tensorFor(planes));
  }
  static std::string idOfSize(int w, int h) {
    return "HWC-F32-RGB-" + std::to_string(w) + "x" + std::to_string(h) + "->CHW-F32-RGB-" +
           std::to_string(w) + "x" + std::to_string(h);
  }

  std::string models = ML_TESTMODELS;
  ML::Testing::TestHost host;
  std::shared_ptr<ML::ModelContext> context;
  std::shared_ptr<ModelCommon> common;
};

TEST_F(ModelCommonTest, IdsAndKeys) {
  EXPECT_EQ(ModelCommon::getImageConverterId(
                described(1920, 1080, Image::RGBA, Image::HWC, DataType::F32),
                described(1920, 1080, Image::RGB, Image::CHW, DataType::F16)),
            "HWC-F32-RGBA-1920x1080->CHW-F16-RGB-1920x1080");
  const auto small = described(480, 270, Image::R, Image::CHW, DataType::F32);
  EXPECT_EQ(ModelCommon::getResizerKey(small, 5), "CHW-F32-R(0,0->480,270)c5");
  EXPECT_EQ(ModelCommon::getResizerKey(small, -1), "CHW-F32-R(0,0->480,270)c-1");
  EXPECT_EQ(
      ModelCommon::getResizerKey(described(480, 270, Image::R, Image::CHW, DataType::F32, 8, 2), 1),
      "CHW-F32-R(8,2->488,272)c1");
  // Views of one size share a converter wherever they lie.
  std::vector<uint8_t> pixels(64 * 64 * 4);
  Ptr<Image> frame(ML::make<ImageImp>(Image::Rect{0, 0, 64, 64}, Image::RGBA, Image::HWC,
                                      DataType::U8, pixels.data(), 0, 0));
  const auto planes = described(16, 8, Image::RGB, Image::CHW, DataType::F32);
  const auto at = [&](int x, int y, int w) {
    return ModelCommon::getImageConverterId(ImageImp::makeNewImageView(frame, {x, y, x + w, y + 8}),
                                            planes);
  };
  EXPECT_EQ(at(0, 0, 16), at(40, 33, 16));
  EXPECT_EQ(at(0, 0, 16), "HWC-U8-RGBA-16x8->CHW-F32-RGB-16x8");
  EXPECT_NE(at(0, 0, 16), at(0, 0, 17));
}

TEST_F(ModelCommonTest, EqualFormatsCopyStraightAndLoadNoModel) {
  auto image = TestImage::make(5, 4, DataType::F32, Image::RGB, hashed);
  const auto same = described(5, 4, Image::RGB, Image::HWC, DataType::F32);
  auto tensor = tensorFor(same);
  common->imageToTensor(Ptr<Image>(image), same, tensor);
  const auto v = floats(*tensor, 60);
  EXPECT_EQ(v[0], image->at(0, 0, 0));
  EXPECT_EQ(v[59], image->at(4, 3, 2));
  auto back = TestImage::make(5, 4, DataType::F32, Image::RGB);
  common->tensorToImage(same, tensor, Ptr<Image>(back));
  EXPECT_EQ(back->at(3, 2, 1), image->at(3, 2, 1));
  EXPECT_FALSE(host.logger.has("loaded model"));
  // A change of layout does load its conversion model.
  convertSize(5, 4);
  EXPECT_TRUE(host.logger.has("HWC-F32-RGB_TO_CHW-F32-RGB"));
}

// The cache keeps the four latest ids; a fifth evicts the least recently
// used, whose converter lives on only with a holder, and its id builds a
// new one when it comes back.
TEST_F(ModelCommonTest, ConvertersAreKeptForTheFourLatestIds) {
  for (int w : {4, 5, 6, 7}) convertSize(w, 3);
  std::shared_ptr<ML::ImageTensorConverter::HostToTensor> held =
      common->hostToTensorCache.get(idOfSize(4, 3));
  convertSize(4, 3);  // reused, and now the most recent
  EXPECT_EQ(common->hostToTensorCache.get(idOfSize(4, 3)), held);
  convertSize(8, 3);
  EXPECT_FALSE(common->hostToTensorCache.contains(idOfSize(5, 3)));
  EXPECT_TRUE(common->hostToTensorCache.contains(idOfSize(4, 3)));
  for (int w : {9, 10, 11}) convertSize(w, 3);
  EXPECT_FALSE(common->hostToTensorCache.contains(idOfSize(4, 3)));
  EXPECT_EQ(common->hostToTensorCache.size(), 4u);
  EXPECT_EQ(held.use_count(), 1);
  std::weak_ptr<ML::ImageTensorConverter::HostToTensor> old = held;

  // Built and set up anew: it converts.
  auto image = TestImage::make(4, 3, DataType::F32, Image::RGB, hashed);
  const auto planes = described(4, 3, Image::RGB, Image::CHW, DataType::F32);
  auto tensor = tensorFor(planes);
  common->imageToTensor(Ptr<Image>(image), planes, tensor);
  EXPECT_NE(common->hostToTensorCache.get(idOfSize(4, 3)), held);
  EXPECT_EQ(floats(*tensor, 36)[12 + 4 + 1], image->at(1, 1, 1));  // plane 1, row 1, column 1
  held.reset();
  EXPECT_TRUE(old.expired());
}

// A converter whose set-up failed was kept, and every later call with its
// id then failed "not set up": the next call builds it again.
TEST_F(ModelCommonTest, AFailedSetUpIsBuiltAgainByTheNextCall) {
  const std::string dir = MakeTempDir("modelcommon");
  std::filesystem::create_directory(dir + "/imgcvt");
  auto bare = std::make_shared<ModelCommon>(ML::Testing::realModelContext(0, dir));
  auto image = TestImage::make(6, 2, DataType::U8, Image::BGR, hashed);
  const auto planes = described(6, 2, Image::RGB, Image::CHW, DataType::F32);
  auto tensor = bare->modelContext->createTensor({1, 3, 2, 6}, DataType::F32);
  const std::string missing =
      errorOf([&] { bare->imageToTensor(Ptr<Image>(image), planes, tensor); });
  EXPECT_NE(missing.find("Error loading model"), std::string::npos) << missing;
  EXPECT_EQ(bare->hostToTensorCache.size(), 0u);
  const std::string name = "imgcvt/HWC-U8-BGR_TO_CHW-F32-RGB.pt";
  std::filesystem::copy_file(models + "/" + name, dir + "/" + name);
  ASSERT_EQ(errorOf([&] { bare->imageToTensor(Ptr<Image>(image), planes, tensor); }), "");
  const auto v = floats(*tensor, 36);
  EXPECT_FLOAT_EQ(v[0], image->at(0, 0, 2) / 255.0f);  // R, the third of BGR
  EXPECT_FLOAT_EQ(v[24 + 6 + 5], image->at(5, 1, 0) / 255.0f);
}

TEST_F(ModelCommonTest, ResizeTakesPlanarImagesOnly) {
  const auto chw = described(8, 6, Image::RGB, Image::CHW, DataType::F32);
  const auto hwc = described(4, 3, Image::RGB, Image::HWC, DataType::F32);
  auto in = tensorFor(chw);
  auto out = context->createTensor({1, 3, 3, 4}, DataType::F32);
  const std::string refused =
      "src/Plugin/ModelCommon:38: resizeImageTensor function only implemented for CHW images!";
  EXPECT_EQ(errorOf([&] { common->resizeImageTensor(chw, in, hwc, out, -1); }), refused);
  EXPECT_EQ(errorOf([&] { common->resizeImageTensor(hwc, in, chw, out, -1); }), refused);
  EXPECT_EQ(common->resizerCache.size(), 0u);

  const auto small = described(4, 3, Image::RGB, Image::CHW, DataType::F32);
  in->set(std::vector<float>(3 * 6 * 8, 0.75f).data());
  common->resizeImageTensor(chw, in, small, out, -1);
  EXPECT_TRUE(common->resizerCache.contains("CHW-F32-RGB(0,0->4,3)c-1"));
  for (float v : floats(*out, 36)) EXPECT_FLOAT_EQ(v, 0.75f);
}

// A region of a bottom-up 8-bit frame converts to exactly its own pixels.
TEST_F(ModelCommonTest, AViewOfABottomUpFrameConvertsItsRegion) {
  Ptr<Image> frame(TestImage::make(40, 30, DataType::U8, Image::BGR, hashed, true));
  const Ptr<Image> view = ImageImp::makeNewImageView(frame, {7, 11, 23, 19});
  const auto planes = described(16, 8, Image::RGB, Image::CHW, DataType::F32);
  auto tensor = tensorFor(planes);
  common->imageToTensor(view, planes, tensor);
  const auto v = floats(*tensor, 3 * 8 * 16);
  int bad = 0;
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x)
        if (v[(c * 8 + y) * 16 + x] != hashed(7 + x, 11 + y, 2 - c) / 255.0f && bad++ < 5)
          ADD_FAILURE() << c << " " << x << " " << y;
}

TEST_F(ModelCommonTest, FullHdEightBitFrameAtHalfSizeEqualsOpenCv) {
  const int w = 1920, h = 1080, ow = 960, oh = 540;
  Ptr<TestImage> frame = TestImage::make(w, h, DataType::U8, Image::BGR, hashed, true);
  const std::string dir = MakeTempDir("modelcommonoracle");
  {
    std::ofstream in(dir + "/in", std::ios::binary);
    for (int y = 0; y < h; ++y)
      in.write(
          static_cast<const char*>(frame->getData()) + std::ptrdiff_t(frame->getRowBytes()) * y,
          w * 3);
  }
  const std::string command = "/usr/bin/python3 '" + std::string(MODELCOMMON_ORACLE) + "' '" + dir +
                              "/in' '" + dir + "/out' 1920 1080 960 540";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string expected = ML::Util::readBinaryFile(dir + "/out");
  ASSERT_EQ(expected.size(), size_t(3) * ow * oh * 4);
  const auto* want = reinterpret_cast<const float*>(expected.data());

  const auto planes = described(ow, oh, Image::RGB, Image::CHW, DataType::F32);
  auto tensor = tensorFor(planes);
  common->imageToTensor(Ptr<Image>(frame), planes, tensor);
  const auto got = floats(*tensor, size_t(3) * ow * oh);
  int bad = 0;
  for (size_t i = 0; i < got.size() && bad < 5; ++i)
    if (!(std::fabs(got[i] - want[i]) <= 1e-5f)) {
      ++bad;
      ADD_FAILURE() << "sample " << i << ": " << got[i] << " vs " << want[i];
    }
}

}  // namespace
