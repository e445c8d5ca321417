// The optical-flow model on the tiny networks: the render state's checks
// and their order, the prepare call, the flow of a moved texture against
// OpenCV's DIS flow, the visualisation against torchvision, the scale pair,
// shared states, and the network lookup of a back end that refits weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ml/nerova/mlfiles.h"
#include "ml/nerova/models/raftcontext.h"
#include "ml/nerova/models/raftrenderstate.h"
#include "ml/nerova/models/rafttempstate.h"
#include "ml/nerova/models/tests/flowfixture.h"
#include "ml/nerova/tests/mltest.h"
#include "ml/nerova/tests/pluginfixture.h"
#include "testing/testutil.h"

namespace {

using ML::DataType;
using ML::Image;
using ML::Ptr;
using ML::Testing::flowModel;
using ML::Testing::movedTexture;
using ML::Testing::TestImage;

// Renders pairs of shifted textures through the flow model on a fake host, then compares the flow
// with the known shift and with outside tools, and the host's call log with the expected fetches.
// The fixture's helpers set up the host, run the context and read the output back; the render
// leaves its state in the shared `common`, where tests look it up by exec height x width. Frames
// must be set before a render, and a test's own changes to the host come after that, since the
// frame helper resets frame, rect and output format. The last test stands outside the fixture
// because it needs a different back end.
constexpr int kExecH = 96, kExecW = 128;

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  // pclose waits for the command to end, so files it writes are complete when this returns. A bad
  // exit status fails the test but still hands the text to the caller.
  EXPECT_EQ(pclose(p), 0) << command;
  return out;
}

// Ends in a space so that callers append a subcommand and its arguments. The quotes keep a script
// path with spaces in one piece.
std::string oracle() { return "/usr/bin/python3 '" + std::string(FLOW_ORACLE) + "' "; }

class RaftTest : public ML::Testing::FlowTest {
 protected:
  // The base set-up must run first, as it provides `context` and `common`. The context shares
  // `common` with the test, which is how tests can inspect the states a render creates.
  void SetUp() override {
    FlowTest::SetUp();
    raft = std::make_unique<ML::RAFT::Context>(context, common);
  }
  // Frames 5 and 6 of the size, the second the first moved by (dx, dy);
  // the flow output F32 RG over the whole frame.
  void frames(int w, int h, int dx, int dy) {
    host.setInputFrame(5, movedTexture(w, h, 0, 0));
    host.setInputFrame(6, movedTexture(w, h, dx, dy));
    host.frame = 5;
    host.renderRect = {0, 0, w, h};
    // Float output lets the tests compare flow values exactly, without quantisation.
    host.outputType = DataType::F32;
    host.outputFormat = Image::RG;
  }
  // Reads `entry` at the time of the call, so a test may replace it between two renders.
  void render(bool prepareOnly = false) { raft->render(host, nullptr, prepareOnly, entry, 3); }
  std::string failure(bool prepareOnly = false) {
    return errorOf([&] { render(prepareOnly); });
  }
  // The flow output's channel over the pixels at least `border` inside.
  std::vector<float> interior(int channel, int border) {
    auto flow = host.outputFor(5);
    std::vector<float> v;
    // Near an edge a pixel's match may lie outside the other frame, so the border is left out. A
    // 128x96 flow with border 8 yields 112 x 80 = 8960 values. A border of half a side or more
    // yields an empty list, and a loop over that checks nothing.
    for (int y = border; y < flow->height() - border; ++y)
      for (int x = border; x < flow->width() - border; ++x) v.push_back(flow->at(x, y, channel));
    return v;
  }

  std::unique_ptr<ML::RAFT::Context> raft;
  ML::ModelInfo entry = flowModel("raft", "raft_tiny", kExecH, kExecW);
};

TEST_F(RaftTest, RenderStateChecksInTheirOrder) {
  const std::string prefix = "src/Plugin/Models/RAFT/RenderState:";
  // The flow output must be two channels.
  frames(kExecW, kExecH, 0, 0);
  host.outputFormat = Image::RGB;
  std::string why = failure();
  // rfind from position 0 can match only at the very start, so a result of 0 means the message
  // begins with the prefix.
  EXPECT_EQ(why.rfind(prefix, 0), 0u) << why;
  EXPECT_NE(why.find("Flow output channel format must be ML::Image::ChannelFormat::RG"),
            std::string::npos)
      << why;

  // Two outputs of different rects, before any input is asked for (a new
  // frame: the host keeps the output it made).
  host.outputFormat = Image::RG;
  // No input was set for frame 8, so the rect message can appear only if the rects are compared
  // before the inputs are needed.
  host.frame = 8;
  host.wantViz = true;
  host.vizRect = Image::Rect{0, 0, 64, kExecH};
  why = failure();
  EXPECT_NE(why.find("Rect for both outputs must match! ((0,0->128,96) vs (0,0->64,96)"),
            std::string::npos)
      << why;
  EXPECT_EQ(why.back(), ')') << why;  // the second rect's own, no closing one
  EXPECT_EQ(host.callIndex("input"), -1);
}

TEST_F(RaftTest, AnExecSizeBelowOnePixelIsRefused) {
  frames(kExecW, kExecH, 0, 0);
  // One bad side at a time, zero height and then negative width, so that each side has to be
  // checked by itself.
  for (const auto& [h, w] : {std::pair{0, 128}, std::pair{96, -4}}) {
    entry = flowModel("raft", "raft_tiny", h, w);
    const std::string why = failure();
    EXPECT_EQ(why.rfind("src/Plugin/Models/RAFT/RenderState:", 0), 0u) << why;
    EXPECT_NE(
        why.find("exec size must be positive: " + std::to_string(h) + "x" + std::to_string(w)),
        std::string::npos)
        << why;
  }
  EXPECT_EQ(host.callIndex("input"), -1);
}

TEST_F(RaftTest, NoOutputWantedWarnsAndCancels) {
  frames(kExecW, kExecH, 0, 0);
  host.readOnly = true;
  // Cancellation has its own exception type, so the test catches that rather than comparing an
  // error message.
  EXPECT_THROW(render(), ML::CancellationException);
  EXPECT_TRUE(host.logger.has(
      "[W] Attempting to render optical flow without requesting either output layers. "
      "nothing to do, render is cancelled!"));
  EXPECT_EQ(host.callIndex("input"), -1);
}

TEST_F(RaftTest, TheNextFrameIsAskedForOnlyAfterTheFrameWasChecked) {
  frames(kExecW, kExecH, 0, 0);
  host.missing = {6};
  const std::string why = failure();
  EXPECT_NE(why.find("No input image returned by getInputImage()"), std::string::npos) << why;
  const auto calls = host.calls();
  // The second search starts at the frame 5 call, so a frame 6 call logged only before it would
  // not count.
  const auto first = std::find(calls.begin(), calls.end(), "input 5 0 -1");
  ASSERT_NE(first, calls.end());
  EXPECT_NE(std::find(first, calls.end(), "input 6 0 -1"), calls.end());
}

TEST_F(RaftTest, InputsMustCoverTheOutputAndMatch) {
  frames(kExecW, kExecH, 0, 0);
  host.setInputFrame(6, TestImage::make(100, kExecH, DataType::F32, Image::RGB));
  std::string why = failure();
  EXPECT_NE(
      why.find(
          "Input rect must overlap full output rect, at minimum. input: (0,0->100,96), output: "
          "(0,0->128,96)"),
      std::string::npos)
      << why;
  // 140 pixels cover the 128 of the output, so this input passes the cover check that stopped the
  // 100 wide one and reaches the comparison with frame 5's rect.
  host.setInputFrame(6, TestImage::make(140, kExecH, DataType::F32, Image::RGB));
  why = failure();
  EXPECT_NE(why.find("Input image rectangles must match: (0,0->128,96) vs (0,0->140,96)"),
            std::string::npos)
      << why;
}

TEST_F(RaftTest, APrepareCallFetchesEverythingAndLoadsNothing) {
  frames(kExecW, kExecH, 3, 1);
  host.mode = 3;
  host.wantViz = true;
  render(true);
  const std::vector<std::string> wanted = {"output 5 0 -1", "output 5 1 -1", "input 5 0 -1",
                                           "input 6 0 -1"};
  for (const auto& call : wanted) EXPECT_NE(host.callIndex(call), -1) << call;
  EXPECT_FALSE(host.logger.has("loaded model"));
  // No state exists either, so a prepare call leaves `common` as it found it.
  EXPECT_TRUE(common->raftTempStates.empty());
}

// The tiny network's flow of a texture moved by (+3, +1), against OpenCV's
// DIS flow on the same frames, and its picture against torchvision's.
TEST_F(RaftTest, TheFlowOfAMovedTextureAgreesWithOpenCvAndItsPictureWithTorchvision) {
  frames(kExecW, kExecH, 3, 1);
  host.wantViz = true;
  render();
  // ASSERT ends the test at the first wrong pixel instead of reporting thousands.
  for (float v : interior(0, 8)) ASSERT_EQ(v, 3.0f);
  for (float v : interior(1, 8)) ASSERT_EQ(v, 1.0f);
  // The key is height x width, and at() throws if the render filed its state under another one.
  const auto ts = common->raftTempStates.at("96x128");
  float scale[2];
  ts->t_scale->get(scale);
  EXPECT_EQ(scale[0], 1.0f);
  EXPECT_EQ(scale[1], 1.0f);

  const std::string dir = MakeTempDir("raftoracle");
  for (int f : {5, 6}) {
    auto in = host.getInputImage(nullptr, f, {}, {0, -1}).value;
    auto* image = static_cast<TestImage*>(in.get());
    // The stream closes at the end of each pass, so both files are flushed before the oracle reads
    // them.
    std::ofstream out(dir + "/grey" + std::to_string(f), std::ios::binary);
    for (int y = 0; y < kExecH; ++y)
      for (int x = 0; x < kExecW; ++x) {
        // Plain mean of the channels, scaled to a byte: three values of 0.5 give 127.5, which
        // lround takes to 128.
        const float g =
            255.0f * (image->at(x, y, 0) + image->at(x, y, 1) + image->at(x, y, 2)) / 3.0f;
        out.put(static_cast<char>(std::lround(g)));
      }
  }
  float disX = 0, disY = 0;
  ASSERT_EQ(
      std::sscanf(run(oracle() + "dis '" + dir + "/grey5' '" + dir + "/grey6' 128 96 8").c_str(),
                  "%f %f", &disX, &disY),
      2);
  std::vector<float> x = interior(0, 8), y = interior(1, 8);
  // Only the middle element has to be in place for a median, so a full sort is not needed. Of 8960
  // values this picks index 4480, the upper of the two middle ones.
  std::nth_element(x.begin(), x.begin() + x.size() / 2, x.end());
  std::nth_element(y.begin(), y.begin() + y.size() / 2, y.end());
  // DIS is an estimate itself, so the medians are compared with a tolerance instead of pixel by
  // pixel.
  EXPECT_NEAR(x[x.size() / 2], disX, 0.05);
  EXPECT_NEAR(y[y.size() / 2], disY, 0.05);

  auto flow = host.outputFor(5);
  // The temporary stream is destroyed at the end of the statement, which flushes the file before
  // the next command opens it. Eight bytes a pixel are two floats.
  std::ofstream(dir + "/flow", std::ios::binary)
      .write(static_cast<const char*>(flow->getData()), std::streamsize(kExecW) * kExecH * 8);
  run(oracle() + "viz '" + dir + "/flow' '" + dir + "/viz' 128 96");
  const std::string want = ML::Util::readBinaryFile(dir + "/viz");
  // The loops below index up to this size, 128 x 96 x 3 = 36864 bytes, so a short file must stop
  // the test here.
  ASSERT_EQ(want.size(), size_t(kExecW) * kExecH * 3);
  int worst = 0;
  // The uint8_t cast matters where char is signed: a byte of 200 would otherwise read as -56.
  for (int py = 0; py < kExecH; ++py)
    for (int px = 0; px < kExecW; ++px)
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(host.viz->at(px, py, c)) -
                                         int(uint8_t(want[(size_t(py) * kExecW + px) * 3 + c]))));
  EXPECT_LE(worst, 1);
}

// At twice the exec width the frames are halved across: the flow runs at
// the exec size and comes back in output pixels.
TEST_F(RaftTest, TwiceTheExecWidthScalesTheFlowAcross) {
  // A shift of 6 in 256 pixels is 3 at the exec width of 128; times the scale of 2 it comes back
  // as 6. The height already matches, so the vertical shift stays 1.
  frames(2 * kExecW, kExecH, 6, 1);
  render();
  float scale[2];
  common->raftTempStates.at("96x128")->t_scale->get(scale);
  EXPECT_EQ(scale[0], 2.0f);
  EXPECT_EQ(scale[1], 1.0f);
  // Border 16 across is the usual 8 pixels at exec size, doubled by the scale.
  for (float v : interior(0, 16)) ASSERT_EQ(v, 6.0f);
  for (float v : interior(1, 16)) ASSERT_EQ(v, 1.0f);
}

// Only the picture wanted: the flow still runs, into the same picture.
TEST_F(RaftTest, ThePictureAloneStillRunsTheFlow) {
  frames(kExecW, kExecH, 3, 1);
  host.wantViz = true;
  render();
  const Ptr<TestImage> both = host.viz;
  ML::Testing::FlowHost alone;
  // Log lines go through this global pointer, so it must point at the new host's logger before the
  // second render for the checks below to see them.
  g_hostLogger = &alone.logger;
  alone.setInputFrame(5, movedTexture(kExecW, kExecH, 0, 0));
  alone.setInputFrame(6, movedTexture(kExecW, kExecH, 3, 1));
  alone.frame = 5;
  alone.renderRect = {0, 0, kExecW, kExecH};
  alone.noFlowOutput = true;
  alone.wantViz = true;
  ML::RAFT::Context fresh(context, common);
  fresh.render(alone, nullptr, false, entry, 3);
  EXPECT_TRUE(alone.logger.has("raft_tiny"));
  EXPECT_TRUE(alone.logger.has("flow_viz-96x128"));
  EXPECT_EQ(
      std::vector<uint8_t>(static_cast<const uint8_t*>(alone.viz->getData()),
                           static_cast<const uint8_t*>(alone.viz->getData()) + kExecW * kExecH * 3),
      std::vector<uint8_t>(static_cast<const uint8_t*>(both->getData()),
                           static_cast<const uint8_t*>(both->getData()) + kExecW * kExecH * 3));
}

// A part of a larger input is what flows.
TEST_F(RaftTest, OnlyTheOutputRectOfALargerInputIsConverted) {
  frames(kExecW, kExecH, 3, 1);
  host.setInputFrame(5, movedTexture(kExecW + 40, kExecH + 20, 0, 0));
  host.setInputFrame(6, movedTexture(kExecW + 40, kExecH + 20, 3, 1));
  // The rect is 128x96 inside a 168x116 input, so the scale stays 1. Both frames are cropped at
  // the same place, which leaves the shift between them at 3.
  host.renderRect = {20, 10, 20 + kExecW, 10 + kExecH};
  render();
  for (float v : interior(0, 8)) ASSERT_EQ(v, 3.0f);
}

TEST_F(RaftTest, EntriesOfOneExecSizeShareOneState) {
  frames(kExecW, kExecH, 3, 1);
  render();
  const auto first = common->raftTempStates.at("96x128");
  // The added parameter makes this a different entry while its exec size, and so the state's key,
  // stays the same.
  entry = flowModel("raft", "raft_tiny", kExecH, kExecW, {{"other", 1}});
  render();
  EXPECT_EQ(common->raftTempStates.size(), 1u);
  EXPECT_EQ(common->get_RAFT_tempState(DataType::F32, kExecH, kExecW), first);
}

// A back end that refits weights: one network per architecture and exec
// size, each call registering its own entry's weights.
TEST(RaftRefit, OneNetworkPerArchitectureAndSize) {
  ML::Testing::PluginFolders folders({{ENGINE_REFIT, "coreml"}});
  // Both weight files have the same content, so the two entries differ only in their path.
  for (const char* name : {"a", "b"})
    std::ofstream(folders.models + "/" + name + ".nnk") << "1 1 0\n1\n";
  auto context = std::make_shared<ML::ModelContext>("coreml", 0, folders.models, folders.cache,
                                                    folders.backends);
  ML::RAFT::Context raft(context, std::make_shared<ML::ModelCommon>(context));
  const auto a = flowModel("raft", folders.models + "/a", 96, 128, {{"archId", "small"}});
  const auto b = flowModel("raft", folders.models + "/b", 96, 128, {{"archId", "small"}});
  // This key puts width before height, the reverse of the state key "96x128".
  EXPECT_EQ(ML::RAFT::Context::networkKey(a, true), "small_128x96");
  EXPECT_EQ(ML::RAFT::Context::networkKey(a, false), folders.models + "/a");
  const auto first = raft.getRAFT_model(a);
  const auto second = raft.getRAFT_model(b);
  const auto again = raft.getRAFT_model(a);
  // The pair's first part is the network, shared by both entries; its second part belongs to the
  // single call's weights.
  EXPECT_EQ(first.first, second.first);
  EXPECT_EQ(first.first, again.first);
  EXPECT_EQ(ML::Testing::loadedCounter(folders.backendLibrary("coreml"), "engineLoadCount"), 1);
  // Three calls make three refits: returning to entry a registers its weights again instead of
  // reusing the first registration.
  EXPECT_EQ(ML::Testing::loadedCounter(folders.backendLibrary("coreml"), "engineRefitCount"), 3);
  EXPECT_NE(first.second, second.second);
  EXPECT_NE(second.second, again.second);
  EXPECT_NE(first.second, -1);
  // Another exec size is another network.
  raft.getRAFT_model(flowModel("raft", folders.models + "/a", 48, 64, {{"archId", "small"}}));
  EXPECT_EQ(ML::Testing::loadedCounter(folders.backendLibrary("coreml"), "engineLoadCount"), 2);
  // Refitting needs the architecture.
  const std::string why =
      errorOf([&] { raft.getRAFT_model(flowModel("raft", folders.models + "/a", 96, 128)); });
  // The same path and size were served above, so only the absent archId can cause this failure.
  EXPECT_EQ(why.rfind("src/Plugin/Models/RAFT/Context:", 0), 0u) << why;
  EXPECT_NE(why.find("archId"), std::string::npos) << why;
}

}  // namespace
