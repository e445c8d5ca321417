// The render driver through a test host on the tiny networks: keys, which
// frames a call propagates, replays and restarts, what survives a dropped
// state or a cancellation, the refusals, and masks that come out as they
// went in, forwards and backwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "ml/mlbackend.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/tests/qtfixture.h"
#include "ml/nerova/pluginlogger.h"
#include "ml/nerova/tests/mltest.h"
#include "testing/testutil.h"

namespace {

using ML::Image;
using ML::Ptr;
using ML::Testing::TestImage;

// Drives the render entry point against a host that records its calls, then checks that record,
// the host's cache, its log and its output images. The fixture sets up frames, one keyframe mask
// and the parameters; render() picks the frame and the mode. Pass states and masks stay in the
// host's cache between the renders of a test, so a later render continues, replays or restarts
// depending on the ones before it, and their order matters.
constexpr int kW = 256, kH = 128;

// Masks by object index where a test sets them, and a colour output.
class QtHost : public ML::Testing::TestHost {
 public:
  // Kind 2 asks for a keyframe mask. An object with a mask of its own gets that one, other
  // requests fall through to the base host. The call is recorded here by hand because the base
  // method, bypassed on this path, cannot do it.
  ML::Result<Ptr<Image>> getInputImage(MLCallContext* c, int32_t f, Image::Rect r,
                                       ML::Plugin::ImageSelector s) override {
    auto own = objectMasks.find({f, s.index});
    if (s.kind == 2 && own != objectMasks.end()) {
      record("input " + std::to_string(f) + " 2 " + std::to_string(s.index));
      return {0, nullptr, Ptr<Image>(own->second)};
    }
    return TestHost::getInputImage(c, f, r, s);
  }
  // Kind 1 is the colour output and kind 2 an object's mask. The colour image is made anew per
  // request, so `colour` shows the last render that asked for it; the RGB mask exists to provoke
  // the refusal of masks that are not single-channel.
  ML::Result<Ptr<Image>> getOutputImage(MLCallContext* c, int32_t f,
                                        ML::Plugin::ImageSelector s) override {
    if (s.kind == 1 && colourWanted) {
      record("output " + std::to_string(f) + " 1 -1");
      colour = TestImage::make(kW, kH, ML::DataType::F32, Image::RGB);
      return {0, nullptr, Ptr<Image>(colour)};
    }
    if (s.kind == 2 && wrongMaskFormat) {
      record("output " + std::to_string(f) + " 2 " + std::to_string(s.index));
      return {0, nullptr, Ptr<Image>(TestImage::make(kW, kH, ML::DataType::U8, Image::RGB))};
    }
    return TestHost::getOutputImage(c, f, s);
  }
  // Keyed by frame, then object index.
  std::map<std::pair<int, int>, Ptr<TestImage>> objectMasks;
  bool colourWanted = false;
  bool wrongMaskFormat = false;
  Ptr<TestImage> colour;
};

// One object, one keyframe at the start frame and a 96 x 64 rectangle as its mask; tests change
// the host's parameters before they render. context is declared ahead of qt because qt's
// initializer uses it.
class QtRenderTest : public testing::Test {
 protected:
  void SetUp() override {
    // The model's lines reach the test host's logger through the plug-in's.
    static PluginLogger plugin(ML::Logger::Verbose);
    // The plug-in's logger is static and serves all tests, while the host logger belongs to this
    // test's host and is set again each time.
    g_pluginLogger = &plugin;
    g_hostLogger = &host.logger;
    host.renderRect = {0, 0, kW, kH};
    host.indexedOutputs = true;
    // 300 is the number of objects and 304 the start frame, which also decides the direction:
    // frames before it belong to the backward pass.
    host.intParams = {{300, 1}, {304, kStart}, {303, 0}};
    host.keyframes = {kStart};
    // Frames -2 to 42; a test that needs one outside this range adds it itself.
    for (int f = kStart - 12; f <= kStart + 32; ++f)
      host.setInputFrame(f, ML::Testing::rampFrame(kW, kH, ML::DataType::F32, Image::RGB, f));
    host.setMask(kStart, ML::Testing::rectMask(kW, kH, 64, 32, 160, 96));
  }
  // The host dies with the fixture, so the global pointer must not outlive it.
  void TearDown() override { g_hostLogger = nullptr; }
  // Mode 3 goes with a prepare call, which fetches inputs without propagating, and mode 4 with a
  // real render; host and driver have to be told the same.
  void render(int frame, bool prepareOnly = false) {
    host.frame = frame;
    host.mode = prepareOnly ? 3 : 4;
    qt->render(host, nullptr, prepareOnly, info, 4);
  }
  // The pass's state as the host keeps it; null when absent.
  Ptr<ML::Buffer> stateBuffer(bool forward = true) {
    // The key is taken from the first recorded call that names a state, not rebuilt here. Its last
    // four characters are the direction and are swapped for the wanted one. After a test changes
    // keyframes, masks or start frame this still finds the state of the first key.
    for (const std::string& call : host.calls()) {
      const auto at = call.find("qtState_");
      if (at == std::string::npos) continue;
      std::string key = call.substr(at, call.find(' ', at) - at);
      key = key.substr(0, key.size() - 4) + (forward ? "_fwd" : "_bwd");
      return host.findCachedBuffer(nullptr, ML::makeString(key)).value;
    }
    return nullptr;
  }
  // The number of frames the pass has propagated: 1 after the start frame alone, 4 after start +
  // 3, and -1 when there is no state.
  int frameCounter(bool forward = true) {
    Ptr<ML::Buffer> b = stateBuffer(forward);
    return b ? *ML::QT_RenderState(b).frameCounter : -1;
  }
  // Matches anywhere in the call's text and keeps the order of the calls, so front() is the
  // earliest and back() the latest.
  std::vector<std::string> callsWith(const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& call : host.calls())
      if (call.find(text) != std::string::npos) found.push_back(call);
    return found;
  }
  // Pixels where two masks differ (both thresholded at half).
  static int differing(const Ptr<TestImage>& a, const Ptr<TestImage>& b) {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) n += (a->at(x, y, 0) > 127) != (b->at(x, y, 0) > 127);
    return n;
  }

  static constexpr int kStart = 10;
  std::shared_ptr<ML::ModelContext> context = ML::Testing::realModelContext();
  std::shared_ptr<ML::QT_Context> qt = ML::Testing::makeQtContext(context);
  ML::ModelInfo info = ML::Testing::qtModelInfo("tiny");
  QtHost host;
};

// A prepare call is enough to see the keys, since it looks up the masks entry and the state
// without making either.
TEST_F(QtRenderTest, KeysCarryTheKeyframesAndTheirMasks) {
  info = ML::Testing::qtModelInfo("m1");
  host.intParams[300] = 2;
  host.keyframes = {10, 40};
  host.setMask(40, ML::Testing::rectMask(kW, kH, 0, 0, 16, 16));
  render(12, true);
  const std::string prefix = "h512_w1024_model:m1_nobjs:2_nkeys:2_startFrame:10_k:10_k:40_m:";
  const auto finds = callsWith("find ");
  ASSERT_EQ(finds.size(), 2u);
  EXPECT_EQ(finds[0].rfind("find qtMasks_frame:12_" + prefix, 0), 0u) << finds[0];
  EXPECT_EQ(finds[1].rfind("find qtState_" + prefix, 0), 0u) << finds[1];
  // Skips the three characters of "_m:" and takes 16 hex digits; the state's key must carry the
  // same hash as the masks' key.
  const std::string hash = finds[0].substr(finds[0].find("_m:") + 3, 16);
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(finds[1].find("_m:" + hash + "_fwd absent"), std::string::npos) << finds[1];
  // The keyframes are fetched before any key is looked up.
  EXPECT_LT(host.callIndex("input 40 2 1"), host.callIndex("find "));
  // Backwards, negative numbers, and an edited mask.
  host.intParams[304] = -3;
  host.keyframes = {-5, 10};
  host.setMask(-5, ML::Testing::rectMask(kW, kH, 0, 0, 16, 16));
  // Frame -5 lies below the range SetUp provides.
  host.setInputFrame(-5, ML::Testing::rampFrame(kW, kH, ML::DataType::F32, Image::RGB, -5));
  // Frame -4 comes before start frame -3, hence the _bwd key.
  render(-4, true);
  const auto again = callsWith("find qtState_");
  EXPECT_NE(again.back().find("_startFrame:-3_k:-5_k:10_m:"), std::string::npos) << again.back();
  EXPECT_NE(again.back().find("_bwd absent"), std::string::npos);
  // One column wider than SetUp's mask. Frames and counts stay the same, so the hash alone has to
  // tell the two keys apart; otherwise the old mask's results would be replayed.
  host.setMask(10, ML::Testing::rectMask(kW, kH, 64, 32, 161, 96));
  render(-4, true);
  const auto edited = callsWith("find qtState_");
  EXPECT_NE(edited.back(), edited[edited.size() - 2]);
}

TEST_F(QtRenderTest, FirstCallsPropagateFromTheStartFrame) {
  render(kStart);
  EXPECT_EQ(frameCounter(), 1);
  // A call reports 0 and then one step per frame, so n frames give n + 1 values.
  EXPECT_EQ(host.progress(), (std::vector<float>{0.0f, 1.0f}));
  EXPECT_EQ(differing(host.indexedOutput(0), ML::Testing::rectMask(kW, kH, 64, 32, 160, 96)), 0);
  // A later frame continues: start + 1 .. start + 3.
  render(kStart + 3);
  EXPECT_EQ(frameCounter(), 4);
  EXPECT_EQ(callsWith(" computed").size(), 1u + 4u);  // the state, then one masks entry per frame
  // The second call runs three frames: 0 and three steps.
  EXPECT_EQ(callsWith("progress").size(), 2u + 4u);
}

// Frames 10 to 13 run in one call although only the last was asked for, since each step builds on
// the state the one before it left.
TEST_F(QtRenderTest, AJumpAheadRunsEveryFrameWithProgress) {
  render(kStart + 3);
  EXPECT_EQ(host.progress(), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_EQ(callsWith("cache qtMasks_").size(), 4u);
  EXPECT_EQ(frameCounter(), 4);
  // Backwards from start - 2: start, start - 1, start - 2 in a pass of its own.
  render(kStart - 2);
  EXPECT_EQ(frameCounter(false), 3);
  EXPECT_EQ(ML::QT_RenderState(stateBuffer(false)).config->isForward, 0);
  EXPECT_EQ(ML::QT_RenderState(stateBuffer(true)).config->isForward, 1);
  // The start frame's masks entry was already made by the forward pass.
  EXPECT_EQ(callsWith("cache qtMasks_frame:10_")
                .back()
                .substr(callsWith("cache qtMasks_frame:10_").back().size() - 3),
            "hit");
}

TEST_F(QtRenderTest, CachedFramesReplayWithoutPropagating) {
  render(kStart + 2);
  const Ptr<TestImage> before = host.indexedOutput(0);
  // A copy of the bytes, because stateBuffer() returns the cache's own buffer, in which a further
  // propagation would show on both sides of the comparison.
  const std::vector<uint8_t> state(
      static_cast<uint8_t*>(stateBuffer()->get()),
      static_cast<uint8_t*>(stateBuffer()->get()) + stateBuffer()->size());
  const size_t calls = host.calls().size();
  render(kStart + 1);
  const std::vector<std::string> all = host.calls();
  const std::vector<std::string> replay(all.begin() + static_cast<long>(calls), all.end());
  // Cancellation checks and progress belong to the propagation loop; neither may appear when the
  // frame comes from the cache.
  for (const std::string& call : replay) {
    EXPECT_EQ(call.rfind("cancelled?", 0), std::string::npos) << call;
    EXPECT_EQ(call.rfind("progress", 0), std::string::npos) << call;
  }
  EXPECT_EQ(
      std::vector<uint8_t>(static_cast<uint8_t*>(stateBuffer()->get()),
                           static_cast<uint8_t*>(stateBuffer()->get()) + stateBuffer()->size()),
      state);
  // Frame 11 can be compared with frame 12's output because the tiny networks keep the mask in
  // place.
  EXPECT_EQ(differing(host.indexedOutput(0), before), 0);
}

TEST_F(QtRenderTest, ADroppedFrameRestartsThePassAndPrepareCallsOnlyFetch) {
  render(kStart + 4);
  ASSERT_EQ(frameCounter(), 5);
  // Cuts off "cache " in front and whatever follows the key, then has the host lose the entry at
  // its next lookup.
  const std::string masksKey = callsWith("cache qtMasks_frame:12_")[0].substr(6);
  host.dropCacheKeyAtLookup(masksKey.substr(0, masksKey.find(' ')), 1);
  const size_t calls = host.calls().size();
  // With the entry gone, a prepare call requests the inputs of frames 10 to 12 for the coming
  // restart but leaves the state at 5 frames.
  render(kStart + 2, true);
  EXPECT_FALSE(host.logger.has("Render must restart"));
  const std::vector<std::string> all = host.calls();
  const std::vector<std::string> prepare(all.begin() + static_cast<long>(calls), all.end());
  for (int f = kStart; f <= kStart + 2; ++f)
    EXPECT_NE(std::find(prepare.begin(), prepare.end(), "input " + std::to_string(f) + " 0 -1"),
              prepare.end())
        << f;
  EXPECT_EQ(frameCounter(), 5);
  render(kStart + 2);
  EXPECT_TRUE(host.logger.has(
      "Host attempted to render a frame (12) that is past the expected next frame (15). The "
      "previously cached result was likely purged from memory. Render must restart from "
      "beginning of sequence!"));
  // The state stood at 10 + 5 = 15 and cannot go back to 12, so the pass begins again and counts
  // frames 10, 11 and 12.
  EXPECT_EQ(frameCounter(), 3);
}

TEST_F(QtRenderTest, ContinuingSkipsTheMemoryBuildAndTheHiddenStateCountsFrames) {
  render(kStart + 4);
  const int keyRuns = static_cast<int>(callsWith("input 10 2 0").size());
  render(kStart + 9);
  // Five frames from each call. A restart would also end at 10, but would have asked for the masks
  // entries of frames 10 to 14 a second time.
  EXPECT_EQ(frameCounter(), 10);
  EXPECT_EQ(callsWith("cache qtMasks_").size(), 10u);
  EXPECT_EQ(static_cast<int>(callsWith("input 10 2 0").size()),
            2 * keyRuns);  // fetched, not rebuilt
  ML::QT_RenderState state(stateBuffer());
  // Any element would do: the tiny networks add 1 to the hidden state per frame, so it reads 10
  // after ten frames.
  float hidden;
  std::memcpy(&hidden, state.objects[0].hiddenState + 4 * 100, 4);
  EXPECT_EQ(hidden, 10.0f);
  // Working entries on the 5th and 10th frame: slots 2 and 3 behind the
  // keyframe's slot 0 (tMax 4).
  EXPECT_EQ(state.objects[0].slotType(0), 1);
  // One permanent slot leaves three to cycle through: 1 + (5 / 5) % 3 = 2, and the 10th frame
  // gives 1 + 2 % 3 = 3.
  EXPECT_EQ(state.objects[0].slotType(2), 2);
  EXPECT_EQ(state.objects[0].slotType(3), 2);
  // Still empty, as its turn comes with the 15th frame: 1 + 3 % 3 = 1.
  EXPECT_EQ(state.objects[0].slotType(1), 0);
}

TEST_F(QtRenderTest, MasksComeOutAsTheyWentInBothWays) {
  host.colourWanted = true;
  const Ptr<TestImage> key = ML::Testing::rectMask(kW, kH, 64, 32, 160, 96);
  for (int frame : {kStart + 6, kStart - 5}) {
    render(frame);
    EXPECT_LE(differing(host.indexedOutput(0), key), 0) << frame;
  }
  // The colourised frame: red inside the mask, the frame outside.
  ASSERT_TRUE(host.colour);
  EXPECT_FLOAT_EQ(host.colour->at(100, 60, 0), 1.0f);
  EXPECT_FLOAT_EQ(host.colour->at(100, 60, 1), 0.0f);
  // The loop ended with start - 5, so the colour image is that frame's.
  const Ptr<TestImage> frame =
      ML::Testing::rampFrame(kW, kH, ML::DataType::F32, Image::RGB, kStart - 5);
  EXPECT_NEAR(host.colour->at(10, 10, 1), frame->at(10, 10, 1), 1e-6);
}

TEST_F(QtRenderTest, ObjectsKeepTheirOwnMasks) {
  host.intParams[300] = 2;
  // The two rectangles do not overlap, so swapped objects would differ in 4096 + 8192 = 12,288
  // pixels.
  host.objectMasks[{kStart, 0}] = ML::Testing::rectMask(kW, kH, 0, 0, 64, 64);
  host.objectMasks[{kStart, 1}] = ML::Testing::rectMask(kW, kH, 128, 64, 256, 128);
  render(kStart + 2);
  EXPECT_EQ(differing(host.indexedOutput(0), host.objectMasks[{kStart, 0}]), 0);
  EXPECT_EQ(differing(host.indexedOutput(1), host.objectMasks[{kStart, 1}]), 0);
}

TEST_F(QtRenderTest, ADroppedStateMidCallIsCopiedAndTheCallGoesOn) {
  render(kStart + 1);
  const std::string call = callsWith("find qtState_")[0];
  const std::string key = call.substr(5, call.find(' ', 5) - 5);
  // The first lookup still finds the state and the call continues at frame 12; the second finds it
  // gone, and the driver copies the buffer it holds into a new one. The count goes on from 2 to 4
  // instead of starting over.
  host.dropCacheKeyAtLookup(key, 2);  // the second lookup of the next call
  render(kStart + 3);
  EXPECT_TRUE(host.logger.has(
      "State appears to have been purged from compute cache mid-render. Copying previous "
      "state buffer to current, freshly-initialized state buffer"));
  EXPECT_EQ(frameCounter(), 4);
}

// A state entry of another size under the pass's key (the key covers the
// keyframe masks, so only a foreign entry can differ) is refused, never
// read past its end.
TEST_F(QtRenderTest, AStateOfAnotherSizeIsRefused) {
  // A prepare call reveals the key without creating the state, which leaves the key free for the
  // foreign entry.
  render(kStart, true);
  const std::string call = callsWith("find qtState_")[0];
  const std::string key = call.substr(5, call.find(' ', 5) - 5);
  // Succeeds without writing anything; the refusal rests on the entry's size alone.
  auto small = [](MLCallContext*, void*, const Ptr<ML::Buffer>&) { return ML::Result<ML::Void>(); };
  host.getCachedBuffer(nullptr, nullptr, ML::makeString(key), 64, small);
  EXPECT_NE(errorOf([&] { render(kStart); }).find("render state in the cache holds 64 bytes"),
            std::string::npos);
}

TEST_F(QtRenderTest, CancellingKeepsWhatWasDone) {
  // The host is asked once per frame, before the frame is propagated.
  host.cancelAtCheck = 4;  // frames start .. start + 2 pass, start + 3 is cancelled
  EXPECT_THROW(render(kStart + 4), ML::CancellationException);
  EXPECT_EQ(frameCounter(), 3);
  EXPECT_EQ(callsWith("cache qtMasks_").size(), 3u);
  // Both are cleared so that the host stops reporting the cancellation; the next call then adds
  // frames 13 and 14 to the three already done.
  host.cancelAtCheck = 0;
  host.cancelled = false;
  render(kStart + 4);
  EXPECT_EQ(frameCounter(), 5);
  EXPECT_EQ(callsWith("cache qtMasks_").size(), 5u);
}

TEST_F(QtRenderTest, RefusalsAndWarnings) {
  host.keyframes = {};
  EXPECT_EQ(errorOf([&] { render(kStart, true); }),
            "src/Plugin/Models/QT:876: num keyframes must be positive! host returned: 0");
  // The keyframes are checked before the host is even asked for the number of objects.
  EXPECT_EQ(host.callIndex("int 300"), -1);
  host.keyframes = {kStart};
  host.intParams[300] = 4;
  EXPECT_EQ(errorOf([&] { render(kStart, true); }),
            "src/Plugin/Models/QT:888: too many obects! max is 3 , host returned 4");
  // Three is the limit itself (objsMax) and passes; errorOf gives an empty text when nothing is
  // thrown.
  host.intParams[300] = 3;
  EXPECT_EQ(errorOf([&] { render(kStart, true); }), "");
  host.intParams[300] = 0;
  EXPECT_EQ(errorOf([&] { render(kStart, true); }),
            "src/Plugin/Models/QT:886: num objects must be positive! host returned: 0");
  host.intParams[300] = 1;
  host.wrongMaskFormat = true;
  EXPECT_EQ(errorOf([&] { render(kStart, true); }),
            "src/Plugin/Models/QT:1540: Mask output must have channel format R!");
  host.wrongMaskFormat = false;
  // SetUp gives frame 11 no mask, which brings a warning and not a refusal.
  host.keyframes = {kStart, kStart + 1};
  render(kStart, true);
  EXPECT_TRUE(host.logger.has("No masks returned for keyframe at frame 11"));
  // 257 columns wanted, while the frames and masks have 256.
  host.renderRect = {0, 0, kW + 1, kH};
  EXPECT_EQ(errorOf([&] { render(kStart); }),
            "src/Plugin/Models/QT:979: rgb frame for mask keyframe must cover mask size!");
  EXPECT_EQ(errorOf([&] { render(kStart, true); }),  // the prepare call's frames carry the rect
            "src/Plugin/Models/QT:989: keyframe mask must cover mask size (from output!)");
}

// Under a back end of another name the model computes in half floats.
TEST_F(QtRenderTest, HalfFloatsOnAnotherBackEnd) {
  // The same engine library under another back end's file name: the context loads it as "ort_cpu",
  // and the name alone switches the model from data type 9 (F32) to 8.
  const std::string folder = MakeTempDir("qtbackend");
  std::filesystem::copy_file(std::string(ML_SDK) + "/libNerovaEngine_coreml.so",
                             ML::Util::backendLibraryPath("ort_cpu", folder));
  std::filesystem::copy_file(std::string(ML_SDK) + "/nerova_engine.json",
                             folder + "/nerova_engine.json");
  auto other = std::make_shared<ML::ModelContext>("ort_cpu", 0, ML_TESTMODELS, folder, folder);
  qt = ML::Testing::makeQtContext(other);
  EXPECT_EQ(qt->dataType, 8);
  render(kStart + 1);
  // The state must record the type it was made with, since its tensors are read back by it.
  EXPECT_EQ(ML::QT_RenderState(stateBuffer()).config->dataType, 8);
  EXPECT_EQ(differing(host.indexedOutput(0), ML::Testing::rectMask(kW, kH, 64, 32, 160, 96)), 0);
}

TEST_F(QtRenderTest, AMissingSubModelFailsByName) {
  nlohmann::json params = ML::Testing::qtTinyParams();
  params["submodelsInfo"].erase("mask_colorizer");
  info = ML::Testing::qtModelInfo("tiny", params);
  // The colour output is what calls for the erased sub-model.
  host.colourWanted = true;
  EXPECT_NE(errorOf([&] { render(kStart); }).find("\"mask_colorizer\" missing"), std::string::npos);
}

}  // namespace
