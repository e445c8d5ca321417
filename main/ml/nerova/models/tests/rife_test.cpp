// The frame-interpolation model on the tiny networks: the choice of frames
// from the frame time, the render state's checks, the padding from the
// motion, the copy path, and tiled interpolation with its progress, ramps,
// cancellation and failures.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "ml/nerova/models/raftcontext.h"
#include "ml/nerova/models/rafttempstate.h"
#include "ml/nerova/models/rifecontext.h"
#include "ml/nerova/models/riferenderstate.h"
#include "ml/nerova/models/tests/flowfixture.h"
#include "ml/nerova/tests/mltest.h"
#include "testing/testutil.h"

namespace {

using namespace ML::Testing;
using ML::DataType, ML::Image, ML::Ptr;

ML::ModelInfo rifeModel(int exec, const std::string& maxModel = "flow_max") {
  return flowModel(
      "rife", "rife_tiny", exec, exec,
      {{"flowEst",
        {{"execH", 96}, {"execW", 128}, {"modelId", "raft_tiny"}, {"maxModelId", maxModel}}}});
}

class RifeTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    rife = std::make_unique<ML::RIFE::Context>(context, common);
    host.outputType = DataType::F32;
    host.outputFormat = Image::RGB;
  }
  // Frames `first` and first + 1 of the size: two textures moved apart.
  void frames(int w, int h, int first, int dx = 5, int dy = -3) {
    host.setInputFrame(first, movedTexture(w, h, 0, 0));
    host.setInputFrame(first + 1, movedTexture(w, h, dx, dy));
    host.renderRect = {0, 0, w, h};
  }
  void render(const ML::ModelInfo& entry, float t, bool prepareOnly = false) {
    host.floatParams[400] = t;
    rife->render(host, nullptr, prepareOnly, entry, 5);
  }
  // The largest difference of the output from (1 - t) a + t b.
  float worstFromBlend(int first, float t) {
    auto a = frameOf(first), b = frameOf(first + 1), out = host.outputFor(host.frame);
    float worst = 0;
    for (int y = 0; y < out->height(); ++y)
      for (int x = 0; x < out->width(); ++x)
        for (int c = 0; c < 3; ++c)
          worst = std::max(
              worst, std::fabs(out->at(x, y, c) - ((1 - t) * a->at(x, y, c) + t * b->at(x, y, c))));
    return worst;
  }
  Ptr<TestImage> frameOf(int n) {
    auto r = host.getInputImage(nullptr, n, {}, {0, -1});
    return Ptr<TestImage>(static_cast<TestImage*>(r.value.get()));
  }

  std::unique_ptr<ML::RIFE::Context> rife;
};

TEST_F(RifeTest, TheFrameTimeChoosesTheFramesWhateverTheOutputFrame) {
  const struct {
    float t;
    bool interpolate;
    std::vector<int32_t> frames;
    float fraction;
  } cases[] = {
      {12.0f, false, {12}, 0.0f},       {12.0005f, false, {12}, 0.0005f},
      {12.9995f, false, {13}, 0.9995f}, {12.5f, true, {12, 13}, 0.5f},
      {-0.25f, true, {-1, 0}, 0.75f},   {-1.0f, false, {-1}, 0.0f},
  };
  for (int f = -2; f <= 14; ++f) host.setInputFrame(f, movedTexture(8, 6, f, 0));
  host.renderRect = {0, 0, 8, 6};
  for (const auto& k : cases)
    for (int32_t output : {0, 40}) {
      host.frame = output;
      host.floatParams[400] = k.t;
      const ML::RIFE::RenderState s(host, nullptr, rifeModel(64), 5);
      EXPECT_EQ(s.interpolate, k.interpolate) << k.t;
      EXPECT_EQ(s.frames, k.frames) << k.t;
      EXPECT_NEAR(s.timeFraction, k.fraction, 1e-6) << k.t;
      EXPECT_EQ(s.inputs.size(), k.frames.size()) << k.t;
    }
  EXPECT_TRUE(
      host.logger.has("[V] Attempting to interpolate frames at t=12.000500 . Render will just copy "
                      "input frame 12 to output"));
  // A host without the frame time answers -1, a frame time like any other.
  host.floatParams.clear();
  EXPECT_EQ(ML::RIFE::RenderState(host, nullptr, rifeModel(64), 5).frames,
            std::vector<int32_t>{-1});
  for (float t :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e9f}) {
    host.floatParams[400] = t;
    const std::string why =
        errorOf([&] { ML::RIFE::RenderState(host, nullptr, rifeModel(64), 5); });
    EXPECT_EQ(why.rfind("src/Plugin/Models/RIFE/RenderState:", 0), 0u) << why;
    EXPECT_NE(why.find("is not a usable frame number"), std::string::npos) << why;
  }
}

TEST_F(RifeTest, RenderStateChecks) {
  host.renderRect = {0, 0, 8, 6};
  host.floatParams[400] = 12.5f;
  const auto state = [&] { ML::RIFE::RenderState(host, nullptr, rifeModel(64), 5); };
  host.setInputFrame(12, TestImage::make(8, 6, DataType::F32, Image::RGB));
  host.missing = {13};
  EXPECT_NE(errorOf(state).find("No input image returned by host for frame 13"), std::string::npos);
  host.missing.clear();
  const auto planar = [](Ptr<TestImage> image) {
    image->reportLayout(Image::CHW);
    return image;
  };
  const struct {
    Ptr<TestImage> second;
    const char* why;
  } cases[] = {
      {TestImage::make(8, 5, DataType::F32, Image::RGB), "Input rect must fully cover output rect"},
      {TestImage::make(8, 6, DataType::U8, Image::BGR), "Input images should have same data type!"},
      {TestImage::make(8, 6, DataType::F32, Image::RGBA),
       "Input images should have same channel format!"},
      {planar(TestImage::make(8, 6, DataType::F32, Image::RGB)),
       "Input images should have same memory layout!"},
      {TestImage::make(9, 6, DataType::F32, Image::RGB),
       "Input image rectangles must match: (0,0->8,6) vs (0,0->9,6)"},
  };
  for (const auto& k : cases) {
    host.setInputFrame(13, k.second);
    const std::string why = errorOf(state);
    EXPECT_EQ(why.rfind("src/Plugin/Models/RIFE/RenderState:", 0), 0u) << why;
    EXPECT_NE(why.find(k.why), std::string::npos) << why;
  }
  host.readOnly = true;
  const int before = int(host.calls().size());
  EXPECT_THROW(state(), ML::CancellationException);
  EXPECT_TRUE(host.logger.has(
      "[W] Attempting to render retiming without providing output image. nothing to "
      "do, returning!"));
  for (size_t i = before; i < host.calls().size(); ++i)
    EXPECT_NE(host.calls()[i].rfind("input", 0), 0u);
}

TEST(RifePadding, FromTheMotion) {
  const float nan = std::numeric_limits<float>::quiet_NaN(),
              inf = std::numeric_limits<float>::infinity();
  const struct {
    float m0, m1;
    int exec, padding;
  } cases[] = {
      {10, 2, 512, 32},          // est 15: the floor
      {2, 100 / 1.5f, 512, 64},  // est 100, limit 85
      {40 / 1.5f, 0, 128, 0},    // est 40, limit 21
      {nan, 1, 512, 64},         // the limit
      {inf, 1, 128, 32},         // the limit 21, below the floor
      {1e30f, 0, 512, 64},       // no overflow
      {-50, -60, 512, 32},       // as any small estimate
      {21.0f, 0, 1024, 32},      // est 31.5 rounds to 32
  };
  for (const auto& k : cases)
    EXPECT_EQ(ML::RIFE::Context::paddingForMotion(k.m0, k.m1, k.exec, k.exec), k.padding)
        << k.m0 << " " << k.m1 << " " << k.exec;
}

// Next to a whole frame the output is that frame over the output rect,
// without the model context's lock and without any network.
TEST_F(RifeTest, TheCopyIsExactAndTakesNoLock) {
  host.setInputFrame(12, movedTexture(100, 70, 0, 0, DataType::U8));
  host.renderRect = {10, 5, 90, 60};
  host.outputType = DataType::U8;
  std::unique_lock<std::mutex> held(context->mutex);
  auto done = std::async(std::launch::async, [&] { render(rifeModel(64), 12.0005f); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  done.get();
  held.unlock();
  auto in = frameOf(12), out = host.outputFor(0);
  for (int y = 0; y < 55; ++y)
    for (int x = 0; x < 80; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(out->at(x, y, c), in->at(x + 10, y + 5, c));
  EXPECT_FALSE(host.logger.has("loaded model"));
  EXPECT_TRUE(host.progress().empty());
}

TEST_F(RifeTest, FourTilesReportTheirProgress) {
  frames(300, 300, 0, 0, 0);  // no motion: the padding floor, 32
  render(rifeModel(256), 0.5f);
  EXPECT_EQ(host.progress(), (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
  EXPECT_LE(worstFromBlend(0, 0.5f), 1e-6f);
}

TEST_F(RifeTest, ALargeOutputInTilesIsTheBlendOfItsFrames) {
  frames(1000, 700, 3);
  render(rifeModel(256), 3.3f);
  EXPECT_LE(worstFromBlend(3, 0.3f), 1e-6f);
  // The motion estimate ran on the flow model's state of its exec size.
  EXPECT_EQ(common->raftTempStates.count("96x128"), 1u);
}

// The flow model's entries and the motion estimate at one exec size share
// one state.
TEST_F(RifeTest, TheMotionEstimateSharesTheFlowModelsState) {
  host.setInputFrame(5, movedTexture(128, 96, 0, 0));
  host.setInputFrame(6, movedTexture(128, 96, 3, 1));
  host.frame = 5;
  host.renderRect = {0, 0, 128, 96};
  host.outputFormat = Image::RG;
  ML::RAFT::Context raft(context, common);
  raft.render(host, nullptr, false, flowModel("raft", "raft_tiny", 96, 128), 3);
  const auto state = common->raftTempStates.at("96x128");
  FlowHost other;
  other.setInputFrame(0, movedTexture(200, 150, 0, 0));
  other.setInputFrame(1, movedTexture(200, 150, 2, 2));
  other.renderRect = {0, 0, 200, 150};
  other.outputType = DataType::F32;
  other.outputFormat = Image::RGB;
  other.floatParams[400] = 0.5f;
  rife->render(other, nullptr, false, rifeModel(128), 5);
  EXPECT_EQ(common->raftTempStates.size(), 1u);
  EXPECT_EQ(common->raftTempStates.at("96x128"), state);
}

// The padding floor of 32 at an exec side of 96 left cores of 32, too short
// for two ramps of 32: the blend was off by up to 0.998. The ramps narrow.
TEST_F(RifeTest, TilesTooSmallForTheirRampsStillBlendToTheFrames) {
  frames(300, 200, 0, 0, 0);  // no motion: the padding floor
  render(rifeModel(96), 0.5f);
  EXPECT_LE(worstFromBlend(0, 0.5f), 1e-6f);
}

// An estimate that the limit cuts to nothing: the tiles abut, unramped.
TEST_F(RifeTest, PaddingZeroTilesAbutWithoutRamps) {
  frames(300, 200, 0);
  render(rifeModel(128, "motion_27"), 0.25f);  // est 41 over a limit of 21
  EXPECT_EQ(host.progress().size(), 7u);       // 3 x 2 tiles of 128
  EXPECT_LE(worstFromBlend(0, 0.25f), 1e-6f);
}

// The floor of 32 at an exec side of 64 left tiles without a core, and the
// planner never reached the rect's end.
TEST_F(RifeTest, APaddingThatLeavesNoTileCoreFails) {
  frames(100, 80, 0, 0, 0);
  std::string why;
  Within(
      60, [&] { why = errorOf([&] { render(rifeModel(64), 0.5f); }); }, "the render");
  EXPECT_EQ(why.rfind("src/Plugin/Models/RIFE/Context:", 0), 0u) << why;
  EXPECT_NE(why.find("model rife_tiny: a tile overlap of 32 pixels leaves no tile core at its exec "
                     "size 64x64"),
            std::string::npos)
      << why;
}

TEST_F(RifeTest, AnOutputOfAnotherFormatFailsAfterItWasCleared) {
  frames(120, 90, 0);
  host.outputFormat = Image::RGBA;
  auto out = host.getOutputImage(nullptr, 0, {0, -1}).value;
  auto* image = static_cast<TestImage*>(out.get());
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) image->set(x, y, 0, 1.0f);
  const std::string why = errorOf([&] { render(rifeModel(128), 0.5f); });
  EXPECT_NE(why.find("copySlice output image does not match input image format"), std::string::npos)
      << why;
  float sum = 0;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) sum += image->at(x, y, 0);
  EXPECT_EQ(sum, 0.0f);
}

TEST_F(RifeTest, ACancellationBetweenTilesKeepsTheTilesDone) {
  frames(300, 300, 0, 0, 0);
  host.cancelAtCheck = 2;
  EXPECT_THROW(render(rifeModel(256), 0.5f), ML::CancellationException);
  EXPECT_EQ(host.progress(), (std::vector<float>{0, 0.25f}));
  auto out = host.outputFor(0), a = frameOf(0);
  EXPECT_NEAR(out->at(10, 10, 0), a->at(10, 10, 0), 1e-6);  // the first tile
  EXPECT_EQ(out->at(290, 290, 0), 0.0f);                    // never reached
  // The lock was given back.
  EXPECT_TRUE(context->mutex.try_lock());
  context->mutex.unlock();
}

TEST_F(RifeTest, AnEntryWithoutItsMotionEstimateFails) {
  frames(120, 90, 0);
  const std::string why = errorOf([&] { render(flowModel("rife", "rife_tiny", 128, 128), 0.5f); });
  EXPECT_EQ(why.rfind("src/Plugin/Models/RIFE/Context:", 0), 0u) << why;
  EXPECT_NE(why.find("\"flowEst\" \"execH\""), std::string::npos) << why;
}

// Below one pixel, and past the bound, where its tensors took gigabytes.
TEST_F(RifeTest, AMotionEstimateBelowOnePixelOrPastTheBoundIsRefused) {
  frames(120, 90, 0);
  const struct {
    int h, w;
    const char* why;
  } cases[] = {{0, 128, "exec size must be positive: 0x128"},
               {96, 65536, "exec size 96x65536 is larger than 8192"}};
  for (const auto& k : cases) {
    const auto entry = flowModel(
        "rife", "rife_tiny", 128, 128,
        {{"flowEst",
          {{"execH", k.h}, {"execW", k.w}, {"modelId", "raft_tiny"}, {"maxModelId", "flow_max"}}}});
    const std::string why = errorOf([&] { render(entry, 0.5f); });
    EXPECT_EQ(why.rfind("src/Plugin/Models/RIFE/Context:", 0), 0u) << why;
    EXPECT_NE(why.find(k.why), std::string::npos) << why;
  }
}

TEST_F(RifeTest, APrepareCallOnlyFetches) {
  frames(120, 90, 0);
  host.mode = 3;
  render(rifeModel(128), 0.5f, true);
  EXPECT_NE(host.callIndex("input 1 0 -1"), -1);
  EXPECT_FALSE(host.logger.has("loaded model"));
  EXPECT_TRUE(host.progress().empty());
}

}  // namespace
