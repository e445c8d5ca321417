// The flow-aligned denoiser on the real back end with its tiny networks:
// "spynet" averages channels 0 and 1 of each frame over 4 x 4 blocks, and
// the denoiser "fdvda_test" returns as R and G the first flow field of pair
// N / 2 - 1 enlarged back, and as B the window's mean B times its scalar
// input. What render asks of the host, the flows cached per pair, the tile
// order and the flow blocks each tile reads, the normaliser, cancellation,
// refusals and renders on several threads.
#include "ml/nerova/models/fdvdaligned.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <thread>

#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/fdvdalignedpipelines.h"
#include "ml/nerova/tests/denoisefixture.h"
#include "ml/nerova/tests/mltest.h"
#include "ml/nerova/tests/pluginfixture.h"

namespace {

using ML::DataType;
using ML::FdvdAligned_Context;
using ML::Image;
using ML::Ptr;
using ML::Testing::TestHost;
using ML::Testing::TestImage;

constexpr int kTile = 96;

ML::ModelInfo modelInfo(nlohmann::json params, const std::string& id = "fdvda_test") {
  return ML::ModelInfo({{"modelType", "fdvd_aligned"},
                        {"modelId", id},
                        {"modelDisplayName", id},
                        {"modelDescription", id},
                        {"params", params}});
}

nlohmann::json settings(int n, int tile = kTile) {
  return {{"numFrames", n}, {"execH", tile}, {"execW", tile}};
}

// In [0, scale): with scale 1 the normaliser stays inactive, so the flows
// (never normalised) reach the output unchanged.
float sample(int x, int y, int c, int f, float scale) {
  return scale * (0.05f + ML::Testing::rampWithNoise(x, y, c, f + 20));
}

// The entries of the host's call list that start with the text.
std::vector<std::string> callsStarting(TestHost& h, const std::string& start) {
  std::vector<std::string> found;
  for (const std::string& call : h.calls())
    if (call.rfind(start, 0) == 0) found.push_back(call);
  return found;
}

class AlignedTest : public testing::Test {
protected:
  void frames(TestHost& h, int w, int ht, int first, int last, float scale = 1,
              DataType type = DataType::F32) {
    for (int f = first; f <= last; ++f)
      h.setInputFrame(f, TestImage::make(w, ht, type, Image::RGB, [=](int x, int y, int c) {
                        return sample(x, y, c, f, type == DataType::U8 ? 255 : scale);
                      }));
    h.renderRect = {0, 0, w, ht};
    h.outputType = type;
    h.outputFormat = Image::RGB;
  }
  std::shared_ptr<FdvdAligned_Context> model() {
    return std::make_shared<FdvdAligned_Context>(context,
                                                 std::make_shared<ML::ModelCommon>(context));
  }
  static Ptr<TestImage> inputOf(TestHost& h, int frame) {
    auto r = h.getInputImage(nullptr, frame, {0, 0, 0, 0}, {0, -1});
    return Ptr<TestImage>(static_cast<TestImage*>(r.value.get()));
  }
  // The denoiser's answer at (x, y) for current frame c: R, G from the 4 x 4
  // block of window frame N / 2 - 1 that the pixel's tile holds (zeros
  // beyond the frame), B the window's mean.
  static float expected(TestHost& h, const FdvdAligned_Context&, int n, int current, int x, int y,
                        int ch, const ML::TiledExecution::RuntimeExecutionPlan& tile) {
    const int first = current - n / 2;
    if (ch == 2) {
      float sum = 0;
      for (int k = 0; k < n; ++k) sum += inputOf(h, first + k)->at(x, y, 2);
      return sum / float(n);
    }
    if (n / 2 - 1 < 0) return 0;
    auto image = inputOf(h, first + n / 2 - 1);
    const int bx = (x - tile.inputWindow.x0) / 4 * 4, by = (y - tile.inputWindow.y0) / 4 * 4;
    float sum = 0;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const int sx = tile.inputWindow.x0 + bx + i, sy = tile.inputWindow.y0 + by + j;
        if (sx < tile.inputWindow.x1 && sy < tile.inputWindow.y1) sum += image->at(sx, sy, ch);
      }
    return sum / 16;
  }
  // Compares the whole output of frame `current` with `expected`.
  void expectDenoised(TestHost& h, const FdvdAligned_Context& d, int n, int current,
                      float tolerance, int tilesWritten = 1 << 30) {
    auto out = h.outputFor(current);
    const Image::Rect rect = out->getRect();
    const auto plan = ML::TiledExecution::makePlanGivenTileSize(rect, kTile, kTile, 32);
    int i = 0, bad = 0;
    for (const auto& yt : plan.yTiles)
      for (const auto& xt : plan.xTiles) {
        const auto tile = ML::TiledExecution::makeRuntimeExecutionPlan(xt, yt, rect, 1);
        for (int y = tile.outputRegion.y0; y < tile.outputRegion.y1 && bad < 5; ++y)
          for (int x = tile.outputRegion.x0; x < tile.outputRegion.x1 && bad < 5; ++x)
            for (int c = 0; c < 3; ++c) {
              const float want = i < tilesWritten ? expected(h, d, n, current, x, y, c, tile) : 0;
              if (!(std::fabs(out->at(x, y, c) - want) <= tolerance * (1 + std::fabs(want)))) {
                ++bad;
                ADD_FAILURE() << "tile " << i << " at " << x << "," << y << "," << c << ": "
                              << out->at(x, y, c) << " vs " << want;
              }
            }
        ++i;
      }
  }

  std::shared_ptr<ML::ModelContext> context = ML::Testing::realModelContext();
};

TEST_F(AlignedTest, TheWindowOfFramesInOrder) {
  struct Case {
    int n, current;
    std::vector<int> frames;
  };
  const Case cases[] = {{5, 10, {8, 9, 10, 11, 12}},
                        {4, 10, {8, 9, 10, 11}},
                        {1, 10, {10}},
                        {5, 0, {-2, -1, 0, 1, 2}}};
  for (const Case& k : cases) {
    TestHost h;
    frames(h, 40, 30, k.current - 3, k.current + 3);
    h.frame = k.current;
    model()->render(h, nullptr, true, modelInfo(settings(k.n)), 1);
    std::vector<std::string> want{"output " + std::to_string(k.current) + " 0 -1"};
    for (int f : k.frames) want.push_back("input " + std::to_string(f) + " 0 -1");
    std::vector<std::string> asked = callsStarting(h, "output ");
    for (const std::string& in : callsStarting(h, "input ")) asked.push_back(in);
    EXPECT_EQ(asked, want) << "N " << k.n << " at " << k.current;
    EXPECT_TRUE(h.loadingStates().empty());
    EXPECT_TRUE(h.progress().empty());
    EXPECT_TRUE(callsStarting(h, "cache ").empty());
  }
}

TEST_F(AlignedTest, KeysOfNetworksFlowsAndPipelines) {
  EXPECT_EQ(FdvdAligned_Context::networkKey(512, 512, false, "a"), "512x512xa");
  EXPECT_EQ(FdvdAligned_Context::networkKey(512, 512, false, "b"), "512x512xb");
  EXPECT_EQ(FdvdAligned_Context::networkKey(512, 512, true, "a"), "512x512");
  EXPECT_EQ(FdvdAligned_Context::flowNetworkKey(512, 512), "spy_ 512x512");
  EXPECT_EQ(FdvdAligned_Context::flowKey(9, 10, {0, 0, 1920, 1080}), "flow_9-10-(0,0->1920,1080)");
  EXPECT_EQ(FdvdAligned_Context::flowKey(-1, 0, {0, 0, 1920, 1080}), "flow_-1-0-(0,0->1920,1080)");
  const Ptr<Image> rgba(
      ML::make<ML::ImageImp>(Image::Rect{0, 0, 4, 4}, Image::RGBA, Image::HWC, DataType::U8));
  EXPECT_EQ(FdvdAligned_Context::flowPipelineKey(DataType::F16, 512, 256, rgba),
            "512x256-F16-0-1-0");
  EXPECT_EQ(FdvdAligned_Context::mainPipelineKey(DataType::F32, 5, 512, 256, rgba),
            "5x512x256-F32-0-1-0");
}

TEST_F(AlignedTest, FlowsArePerPairAndComputedOnce) {
  struct Case {
    int n;
    std::vector<std::string> keys;
  };
  const Case cases[] = {{1, {}},
                        {2, {"flow_9-10-(0,0->100,60)"}},
                        {5,
                         {"flow_8-9-(0,0->100,60)", "flow_9-10-(0,0->100,60)",
                          "flow_10-11-(0,0->100,60)", "flow_11-12-(0,0->100,60)"}}};
  for (const Case& k : cases) {
    TestHost h;
    frames(h, 100, 60, 6, 14);
    h.frame = 10;
    auto d = model();
    d->render(h, nullptr, false, modelInfo(settings(k.n)), 1);
    std::vector<std::string> computed;
    for (const std::string& key : k.keys) computed.push_back("cache " + key + " computed");
    EXPECT_EQ(callsStarting(h, "cache "), computed) << "N " << k.n;
    // The first render loads the denoiser, telling the host; the second
    // loads nothing and finds every flow.
    EXPECT_EQ(h.loadingStates(), (std::vector<int32_t>{1, 0}));
    expectDenoised(h, *d, k.n, 10, 1e-5f);
    d->render(h, nullptr, false, modelInfo(settings(k.n)), 1);
    EXPECT_EQ(h.loadingStates().size(), 2u);
    EXPECT_EQ(h.computeCount(), int(k.keys.size())) << "N " << k.n;
  }
  // Another output rectangle is another entry.
  TestHost h;
  frames(h, 100, 60, 6, 14);
  h.renderRect = {0, 0, 90, 60};
  h.frame = 10;
  model()->render(h, nullptr, false, modelInfo(settings(2)), 1);
  EXPECT_EQ(callsStarting(h, "cache "),
            (std::vector<std::string>{"cache flow_9-10-(0,0->90,60) computed"}));
}

// 96 x 64 in tiles of 96 with 32-pixel cores: three columns by two rows,
// each tile reading its own block of the flows.
TEST_F(AlignedTest, TilesRunRowsThenColumnsWithTheirFlowBlocks) {
  TestHost h;
  frames(h, 96, 64, 0, 8);
  h.frame = 4;
  auto d = model();
  d->render(h, nullptr, false, modelInfo(settings(5)), 1);
  expectDenoised(h, *d, 5, 4, 1e-5f);
  EXPECT_EQ(h.progress(),
            (std::vector<float>{0, 1 / 6.0f, 2 / 6.0f, 3 / 6.0f, 4 / 6.0f, 5 / 6.0f, 1}));
}

TEST_F(AlignedTest, CancelledAtTheFifthTileKeepsFourAndFreesTheWorker) {
  TestHost h;
  frames(h, 96, 64, 0, 0);
  h.cancelAtCheck = 5;  // N 1: no flows, one check per tile
  auto d = model();
  EXPECT_THROW(d->render(h, nullptr, false, modelInfo(settings(1)), 1), ML::CancellationException);
  EXPECT_EQ(h.progress().back(), 4 / 6.0f);
  expectDenoised(h, *d, 1, 0, 1e-5f, 4);
  // Both workers can be taken again.
  auto* pipeline = d->getComputeMainPipeline(DataType::F32, 1, kTile, kTile, inputOf(h, 0));
  auto both = std::async(std::launch::async, [&] {
    auto a = pipeline->queue.wait();
    auto b = pipeline->queue.wait();
    return a.number() + b.number();
  });
  ASSERT_EQ(both.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(both.get(), 1);
  // N 1 uploads an empty flow tensor.
  EXPECT_EQ(pipeline->workers[0]->flowTensor->shape(), (std::vector<int64_t>{0, 2, 24, 24}));
}

TEST_F(AlignedTest, TheNormaliserOnlyForValuesBeyondZeroToOne) {
  struct Case {
    DataType type;
    float scale;
    bool active;
  };
  for (const Case& k : {Case{DataType::U8, 1, false}, Case{DataType::F32, 1, false},
                        Case{DataType::F32, 12, true}}) {
    TestHost h;
    frames(h, 100, 60, 0, 4, k.scale, k.type);
    h.frame = 2;
    auto d = model();
    d->render(h, nullptr, false, modelInfo(settings(4)), 1);
    auto* pipeline = d->getComputeMainPipeline(DataType::F32, 4, kTile, kTile, inputOf(h, 0));
    EXPECT_EQ(
        pipeline->workers[0]->normalizer.isActive() || pipeline->workers[1]->normalizer.isActive(),
        k.active)
        << k.scale;
    if (!k.active) {
      // U8: the mean rounded to a step.
      expectDenoised(h, *d, 4, 2, k.type == DataType::U8 ? 0.03f : 1e-5f);
      continue;
    }
    // Active, the network's output is denormalised: finite, in the range.
    auto out = h.outputFor(2);
    for (int y = 0; y < 60; y += 7)
      for (int x = 0; x < 100; x += 7)
        ASSERT_TRUE(out->at(x, y, 2) >= -0.01f && out->at(x, y, 2) <= 12.01f * k.scale)
            << x << "," << y << ": " << out->at(x, y, 2);
  }
}

// A frame smaller than a tile fills part of each frame slot: the rest must
// not keep the previous, larger frame's pixels (slot 0 even the previous
// denoised tile).
TEST_F(AlignedTest, ASmallFrameAfterALargeOneAsIfRenderedFirst) {
  auto d = model();
  TestHost large;
  frames(large, 96, 96, 0, 6);
  large.frame = 3;
  d->render(large, nullptr, false, modelInfo(settings(5)), 1);
  TestHost small, fresh;
  for (TestHost* h : {&small, &fresh}) {
    for (int f = 0; f <= 6; ++f)
      h->setInputFrame(
          f, TestImage::make(40, 30, DataType::F32, Image::RGB,
                             [=](int x, int y, int c) { return sample(x, y, c, f + 5, 1); }));
    h->renderRect = {0, 0, 40, 30};
    h->outputType = DataType::F32;
    h->outputFormat = Image::RGB;
    h->frame = 3;
  }
  d->render(small, nullptr, false, modelInfo(settings(5)), 1);
  model()->render(fresh, nullptr, false, modelInfo(settings(5)), 1);
  auto a = small.outputFor(3), b = fresh.outputFor(3);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(a->at(x, y, c), b->at(x, y, c)) << x << "," << y;
  expectDenoised(small, *d, 5, 3, 1e-5f);
}

TEST_F(AlignedTest, RefusedBeforeAnyWork) {
  struct Case {
    const char* what;
    nlohmann::json params;
    const char* error;
  };
  const Case cases[] = {
      {"no frame count", {{"execH", kTile}, {"execW", kTile}}, "gives no \"numFrames\""},
      {"no frames", settings(0), "takes 0 frames, fewer than 1"},
      {"small tiles", settings(5, 64), "has tiles of 64x64, not larger than twice the overlap 32"},
  };
  for (const Case& k : cases) {
    TestHost h;
    frames(h, 40, 30, 0, 10);
    h.frame = 5;
    const std::string why =
        errorOf([&] { model()->render(h, nullptr, false, modelInfo(k.params), 1); });
    EXPECT_NE(why.find(k.error), std::string::npos) << k.what << ": " << why;
    EXPECT_NE(why.find("fdvda_test"), std::string::npos) << k.what << ": " << why;
    EXPECT_TRUE(h.loadingStates().empty()) << k.what;
  }
  // A window frame short of the output on the right.
  TestHost h;
  frames(h, 40, 30, 0, 10);
  h.setInputFrame(6, TestImage::make(39, 30, DataType::F32, Image::RGB));
  h.frame = 5;
  std::string why = errorOf([&] { model()->render(h, nullptr, false, modelInfo(settings(3)), 1); });
  EXPECT_NE(why.find("Input rect must fully cover output rect"), std::string::npos) << why;
  EXPECT_TRUE(callsStarting(h, "cache ").empty());
  // A denoiser that does not load: the host hears that the load ended.
  TestHost g;
  frames(g, 40, 30, 0, 10);
  g.frame = 5;
  why = errorOf(
      [&] { model()->render(g, nullptr, false, modelInfo(settings(3), "no_such_net"), 1); });
  EXPECT_NE(why.find("Error loading model"), std::string::npos) << why;
  EXPECT_EQ(g.loadingStates(), (std::vector<int32_t>{1, 0}));
}

// A back end that refits weights: one denoiser per tile size for every
// model id, each call registering its own id's weights.
TEST(AlignedRefit, OneNetworkPerTileSize) {
  ML::Testing::PluginFolders folders({{ENGINE_REFIT, "coreml"}});
  for (const char* name : {"a", "b"})
    std::ofstream(folders.models + "/" + name + ".nnk") << "1 1 0\n1\n";
  auto context = std::make_shared<ML::ModelContext>("coreml", 0, folders.models, folders.cache,
                                                    folders.backends);
  FdvdAligned_Context d(context, std::make_shared<ML::ModelCommon>(context));
  TestHost h;
  const auto a = modelInfo(settings(5), folders.models + "/a");
  const auto b = modelInfo(settings(5), folders.models + "/b");
  const auto first = d.getFdvdAligned_model(h, nullptr, 5, 512, 512, a);
  const auto second = d.getFdvdAligned_model(h, nullptr, 5, 512, 512, b);
  EXPECT_EQ(first.model, second.model);
  EXPECT_NE(first.refitId, -1);
  EXPECT_NE(first.refitId, second.refitId);
  EXPECT_EQ(ML::Testing::loadedCounter(folders.backendLibrary("coreml"), "engineLoadCount"), 1);
  EXPECT_EQ(ML::Testing::loadedCounter(folders.backendLibrary("coreml"), "engineRefitCount"), 2);
  EXPECT_EQ(h.loadingStates(), (std::vector<int32_t>{1, 0}));  // the one load
  d.getFdvdAligned_model(h, nullptr, 5, 256, 256, a);          // another tile size
  EXPECT_EQ(ML::Testing::loadedCounter(folders.backendLibrary("coreml"), "engineLoadCount"), 2);
}

// A back end that takes half-precision tensors (computing in float
// inside): networks, flows and pipelines in F16, and the scalar input one
// in half bits, as the denoiser reads it. "den" adds its scalar input to
// nothing (a 1 x 1 weight of 0).
TEST(AlignedHalf, HalfTensorsAndTheScalarOne) {
  ML::Testing::PluginFolders folders({{ENGINE_F16, "coreml"}});
  std::ofstream(folders.models + "/den.nnk") << "1 2 0\n0\n";
  auto context = std::make_shared<ML::ModelContext>("coreml", 0, folders.models, folders.cache,
                                                    folders.backends);
  FdvdAligned_Context d(context, std::make_shared<ML::ModelCommon>(context));
  TestHost h;
  const auto network = d.getFdvdAligned_model(h, nullptr, 5, kTile, kTile,
                                              modelInfo(settings(5), folders.models + "/den"));
  EXPECT_EQ(network.computeType, DataType::F16);
  EXPECT_EQ(network.refitId, -1);
  EXPECT_EQ(d.getFlowModel(kTile, kTile).computeType, DataType::F16);
  const auto frame = TestImage::make(kTile, kTile, DataType::F32, Image::RGB);
  EXPECT_EQ(FdvdAligned_Context::mainPipelineKey(network.computeType, 5, kTile, kTile, frame),
            "5x96x96-F16-0-0-9");
  // Flow blocks of half samples: 2 pairs x 2 channels per quarter-size pixel.
  const int64_t block = 24 * 24 * 4 * 2;
  EXPECT_EQ(ML::tileFlowBytesOf(DataType::F16, kTile, kTile), block);
  auto* flows = d.getComputeFlowPipeline(DataType::F16, kTile, kTile, frame);
  EXPECT_EQ(flows->tileFlowBytes, block);
  EXPECT_EQ(flows->workers[0]->output->dataType(), DataType::F16);
  auto* pipeline = d.getComputeMainPipeline(DataType::F16, 5, kTile, kTile, frame);
  for (const auto& worker : pipeline->workers) {
    EXPECT_EQ(worker->flowHost.size(), size_t(4 * block));
    EXPECT_EQ(worker->flowTensor->dataType(), DataType::F16);
    uint16_t scalar = 0;
    worker->scalarInput->get(&scalar);
    EXPECT_EQ(scalar, 0x3C00);
    // The network reads it as one.
    auto in = context->createTensor({1, 1, 2, 2}, DataType::F16);
    auto out = context->createTensor({1, 1, 2, 2}, DataType::F16);
    const uint16_t zeros[4] = {};
    in->set(zeros);
    network.model->run({in, worker->scalarInput}, {out}, -1);
    uint16_t got[4] = {};
    out->get(got);
    for (uint16_t v : got) EXPECT_EQ(v, 0x3C00);
  }
}

// An input image that counts the reads of its pixels.
class CountingImage : public Image, public ML::ReferenceImp {
public:
  CountingImage(Ptr<Image> image, std::atomic<int>& reads)
      : image(std::move(image)), reads(reads) {}
  Rect getRect() const override { return image->getRect(); }
  int32_t getDataType() const override { return image->getDataType(); }
  int32_t getChannelFormat() const override { return image->getChannelFormat(); }
  int32_t getMemoryLayout() const override { return image->getMemoryLayout(); }
  void* getData() override {
    ++reads;
    return image->getData();
  }
  const void* getData() const override {
    ++reads;
    return static_cast<const Image&>(*image).getData();
  }
  void setData(void*) override {}
  int32_t getRowBytes() const override { return image->getRowBytes(); }
  int32_t getChannelBytes() const override { return image->getChannelBytes(); }

private:
  Ptr<Image> image;
  std::atomic<int>& reads;
};

class CountingHost : public TestHost {
public:
  ML::Result<Ptr<Image>> getInputImage(MLCallContext* c, int32_t frameNumber, Image::Rect rect,
                                       ML::Plugin::ImageSelector which) override {
    auto r = TestHost::getInputImage(c, frameNumber, rect, which);
    if (r.value) r.value = Ptr<Image>(ML::make<CountingImage>(r.value, reads));
    return r;
  }
  std::atomic<int> reads{0};
};

// The normaliser's scan reads every tile of the window once more, except
// for U8 frames, which cannot leave 0..1. One frame: no flows read pixels.
TEST_F(AlignedTest, EightBitFramesSkipTheScan) {
  int reads[2] = {};
  const DataType types[2] = {DataType::U8, DataType::F32};
  for (int t = 0; t < 2; ++t) {
    CountingHost h;
    frames(h, 100, 60, 0, 0, 1, types[t]);
    model()->render(h, nullptr, false, modelInfo(settings(1)), 1);
    reads[t] = h.reads.load();
  }
  EXPECT_GT(reads[0], 0);
  EXPECT_EQ(reads[1], 2 * reads[0]);
}

// A host whose cache hands back a flow entry of another size.
class ShortCacheHost : public TestHost {
public:
  ML::Result<Ptr<ML::Buffer>> getCachedBuffer(MLCallContext* c, void* data,
                                              const ML::StringPtr& key, uint64_t bytes,
                                              ML::Plugin::ComputeCallback compute) override {
    if (ML::text(key).rfind("flow_", 0) == 0)
      return {0, nullptr, Ptr<ML::Buffer>(ML::make<ML::Testing::TestBuffer>(bytes - 4))};
    return TestHost::getCachedBuffer(c, data, key, bytes, compute);
  }
};

TEST_F(AlignedTest, AFlowEntryOfAnotherSizeIsRefused) {
  ShortCacheHost h;
  frames(h, 40, 30, 0, 10);
  h.frame = 5;
  const std::string why =
      errorOf([&] { model()->render(h, nullptr, false, modelInfo(settings(3)), 1); });
  EXPECT_NE(why.find("the cached flow flow_4-5-(0,0->40,30) holds"), std::string::npos) << why;
}

// Counts the main passes running at once: a pass reports 0 when it has its
// worker and 1 as its last step.
class PassCountingHost : public TestHost {
public:
  void setProgress(MLCallContext* c, float value) override {
    TestHost::setProgress(c, value);
    if (value == 0) {
      const int now = ++running;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
    } else if (value == 1) {
      --running;
    }
  }
  static std::atomic<int> running, most;
};
std::atomic<int> PassCountingHost::running{0}, PassCountingHost::most{0};

TEST_F(AlignedTest, ThreeRendersAtOnce) {
  auto d = model();
  const auto info = modelInfo(settings(5));
  PassCountingHost hosts[3];
  for (int t = 0; t < 3; ++t) {
    frames(hosts[t], 96, 64, 0, 10);
    hosts[t].frame = 3 + t;
  }
  std::vector<std::future<void>> runs;
  for (int t = 0; t < 3; ++t)
    runs.push_back(
        std::async(std::launch::async, [&, t] { d->render(hosts[t], nullptr, false, info, 1); }));
  for (auto& r : runs) ASSERT_EQ(r.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  for (int t = 0; t < 3; ++t) {
    runs[size_t(t)].get();
    expectDenoised(hosts[t], *d, 5, 3 + t, 1e-5f);
  }
  EXPECT_LE(PassCountingHost::most.load(), 2);  // two workers
  EXPECT_GE(PassCountingHost::most.load(), 1);
}

}  // namespace
