// The up-resolution model on the real back end with the generated test
// networks ("bvsrpp_identity" returns its frames, "bvsrpp_plus" adds its
// scalar input): the windows of frames and what render asks of the host,
// refusals before computing, the network pass against the inputs and
// against torch's bilinear enlargement, border tiles, progress and
// cancellation.
#include "ml/nerova/models/basicvsrpp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "ml/nerova/mlfiles.h"
#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/basicvsrpptempstate.h"
#include "ml/nerova/pluginlogger.h"
#include "ml/nerova/tests/denoisefixture.h"
#include "ml/nerova/tests/mltest.h"
#include "ml/nerova/tests/pluginfixture.h"
#include "testing/testutil.h"

namespace {

using ML::DataType;
using ML::Image;
using ML::Ptr;
using ML::BasicVSRPP::Context;
using ML::BasicVSRPP::RenderState;
using ML::Testing::TestHost;
using ML::Testing::TestImage;

ML::ModelInfo modelInfo(const std::string& id, nlohmann::json params, float inGamma = -1) {
  nlohmann::json record = {{"modelType", "bvsrpp"},
                           {"modelId", id},
                           {"modelDisplayName", id},
                           {"modelDescription", id},
                           {"params", params}};
  if (inGamma >= 0) record["inGamma"] = inGamma;
  return ML::ModelInfo(record);
}

nlohmann::json settings(int frames, int tile = 96) {
  return {{"numFrames", frames}, {"execH", tile}, {"execW", tile}};
}

// Records what the plug-in asks of it; parameter 200 is the scale.
class RecordingHost : public TestHost {
public:
  ML::Result<Ptr<Image>> getInputImage(MLCallContext* c, int32_t f, Image::Rect r,
                                       ML::Plugin::ImageSelector s) override {
    asked.push_back("in" + std::to_string(f));
    return TestHost::getInputImage(c, f, r, s);
  }
  ML::Result<Ptr<Image>> getOutputImage(MLCallContext* c, int32_t f,
                                        ML::Plugin::ImageSelector s) override {
    asked.push_back("out" + std::to_string(f));
    return TestHost::getOutputImage(c, f, s);
  }
  float getParamFloat(MLCallContext* c, int32_t id) override {
    asked.push_back("float" + std::to_string(id));
    return id == 200 ? scale : TestHost::getParamFloat(c, id);
  }
  int32_t getCurrentFrame(MLCallContext* c) override {
    asked.push_back("frame");
    return TestHost::getCurrentFrame(c);
  }
  ML::Result<Ptr<ML::Buffer>> getCachedBuffer(MLCallContext* c, void* data,
                                              const ML::StringPtr& key, uint64_t bytes,
                                              ML::Plugin::ComputeCallback compute) override {
    keys.push_back(ML::text(key));
    if (shortBuffers)
      return {0, nullptr, Ptr<ML::Buffer>(ML::make<ML::Testing::TestBuffer>(bytes / 2))};
    return TestHost::getCachedBuffer(c, data, key, bytes, compute);
  }
  // Cancels once the first tile is done.
  void setProgress(MLCallContext* c, float value) override {
    TestHost::setProgress(c, value);
    if (cancelAfterFirstTile && value > 0) cancelled = true;
  }
  float scale = 2.0f;
  std::vector<std::string> asked;
  std::vector<std::string> keys;
  bool shortBuffers = false;
  bool cancelAfterFirstTile = false;
};

// Samples of frame f (from -10 on): a ramp per channel within lo .. hi.
float sample(int x, int y, int c, int f, float lo, float hi) {
  const float t = std::fmod(
      0.013f * float(x) + 0.007f * float(y) + 0.31f * float(c) + 0.05f * float(f + 10), 1.0f);
  return lo + (hi - lo) * t;
}

class UpresTest : public testing::Test {
protected:
  UpresTest() {
    g_hostLogger = &host.logger;
    if (!g_pluginLogger.load()) g_pluginLogger = new PluginLogger(ML::Logger::Verbose);
  }
  ~UpresTest() override { g_hostLogger = nullptr; }

  // Frames first .. last of w x h in lo .. hi; outputs scale times larger.
  void frames(TestHost& h, int w, int ht, int first, int last, float lo = 0, float hi = 1,
              float scale = 1, DataType type = DataType::F32) {
    for (int f = first; f <= last; ++f)
      h.setInputFrame(f, TestImage::make(w, ht, type, Image::RGB, [=](int x, int y, int c) {
                        return sample(x, y, c, f, lo, hi);
                      }));
    h.renderRect = {0, 0, int(w * scale), int(ht * scale)};
    h.outputType = type;
    h.outputFormat = Image::RGB;
  }
  std::shared_ptr<Context> model(std::shared_ptr<ML::ModelContext> c = nullptr) {
    if (!c) c = context;
    return std::make_shared<Context>(c, std::make_shared<ML::ModelCommon>(c));
  }
  static Ptr<TestImage> inputOf(TestHost& h, int frame) {
    auto r = h.getInputImage(nullptr, frame, {0, 0, 0, 0}, {0, -1});
    return Ptr<TestImage>(static_cast<TestImage*>(r.value.get()));
  }

  RecordingHost host;
  std::shared_ptr<ML::ModelContext> context = ML::Testing::realModelContext();
};

TEST_F(UpresTest, WindowsOfFramesAndTheirKeys) {
  struct Case {
    int frame, window, firstInput;
    const char* key;
  };
  const Case cases[] = {{0, 0, -1, "bvsrpp_0:5_(0,0->1920,1080)"},
                        {5, 0, -1, "bvsrpp_0:5_(0,0->1920,1080)"},
                        {6, 1, 5, "bvsrpp_6:11_(0,0->1920,1080)"},
                        {-1, -1, -7, "bvsrpp_-6:-1_(0,0->1920,1080)"},
                        {-6, -1, -7, "bvsrpp_-6:-1_(0,0->1920,1080)"},
                        {-7, -2, -13, "bvsrpp_-12:-7_(0,0->1920,1080)"}};
  host.mode = 3;  // placeholders without pixels
  host.renderRect = {0, 0, 1920, 1080};
  host.outputFormat = Image::RGB;  // and U8
  for (const Case& k : cases) {
    host.frame = k.frame;
    const RenderState s(host, nullptr, modelInfo("bvsrpp_identity", settings(8)), 1);
    EXPECT_EQ(s.windowIndex, k.window) << k.frame;
    EXPECT_EQ(s.firstInputFrame, k.firstInput) << k.frame;
    EXPECT_EQ(ML::text(s.cacheKey), k.key) << k.frame;
    EXPECT_EQ(s.inputImages.size(), 8u);
    EXPECT_EQ(s.frameBytes, 1920u * 1080 * 3);
    EXPECT_EQ(s.windowBytes, 6u * 1920 * 1080 * 3);
  }
  // Frame -1 lies at offset 5 of its window.
  host.frame = -1;
  const RenderState s(host, nullptr, modelInfo("bvsrpp_identity", settings(8)), 1);
  EXPECT_EQ(s.currentFrame - s.firstInputFrame - 1, 5);
}

TEST_F(UpresTest, WhatRenderAsksOfTheHost) {
  host.mode = 3;
  host.renderRect = {0, 0, 1920, 1080};
  const std::vector<std::string> frames0 = {"in-1", "in0", "in1", "in2",
                                            "in3",  "in4", "in5", "in6"};
  auto expect = [&](std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), frames0.begin(), frames0.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  auto d = model();
  // Up-resolution with a gamma: the scale first, the gamma last.
  d->render(host, nullptr, true, modelInfo("bvsrpp_identity", settings(8), 2.2f), 2);
  EXPECT_EQ(host.asked, expect({"float200", "frame", "out0"}, {"float4"}));
  // Another target without a gamma: neither parameter.
  host.asked.clear();
  d->render(host, nullptr, true, modelInfo("bvsrpp_identity", settings(8)), 1);
  EXPECT_EQ(host.asked, expect({"frame", "out0"}, {}));
  EXPECT_TRUE(host.keys.empty());  // the prepare call computes nothing
  EXPECT_TRUE(host.loadingStates().empty());
}

TEST_F(UpresTest, RefusedBeforeComputing) {
  frames(host, 40, 30, -1, 6);
  struct Case {
    const char* what;
    nlohmann::json params;
    ML::Plugin::Target target;
    float scale;
    const char* error;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"two frames", settings(2), 1, 2, "takes 2 frames at once, fewer than the 3 a window needs"},
      {"no frame count", {{"execH", 64}, {"execW", 64}}, 1, 2, "gives no \"numFrames\""},
      {"no settings", nullptr, 1, 2, "gives no \"numFrames\""},
      {"scale 0", settings(8), 2, 0, "the up-resolution scale 0.000000 is not positive"},
      {"scale NaN", settings(8), 2, nan, "is not positive"},
      {"scale -2", settings(8), 2, -2, "is not positive"},
  };
  auto d = model();
  for (const Case& k : cases) {
    host.scale = k.scale;
    const std::string why = errorOf(
        [&] { d->render(host, nullptr, false, modelInfo("bvsrpp_identity", k.params), k.target); });
    EXPECT_NE(why.find(k.error), std::string::npos) << k.what << ": " << why;
  }
  // Output images in another format than the inputs.
  host.outputType = DataType::F16;
  const std::string why = errorOf(
      [&] { d->render(host, nullptr, false, modelInfo("bvsrpp_identity", settings(8)), 1); });
  EXPECT_NE(why.find("differs from the output image's"), std::string::npos) << why;
  EXPECT_TRUE(host.keys.empty());
  EXPECT_EQ(host.computeCount(), 0);
}

TEST_F(UpresTest, OneTileSizeAndLoadsThatEndInEveryCase) {
  frames(host, 40, 30, -1, 6);
  nlohmann::json two = settings(8);
  two["availableTileSizes"] = {{{"execH", 96}, {"execW", 96}}, {{"execH", 128}, {"execW", 128}}};
  auto d = model();
  std::string why =
      errorOf([&] { d->render(host, nullptr, false, modelInfo("bvsrpp_identity", two), 1); });
  EXPECT_TRUE(why.ends_with("Model only supports one tile size!")) << why;
  // A network that does not load: the host is told the load ended.
  why = errorOf([&] { d->render(host, nullptr, false, modelInfo("no_such_net", settings(8)), 1); });
  EXPECT_NE(why.find("Error loading model"), std::string::npos) << why;
  EXPECT_EQ(host.loadingStates(), (std::vector<int32_t>{1, 0}));
  // A cached window smaller than the window.
  host.shortBuffers = true;
  why = errorOf(
      [&] { d->render(host, nullptr, false, modelInfo("bvsrpp_identity", settings(8)), 1); });
  EXPECT_NE(why.find("fewer than its"), std::string::npos) << why;
}

TEST_F(UpresTest, TheIdentityNetworkReturnsEveryFrameOfTheWindow) {
  // 100 x 70 in tiles of 96: four tiles, values beyond [0, 1] through the
  // normaliser and back.
  frames(host, 100, 70, -1, 4, -0.25f, 16);
  auto d = model();
  const auto info = modelInfo("bvsrpp_identity", settings(5));
  for (int f = 0; f < 3; ++f) {
    host.frame = f;
    d->render(host, nullptr, false, info, 1);
  }
  EXPECT_EQ(host.computeCount(), 1);  // one window for frames 0 to 2
  EXPECT_EQ(host.keys[0], "bvsrpp_0:2_(0,0->100,70)");
  EXPECT_EQ(host.loadingStates(), (std::vector<int32_t>{1, 0}));
  for (int f = 0; f < 3; ++f) {
    auto out = host.outputFor(f);
    auto in = inputOf(host, f);
    for (int y = 0; y < 70; ++y)
      for (int x = 0; x < 100; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_NEAR(out->at(x, y, c), in->at(x, y, c), 2e-5f * (1 + std::fabs(in->at(x, y, c))))
              << "frame " << f << " at " << x << "," << y << "," << c;
  }
  // Progress: 0 first, then one rising value per tile up to 1.
  const auto p = host.progress();
  ASSERT_EQ(p.size(), 13u);  // twelve tiles of 32-pixel cores
  EXPECT_EQ(p.front(), 0.0f);
  for (size_t i = 1; i < p.size(); ++i) EXPECT_GT(p[i], p[i - 1]);
  EXPECT_EQ(p.back(), 1.0f);
  EXPECT_TRUE(host.logger.has("BVSRPP TempState initializing. num workers: 1"));
}

// Frames larger than a tile at the input resolution, and one smaller than
// a tile, whose edges the sampler must clamp to as torch does.
TEST_F(UpresTest, TwiceAsLargeAsTorchEnlargesIt) {
  const struct { int w, ht; } sizes[] = {{112, 100}, {40, 30}};
  for (const auto& size : sizes) {
    const int w = size.w, ht = size.ht;
    RecordingHost h;
    h.scale = 2;
    frames(h, w, ht, -1, 3, 0, 1, 2);
    h.frame = 1;
    model()->render(h, nullptr, false, modelInfo("bvsrpp_plus", settings(5)), 2);
    const std::string dir = MakeTempDir("upresoracle");
    auto in = inputOf(h, 1);
    std::ofstream(dir + "/in", std::ios::binary)
        .write(static_cast<const char*>(in->getData()), std::streamsize(w) * ht * 12);
    const std::string command = "/usr/bin/python3 '" + std::string(UPRES_ORACLE) + "' '" + dir +
                                "/in' '" + dir + "/out' " + std::to_string(w) + " " +
                                std::to_string(ht) + " 2";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string expected = ML::Util::readBinaryFile(dir + "/out");
    ASSERT_EQ(expected.size(), size_t(4) * w * ht * 12);
    const auto* want = reinterpret_cast<const float*>(expected.data());
    auto out = h.outputFor(1);
    ASSERT_EQ(out->width(), 2 * w);
    int bad = 0;
    for (int y = 0; y < 2 * ht && bad < 5; ++y)
      for (int x = 0; x < 2 * w && bad < 5; ++x)
        for (int c = 0; c < 3; ++c) {
          // The network adds its scalar input, scale / 5.
          const float expect = want[(size_t(y) * 2 * w + x) * 3 + c] + 0.4f;
          if (!(std::fabs(out->at(x, y, c) - expect) <= 1e-5f)) {
            ++bad;
            ADD_FAILURE() << w << "x" << ht << " at " << x << "," << y << "," << c << ": "
                          << out->at(x, y, c) << " vs " << expect;
          }
        }
  }
}

// A frame smaller than the tile fills only part of the staging frames: the
// rest must not keep the previous frame's pixels, which the statistics pass
// would see (values up to 16 here) and which would make it normalise.
TEST_F(UpresTest, ASmallFrameAfterALargeOneAsIfRenderedFirst) {
  auto d = model();
  const auto info = modelInfo("bvsrpp_plus", settings(3));
  frames(host, 96, 96, -1, 1, 0, 16);
  d->render(host, nullptr, false, info, 1);
  RecordingHost small;
  frames(small, 40, 30, -1, 1, 0, 0.5f);
  d->render(small, nullptr, false, info, 1);
  RecordingHost fresh;
  frames(fresh, 40, 30, -1, 1, 0, 0.5f);
  model()->render(fresh, nullptr, false, info, 1);
  auto a = small.outputFor(0), b = fresh.outputFor(0), in = inputOf(small, 0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(a->at(x, y, c), b->at(x, y, c)) << x << "," << y;
        ASSERT_EQ(a->at(x, y, c), in->at(x, y, c) + 1.0f) << x << "," << y;
      }
}

TEST_F(UpresTest, CancelledBetweenTilesAndTwoWorkersElsewhere) {
  frames(host, 100, 70, -1, 4);
  host.cancelAfterFirstTile = true;
  auto d = model();
  EXPECT_THROW(d->render(host, nullptr, false, modelInfo("bvsrpp_identity", settings(5)), 1),
               ML::CancellationException);
  EXPECT_EQ(host.progress().size(), 2u);  // 0 and the first tile
  EXPECT_EQ(host.cachedCount(), 0);

  // The same back end under another name: two workers.
  auto other = std::make_shared<ML::ModelContext>("other", 0, ML_TESTMODELS,
                                                  MakeTempDir("upresother"), context->module);
  RecordingHost h2;
  frames(h2, 100, 70, -1, 4);
  model(other)->render(h2, nullptr, false, modelInfo("bvsrpp_plus", settings(5)), 1);
  EXPECT_TRUE(host.logger.has("BVSRPP TempState initializing. num workers: 2"));
  EXPECT_EQ(h2.outputFor(0)->at(99, 69, 2), inputOf(h2, 0)->at(99, 69, 2) + 1.0f);
}

// Without refitting each model id loads its own network; a back end that
// refits shares one per frame count and tile size, registering each id's
// weights on every call.
TEST(UpresRefit, NetworksPerModelIdOrShared) {
  for (bool refits : {false, true}) {
    ML::Testing::PluginFolders folders({{refits ? ENGINE_REFIT : ENGINE_FULL, "coreml"}});
    for (const char* name : {"a", "b"})
      std::ofstream(folders.models + "/" + name + ".nnk") << "1 1 0\n1\n";
    auto context = std::make_shared<ML::ModelContext>("coreml", 0, folders.models, folders.cache,
                                                      folders.backends);
    Context d(context, std::make_shared<ML::ModelCommon>(context));
    TestHost h;
    h.mode = 3;
    h.renderRect = {0, 0, 64, 64};
    const RenderState a(h, nullptr, modelInfo(folders.models + "/a", settings(5)), 1);
    const RenderState b(h, nullptr, modelInfo(folders.models + "/b", settings(5)), 1);
    const auto first = d.getBasicVSRPP_model(a, 96, 96);
    const auto second = d.getBasicVSRPP_model(b, 96, 96);
    const auto again = d.getBasicVSRPP_model(a, 96, 96);
    const std::string library = folders.backendLibrary("coreml");
    EXPECT_EQ(first.model == second.model, refits);
    EXPECT_EQ(first.model, again.model);
    EXPECT_EQ(ML::Testing::loadedCounter(library, "engineLoadCount"), refits ? 1 : 2);
    EXPECT_EQ(first.refitId == -1, !refits);
    EXPECT_EQ(ML::Testing::loadedCounter(library, "engineRefitCount"), refits ? 3 : 0);
    EXPECT_EQ(h.loadingStates().size(), refits ? 2u : 4u);
  }
  EXPECT_EQ(Context::networkKey(8, 512, 256, false, "m"), "8x512x256xm");
  EXPECT_EQ(Context::networkKey(8, 512, 256, true, "m"), "8x512x256");
}

}  // namespace
