// The denoiser on the real back end with the generated test stages: "mean"
// averages three frames in both stages, "box" filters the average 3 x 3 in
// stage 2. What render asks of the host, stage-model names and keys, the
// stage-1 windows the cache keeps, the result against the frames' own
// weights and against numpy, the worker bound, and the chain from the
// host through the built plug-in.
#include "ml/nerova/fastdvdnet.h"

#include <Imath/half.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "ml/nerova/mlfiles.h"
#include "ml/nerova/modelcommon.h"
#include "ml/nerova/tests/denoisefixture.h"
#include "ml/nerova/tests/mltest.h"
#include "testing/testutil.h"

namespace {

using ML::DataType;
using ML::FastDVDNet_Context;
using ML::Image;
using ML::Ptr;
using ML::Testing::rampFrame;
using ML::Testing::TestHost;
using ML::Testing::TestImage;

// Builds a model record in memory. The id matters beyond its label, since stage model paths are
// formed from it: "mean" leads to "mean_stage1" and "mean_stage2". Each number in tiles becomes
// one square tile size, so {128} offers 128 x 128 alone.
ML::ModelInfo modelInfo(const std::string& id, std::vector<int> tiles) {
  nlohmann::json sizes = nlohmann::json::array();
  for (int t : tiles) sizes.push_back({{"execH", t}, {"execW", t}});
  return ML::ModelInfo({{"modelType", "fdvd"},
                        {"modelId", id},
                        {"modelDisplayName", id},
                        {"modelDescription", id},
                        {"params", {{"availableTileSizes", sizes}}}});
}

// Records what the plug-in asks of it.
class RecordingHost : public TestHost {
public:
  // Each override notes the request before passing it on, so a request that then fails is still on
  // record.
  ML::Result<Ptr<Image>> getInputImage(MLCallContext* c, int32_t f, Image::Rect r,
                                       ML::Plugin::ImageSelector s) override {
    inputsAsked.push_back(f);
    return TestHost::getInputImage(c, f, r, s);
  }
  ML::Result<Ptr<Image>> getOutputImage(MLCallContext* c, int32_t f,
                                        ML::Plugin::ImageSelector s) override {
    ++outputsAsked;
    return TestHost::getOutputImage(c, f, s);
  }
  // With shortBuffers set, the answer is a buffer of half the asked size and compute is not
  // called, so the denoiser itself has to notice the missing bytes. The key is recorded in both
  // cases.
  ML::Result<Ptr<ML::Buffer>> getCachedBuffer(MLCallContext* c, void* data,
                                              const ML::StringPtr& key, uint64_t bytes,
                                              ML::Plugin::ComputeCallback compute) override {
    keys.push_back(ML::text(key));
    if (shortBuffers)
      return {0, nullptr, Ptr<ML::Buffer>(ML::make<ML::Testing::TestBuffer>(bytes / 2))};
    return TestHost::getCachedBuffer(c, data, key, bytes, compute);
  }
  std::vector<int32_t> inputsAsked;
  int outputsAsked = 0;
  std::vector<std::string> keys;
  bool shortBuffers = false;
};

class DenoiseTest : public testing::Test {
protected:
  // Frames first - 2 .. last + 2 of the size, output in the same format.
  void frames(TestHost& h, int w, int ht, DataType type, Image::ChannelFormat format, int first,
              int last) {
    // A frame is denoised from two neighbours on each side, so rendering 10 and 11 needs frames 8
    // to 13 installed.
    for (int f = first - 2; f <= last + 2; ++f)
      h.setInputFrame(f, rampFrame(w, ht, type, format, f));
    h.renderRect = {0, 0, w, ht};
    h.outputType = type;
    h.outputFormat = format;
  }
  // Each call gives a denoiser with its own ModelCommon over the shared context. Tests about state
  // carried between renders hold on to one; tests that need a cold start call this again.
  std::shared_ptr<FastDVDNet_Context> denoiser() {
    return std::make_shared<FastDVDNet_Context>(context,
                                                std::make_shared<ML::ModelCommon>(context));
  }
  void render(FastDVDNet_Context& d, TestHost& h, const ML::ModelInfo& info, int frame) {
    h.frame = frame;
    d.render(h, nullptr, false, info, 1);
  }
  // The expected mean result: f-2 .. f+2 weighted 1, 2, 3, 2, 1 over 9.
  static float weighted(TestHost& h, int frame, int x, int y, int c) {
    // Stage 1 averages (f-2, f-1, f), (f-1, f, f+1) and (f, f+1, f+2), and stage 2 averages those
    // three results. Frame f is in all three windows, its neighbours in two and the outer frames
    // in one, each at 1/3 of 1/3, which gives 1, 2, 3, 2, 1 over 9.
    static const float weights[5] = {1, 2, 3, 2, 1};
    float sum = 0;
    for (int k = 0; k < 5; ++k) sum += weights[k] * inputOf(h, frame - 2 + k)->at(x, y, c);
    return sum / 9.0f;
  }
  // Goes through the host's virtual call, so on a RecordingHost it adds to inputsAsked as well:
  // check that list before reading inputs back. The cast relies on the host's input images being
  // TestImage objects, as frames installs them.
  static Ptr<TestImage> inputOf(TestHost& h, int frame) {
    auto r = h.getInputImage(nullptr, frame, {0, 0, 0, 0}, {0, -1});
    return Ptr<TestImage>(static_cast<TestImage*>(r.value.get()));
  }

  std::shared_ptr<ML::ModelContext> context = ML::Testing::realModelContext();
};

TEST_F(DenoiseTest, FetchOnlyAsksForTheFramesAndComputesNothing) {
  RecordingHost h;
  frames(h, 40, 30, DataType::F32, Image::RGB, 10, 10);
  h.frame = 10;
  denoiser()->render(h, nullptr, true, modelInfo("mean", {128}), 1);
  EXPECT_EQ(h.outputsAsked, 1);
  EXPECT_EQ(h.inputsAsked, (std::vector<int32_t>{8, 9, 10, 11, 12}));
  EXPECT_TRUE(h.keys.empty());
  EXPECT_TRUE(h.loadingStates().empty());  // no model loaded
  // A rendered sample here would be near 0.24 (0.015 + 0.025 + 0.2 from the ramp, give or take
  // 0.05 of noise), so zero shows that the output was requested but not written.
  EXPECT_EQ(h.outputFor(10)->at(5, 5, 0), 0.0f);
}

TEST_F(DenoiseTest, StageModelNamesAndKeys) {
  struct Case {
    const char *backend, *version, *path;
  };
  // For "coreml" the major version decides: 11 takes the TorchScript file, 12 and up the graph
  // model named after the tile size. A version without a minor part must parse too. The other back
  // end gets just the folder name.
  const Case cases[] = {{"coreml", "11.7", "denoise_a_stage1/model.pt"},
                        {"coreml", "13.0", "denoise_a_stage1/denoise_a_stage1_512x512"},
                        {"coreml", "12", "denoise_a_stage1/denoise_a_stage1_512x512"},
                        {"other", "11.7", "denoise_a_stage1"}};
  for (const Case& k : cases)
    EXPECT_EQ(FastDVDNet_Context::stageModelPath(k.backend, k.version, "denoise_a", 1, 512, 512),
              k.path)
        << k.backend << " " << k.version;
  // A version that does not start with a number is an error, not a silent fall back to one of the
  // two model forms.
  EXPECT_THROW(FastDVDNet_Context::stageModelPath("coreml", "x.1", "denoise_a", 1, 512, 512),
               std::invalid_argument);
  // Without refitting, the id is part of the key and keeps the networks of A and B apart. With
  // refitting it is left out, so models of one tile size and stage share a network.
  EXPECT_EQ(FastDVDNet_Context::stageModelKey(512, 512, 1, false, "A"), "512x512x1xA");
  EXPECT_EQ(FastDVDNet_Context::stageModelKey(512, 512, 1, false, "B"), "512x512x1xB");
  EXPECT_EQ(FastDVDNet_Context::stageModelKey(512, 512, 1, true, "A"), "512x512x1");
  // The image is 4 x 4 and U8, yet the key begins with 512x512-F32: tile size and tensor type come
  // from the arguments, not from the image.
  const Ptr<Image> rgba(
      ML::make<ML::ImageImp>(Image::Rect{0, 0, 4, 4}, Image::RGBA, Image::HWC, DataType::U8));
  EXPECT_EQ(FastDVDNet_Context::pipelineKey(DataType::F32, 512, 512, rgba), "512x512-F32-0-1-0");
  // The first argument is the window's first frame, not its middle one, and the rectangle is
  // written as x range, then y range. Neither the tile size nor the model is in this key.
  EXPECT_EQ(ML::FastDVDNet_Pipeline::intermediateKey(10, {0, 0, 1920, 1080}),
            "fdvd_s1:10/11/12-0:1920x0:1080");
}

TEST_F(DenoiseTest, MeanStagesWeighTheFiveFramesAndReuseTwoWindows) {
  RecordingHost h;
  frames(h, 100, 70, DataType::F32, Image::RGB, 10, 11);
  auto d = denoiser();
  const auto info = modelInfo("mean", {128});
  render(*d, h, info, 10);
  // One computation per stage-1 window. Stage 2 goes straight to the output and is not cached.
  EXPECT_EQ(h.computeCount(), 3);
  EXPECT_EQ(h.keys,
            (std::vector<std::string>{"fdvd_s1:8/9/10-0:100x0:70", "fdvd_s1:9/10/11-0:100x0:70",
                                      "fdvd_s1:10/11/12-0:100x0:70"}));
  EXPECT_EQ(h.loadingStates(), (std::vector<int32_t>{1, 0, 1, 0}));  // the two stages, once
  auto out = h.outputFor(10);
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 100; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(out->at(x, y, c), weighted(h, 10, x, y, c), 1e-6) << x << "," << y;
  h.keys.clear();
  render(*d, h, info, 11);
  // Frame 11 needs the windows starting at 9, 10 and 11. All three are still requested by key, but
  // the host already holds the first two, so the count rises from 3 to 4.
  EXPECT_EQ(h.computeCount(), 4);  // only (11, 12, 13) is new
  EXPECT_EQ(h.keys[2], "fdvd_s1:11/12/13-0:100x0:70");
  EXPECT_EQ(h.loadingStates().size(), 4u);
  // The last pixel and last channel of the frame, where a tile that was clipped or placed wrongly
  // would show.
  EXPECT_NEAR(h.outputFor(11)->at(99, 69, 2), weighted(h, 11, 99, 69, 2), 1e-6);
}

TEST_F(DenoiseTest, BoxStageAtFullHdEqualsNumpyOverTheWholeFrame) {
  const int w = 1920, ht = 1080;
  const std::string dir = MakeTempDir("denoiseoracle");
  TestHost h;
  frames(h, w, ht, DataType::F32, Image::RGB, 0, 0);
  // Files in0 to in4 hold frames -2 to 2, oldest first. Each stream is a temporary that closes at
  // the end of its statement, so the data is on disk before the script starts. A pixel is 12
  // bytes, three floats.
  for (int k = 0; k < 5; ++k) {
    auto in = inputOf(h, k - 2);
    std::ofstream(dir + "/in" + std::to_string(k), std::ios::binary)
        .write(static_cast<const char*>(in->getData()), std::streamsize(w) * ht * 12);
  }
  const std::string command = "/usr/bin/python3 '" + std::string(DENOISE_ORACLE) + "' '" + dir +
                              "/in' '" + dir + "/out' " + std::to_string(w) + " " +
                              std::to_string(ht);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string expected = ML::Util::readBinaryFile(dir + "/out");
  // Must hold before the bytes are read as floats below, or a short file would be read past its
  // end.
  ASSERT_EQ(expected.size(), size_t(w) * ht * 12);
  const auto* want = reinterpret_cast<const float*>(expected.data());
  for (int tile : {256, 512}) {
    // A fresh host for each tile size matters: the stage-1 keys do not name the tile size, so a
    // shared cache would hand the windows computed with 256 to the run with 512.
    TestHost run;
    frames(run, w, ht, DataType::F32, Image::RGB, 0, 0);
    render(*denoiser(), run, modelInfo("box", {tile}), 0);
    const auto* got = static_cast<const float*>(run.outputFor(0)->getData());
    int bad = 0;
    // The comparison is negated so that a NaN counts as a mismatch, which a plain "greater than"
    // would let through. Five reports per tile size are enough to see a pattern without flooding
    // the log.
    for (size_t i = 0; i < size_t(w) * ht * 3 && bad < 5; ++i)
      if (!(std::fabs(got[i] - want[i]) <= 1e-5f)) {
        ++bad;
        ADD_FAILURE() << "tile " << tile << " sample " << i << ": " << got[i] << " vs " << want[i];
      }
  }
}

// Tile buffers kept the pixels of an earlier, larger frame where a tile is
// only partly filled: the box stage reads them at the frame's edge.
TEST_F(DenoiseTest, ASmallFrameAfterALargeOneAsIfRenderedFirst) {
  const auto info = modelInfo("box", {128});
  auto d = denoiser();
  TestHost large;
  // 300 x 200 spans several tiles of 128 and fills the buffers; the 90 x 50 frame after it covers
  // only part of one tile.
  frames(large, 300, 200, DataType::F32, Image::RGB, 0, 0);
  render(*d, large, info, 0);
  TestHost small, alone;
  frames(small, 90, 50, DataType::F32, Image::RGB, 0, 0);
  frames(alone, 90, 50, DataType::F32, Image::RGB, 0, 0);
  render(*d, small, info, 0);
  render(*denoiser(), alone, info, 0);
  // Compared bit for bit over all 54000 bytes: the same input through the same stages must not
  // depend on what the denoiser rendered before, not even in the last digit.
  EXPECT_EQ(std::memcmp(small.outputFor(0)->getData(), alone.outputFor(0)->getData(), 90 * 50 * 12),
            0);
}

TEST_F(DenoiseTest, AtMostTwoTileLoopsAtOnce) {
  auto d = denoiser();
  const auto info = modelInfo("mean", {128});
  // One host per run, so that no run is served from a window another has cached and each does its
  // own tile work.
  std::vector<std::unique_ptr<TestHost>> hosts;
  for (int i = 0; i < 3; ++i) {
    hosts.push_back(std::make_unique<TestHost>());
    frames(*hosts.back(), 200, 150, DataType::F32, Image::RGB, 0, 0);
  }
  std::vector<std::future<void>> runs;
  // The index is captured by value because the loop moves on while the task runs; the denoiser,
  // hosts and info are captured by reference and outlive the tasks.
  for (int i = 0; i < 3; ++i)
    runs.push_back(std::async(std::launch::async, [&, i] { render(*d, *hosts[i], info, 0); }));
  for (auto& r : runs) {
    ASSERT_EQ(r.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    // Rethrows in the test's own thread whatever the render threw.
    r.get();
  }
  // The same tile size, type and image format lead to the pipeline the three renders shared, so
  // its peak count covers them all. The lower bound of 1 catches a pipeline that never ran, which
  // would meet the upper bound trivially.
  const auto pipeline = d->getPipeline(DataType::F32, 128, 128, Ptr<Image>(inputOf(*hosts[0], 0)));
  EXPECT_GE(pipeline->mostTileLoopsForTests(), 1);
  EXPECT_LE(pipeline->mostTileLoopsForTests(), 2);
  for (auto& h : hosts) EXPECT_NEAR(h->outputFor(0)->at(7, 7, 0), weighted(*h, 0, 7, 7, 0), 1e-6);
}

TEST_F(DenoiseTest, ShortCachedBuffersAndMissingImagesAreRefused) {
  RecordingHost h;
  frames(h, 40, 30, DataType::F32, Image::RGB, 0, 0);
  // The window needs 40 x 30 x 3 floats, 14400 bytes, and the host hands out 7200.
  h.shortBuffers = true;
  EXPECT_NE(errorOf([&] {
              render(*denoiser(), h, modelInfo("mean", {128}), 0);
            }).find("fewer than the 14400"),
            std::string::npos);
  EXPECT_EQ(h.outputFor(0)->at(0, 0, 0), 0.0f);
  TestHost missing;
  frames(missing, 40, 30, DataType::F32, Image::RGB, 5, 5);
  missing.readOnly = true;
  EXPECT_NE(errorOf([&] {
              render(*denoiser(), missing, modelInfo("mean", {128}), 5);
            }).find("No output image"),
            std::string::npos);
}

// Half model tensors and the gammas: the stages run in the models' gamma
// 2.2, between conversions from and back to the host's 1.0.
TEST_F(DenoiseTest, HalfModelTensorsInTheModelsGamma) {
  // The free dimensions are fixed to the 128 x 128 tile that the plan and the pipeline below use;
  // the three have to agree.
  const nlohmann::json options = {{"enable_refit", false},
                                  {"free_dim_overrides", {{"height", 128}, {"width", 128}}}};
  auto stage1 = context->loadModel("mean_stage1/model.pt", options);
  auto stage2 = context->loadModel("mean_stage2/model.pt", options);
  TestHost h;
  frames(h, 150, 100, DataType::F32, Image::RGB, 3, 3);
  // The test drives the pipeline directly instead of through render, so it fetches the output and
  // the five inputs itself, oldest input first.
  auto out = h.getOutputImage(nullptr, 3, {0, -1}).value;
  std::vector<Ptr<Image>> inputs;
  for (int f = 1; f <= 5; ++f) inputs.push_back(Ptr<Image>(inputOf(h, f)));
  auto d = denoiser();
  // A margin of 48 on both sides leaves cores of 32 in a tile of 128, so the 150 x 100 area takes
  // several tiles in each direction.
  const auto& plan = ML::TiledExecution::pickExecutionPlan({0, 0, 150, 100}, {{128, 128}}, 48);
  auto pipeline = d->getPipeline(DataType::F16, 128, 128, inputs[0]);
  pipeline->run(h, nullptr, stage1, -1, stage2, -1, DataType::F16, plan, 3, 2.2f, 1.0f, inputs,
                out);
  auto image = h.outputFor(3);
  const float weights[5] = {1, 2, 3, 2, 1};
  for (int y = 0; y < 100; y += 3)
    for (int x = 0; x < 150; x += 3)
      for (int c = 0; c < 3; ++c) {
        float sum = 0;
        for (int k = 0; k < 5; ++k) {
          const float v = inputOf(h, 1 + k)->at(x, y, c);
          // The noise can push a ramp sample slightly below zero, and a fractional power of a
          // negative number is NaN. The power is therefore taken of the magnitude and the sign put
          // back: 0.5 becomes about 0.73, -0.5 about -0.73.
          sum += weights[k] * std::copysign(std::pow(std::fabs(v), 1.0f / 2.2f), v);
        }
        const float m = sum / 9.0f;
        // The average is formed in the models' gamma and only then raised to 2.2. The tolerance is
        // wide because halves just below 1 are about 0.0005 apart and the power of 2.2 magnifies
        // their rounding.
        ASSERT_NEAR(image->at(x, y, c), std::copysign(std::pow(std::fabs(m), 2.2f), m), 4e-3)
            << x << "," << y << "," << c;
      }
}

// Decided: a core that starts before the available area raises an error and
// writes nothing to standard output.
TEST(TilePlacement, ShiftedInwardClippedOrRefused) {
  using P = ML::TilePlacement;
  // In a placement, start and length say which samples of the area the tile covers, and offset is
  // where the core begins within it, so start + offset is the core's own position.
  auto same = [](P a, P b) {
    return a.start == b.start && a.length == b.length && a.offset == b.offset;
  };
  EXPECT_TRUE(
      same(ML::placeTile(0, -48, 80, 0, 300), {0, 128, 0}));  // first tile, moved to the area
  EXPECT_TRUE(same(ML::placeTile(0, -48, 80, 0, 100), {0, 100, 0}));  // and clipped to it
  // Reaching 144 in an area that ends at 100, the tile moves back by 44 to -28 and is then cut to
  // start at 0. The core stays at 64, so its offset becomes 64.
  EXPECT_TRUE(
      same(ML::placeTile(64, 16, 144, 0, 100), {0, 100, 64}));  // shifted back, area too short
  EXPECT_TRUE(same(ML::placeTile(64, 16, 144, 0, 300), {16, 128, 48}));
  // The tile would end at 336, so it moves back by 36 to end at 300. Its start is 172 and the core
  // at 256 lies 84 into it.
  EXPECT_TRUE(same(ML::placeTile(256, 208, 336, 0, 300), {172, 128, 84}));
  testing::internal::CaptureStdout();
  EXPECT_NE(errorOf([] { ML::placeTile(5, -10, 118, 10, 300); }).find("before the available area"),
            std::string::npos);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The chain host -> built plug-in -> back end, on 8-bit BGR, float and half
// frames, with device 0 and then 1.
TEST(DenoiseChain, HostPluginBackEnd) {
  const std::string models = MakeTempDir("denoisechain");
  // Links let the config file written next sit beside the models without touching the shared test
  // models folder.
  for (const char* entry : {"imgcvt", "mean_stage1", "mean_stage2"})
    std::filesystem::create_directory_symlink(std::string(ML_TESTMODELS) + "/" + entry,
                                              models + "/" + entry);
  std::ofstream(models + "/denoiser_config.json")
      << R"({"availableModels": [{"modelType": "fdvd", "modelId": "mean", "modelDisplayName": "Mean",
            "modelDescription": "Test stages", "params": {"availableTileSizes": [{"execH": 128, "execW": 128}]}}]})";
  // RTLD_NOW resolves the plug-in's functions at once, so a missing one fails here with a readable
  // message instead of in the middle of a render.
  void* lib = dlopen((std::string(ML_SDK) + "/libNerova.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto main = reinterpret_cast<ML::Plugin::MainEntry>(dlsym(lib, "mlMain"));
  auto shutdown = reinterpret_cast<ML::Plugin::ShutdownEntry>(dlsym(lib, "mlShutdown"));
  ASSERT_NE(main, nullptr);
  struct Case {
    DataType type;
    Image::ChannelFormat format;
    float tolerance;
  };
  // Rounding to whole 8-bit levels is off by at most half a level, so 0.51 accepts it and refuses
  // an error of a full level.
  const Case cases[] = {{DataType::U8, Image::BGR, 0.51f},
                        {DataType::F32, Image::RGB, 1e-6f},
                        {DataType::F16, Image::RGB, 2e-3f}};
  for (int device : {0, 1})
    for (const Case& k : cases) {
      SCOPED_TRACE(std::to_string(device) + "/" + std::to_string(int(k.type)));
      TestHost h;
      h.modelsFolder = models;
      // A new cache folder for each case, so that no case finds files left by an earlier one.
      h.cacheFolder = MakeTempDir("denoisechaincache");
      h.deviceId = device;
      h.targetValue = 1;
      h.frame = 3;
      for (int f = 1; f <= 5; ++f) h.setInputFrame(f, rampFrame(150, 90, k.type, k.format, f));
      h.renderRect = {0, 0, 150, 90};
      h.outputType = k.type;
      h.outputFormat = k.format;
      // Both calls go to the same host, mode 1 before mode 4, and the output is read only after
      // the second.
      h.mode = 1;
      ASSERT_EQ(main(&h, nullptr), 0);
      h.mode = 4;
      ASSERT_EQ(main(&h, nullptr), 0) << (h.logger.lines().empty() ? "" : h.logger.lines().back());
      auto out = h.outputFor(3);
      for (int y = 0; y < 90; y += 7)
        for (int x = 0; x < 150; x += 7)
          for (int c = 0; c < 3; ++c) {
            // The expected value is taken channel by channel from the host's own images. The ramp
            // is shifted by a quarter of its range per channel, so a BGR frame coming back with
            // channels swapped would fail.
            float sum = 0;
            const float weights[5] = {1, 2, 3, 2, 1};
            for (int i = 0; i < 5; ++i) {
              auto r = h.getInputImage(nullptr, 1 + i, {0, 0, 0, 0}, {0, -1});
              sum += weights[i] * static_cast<TestImage*>(r.value.get())->at(x, y, c);
            }
            ASSERT_NEAR(out->at(x, y, c), sum / 9.0f,
                        k.tolerance * (k.type == DataType::U8 ? 1.0f : 1.0f))
                << x << "," << y << "," << c;
          }
    }
  // Has to come before dlclose, since the function's code lies in the library. The hosts and their
  // images are already gone, each at the end of its loop turn.
  if (shutdown) shutdown();
  dlclose(lib);
}

}  // namespace
