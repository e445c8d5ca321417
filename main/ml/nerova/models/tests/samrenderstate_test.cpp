// The segmentation call's render state: its checks in their order on a test
// host that records every call, the prompt buffers' decoding, and the input
// image cut to the mask's rectangle.
#include "ml/nerova/models/samrenderstate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/tests/mltest.h"
#include "ml/nerova/tests/testhost.h"

namespace {

using ML::Image;
using ML::Ptr;
using ML::SAM::RenderState;
using ML::Testing::TestBuffer;
using ML::Testing::TestHost;
using ML::Testing::TestImage;

// The whole sentence is compared, as the end of the error text, for a call with negative points
// only, with no prompts, and with empty lists.
const char* const kNoPrompt =
    "No positive points or bbox provided! Nothing to render! (we *could* set a default bbox from the "
    "image rect, but results dont seem good enough to enable this)";

// No encoder or decoder names: the render state reads neither, so a state can be built from these
// parameters alone.
ML::ModelInfo samInfo(const std::string& arch, int padding = 0, int exec = 1024) {
  return ML::ModelInfo({{"modelType", "sam"},
                        {"modelId", "sam_" + arch},
                        {"modelDisplayName", "SAM"},
                        {"modelDescription", "segments"},
                        {"params", {{"archId", arch}, {"padding", padding}, {"execH", exec}, {"execW", exec}}}});
}

// Records the host calls in order and can answer a preview of another
// rectangle.
class RecordingHost : public TestHost {
public:
  // A call that is complete except for its prompts: input and mask share the 64 x 48 rectangle at
  // 10, 20. A test changes one thing and so knows which check must answer.
  RecordingHost() {
    targetValue = 7;
    frame = 3;
    renderRect = {10, 20, 74, 68};
    setInputFrame(3, TestImage::make(64, 48, ML::DataType::F32, Image::RGB, nullptr, false, renderRect));
  }
  int32_t getCurrentFrame(MLCallContext* c) override {
    calls.push_back("frame");
    return TestHost::getCurrentFrame(c);
  }
  ML::Result<Ptr<Image>> getOutputImage(MLCallContext* c, int32_t f, ML::Plugin::ImageSelector s) override {
    calls.push_back("output " + std::to_string(s.kind));
    // Only the rectangle of this picture matters to the check, so its 8 x 8 pixels need not agree
    // with the rectangle it claims.
    if (s.kind == 1 && previewRect)
      return {0, nullptr, Ptr<Image>(TestImage::make(8, 8, ML::DataType::U8, Image::RGB, nullptr, false,
                                                     *previewRect))};
    return TestHost::getOutputImage(c, f, s);
  }
  ML::Result<Ptr<Image>> getInputImage(MLCallContext* c, int32_t f, Image::Rect r,
                                       ML::Plugin::ImageSelector s) override {
    calls.push_back("input");
    return TestHost::getInputImage(c, f, r, s);
  }
  ML::Result<Ptr<ML::Buffer>> getInputBuffer(MLCallContext* c, int32_t f, int32_t kind) override {
    calls.push_back("buffer " + std::to_string(kind));
    // Buffers placed here win over those of setPrompts, which lets a test hand over a buffer
    // without bytes.
    if (const auto it = rawBuffers.find(kind); it != rawBuffers.end()) return {0, nullptr, it->second};
    return TestHost::getInputBuffer(c, f, kind);
  }
  std::vector<std::string> calls;
  std::optional<Image::Rect> previewRect;
  std::map<int32_t, Ptr<ML::Buffer>> rawBuffers;  // answered as they are
};

// A buffer that claims a size but has no bytes.
class HollowBuffer : public ML::Buffer, public ML::ReferenceImp {
public:
  explicit HollowBuffer(uint64_t n) : n(n) {}
  uint64_t size() const override { return n; }
  void alloc(uint64_t) override {}
  // Null whatever the size says, so the check of the pointer can be reached after the check of the
  // size has passed.
  void* get() override { return nullptr; }

private:
  uint64_t n;
};

// The constructor does all the checking, so building a state and dropping it is enough; "" means
// that it was accepted.
std::string build(TestHost& host, const ML::ModelInfo& info) {
  return errorOf([&] { RenderState(host, nullptr, info, 7); });
}

TEST(SamRenderStateTest, ChecksGiveTheirTextsInOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::string arch;
    std::function<void(RecordingHost&)> setUp;
    std::string expectedEnd;  // "" accepted
  };
  // Most of the refused cases set no prompts at all. Were the prompts looked at earlier, those
  // cases would end with kNoPrompt, so their texts also prove the order of the checks.
  const Case cases[] = {
      {"unknown arch", "vit_b", [](RecordingHost&) {}, "Unexpected SAM arch id: vit_b"},
      {"no mask", "vit_l", [](RecordingHost& h) { h.readOnly = true; }, "SAM output mask is required!"},
      {"mask not R", "vit_l", [](RecordingHost& h) { h.outputFormat = Image::RGB; },
       "SAM output image should be single channel mask! (ML::Image::ChannelFormat::R)"},
      {"preview elsewhere", "vit_l",
       [](RecordingHost& h) { h.previewRect = Image::Rect{10, 20, 74, 67}; },
       "output mask rects (mask & colorized) must match!"},
      {"empty mask rect", "vit_l",
       [](RecordingHost& h) { h.renderRect = {10, 20, 10, 68}; }, "SAM output rect is empty: (10,20->10,68)"},
      {"input short on the left", "vit_l",
       [](RecordingHost& h) {
         // Still 64 wide but moved one pixel to the right, so only column 10 of the mask is
         // uncovered. A check of the sizes alone would let this through.
         h.setInputFrame(3, TestImage::make(64, 48, ML::DataType::F32, Image::RGB, nullptr, false,
                                            Image::Rect{11, 20, 75, 68}));
       },
       "Input rect must fully cover output rect"},
      {"input short at the bottom", "vit_l",
       [](RecordingHost& h) {
         // One row short: the picture ends before row 67, the last row of the mask.
         h.setInputFrame(3, TestImage::make(64, 47, ML::DataType::F32, Image::RGB, nullptr, false,
                                            Image::Rect{10, 20, 74, 67}));
       },
       "Input rect must fully cover output rect"},
      {"12-byte points", "vit_l", [](RecordingHost& h) { h.setPrompts(3, 900, {1, 2, 3}); },
       "points buffer size mismatch! should be divisible by 8 (sizeof(float) * 2)"},
      {"points without bytes", "vit_l",
       [](RecordingHost& h) { h.rawBuffers[901] = Ptr<ML::Buffer>(ML::make<HollowBuffer>(8)); },
       "points buffer data pointer is nullptr!"},
      {"two boxes", "hiera_large",
       [](RecordingHost& h) { h.setPrompts(3, 902, {1, 2, 3, 4, 5, 6, 7, 8}); },
       "bounding box buffer size should be 16 bytes. (4 floats). got: 32"},
      {"box without bytes", "vit_l",
       [](RecordingHost& h) { h.rawBuffers[902] = Ptr<ML::Buffer>(ML::make<HollowBuffer>(16)); },
       "bounding box buffer data pointer is nullptr!"},
      {"NaN point", "vit_l", [nan](RecordingHost& h) { h.setPrompts(3, 900, {1, nan}); },
       "prompt buffer 900 holds a coordinate that is not finite"},
      {"infinite negative", "vit_l",
       [inf](RecordingHost& h) {
         // A finite positive point comes first, so the error has to name buffer 901 and not the
         // first buffer that holds anything.
         h.setPrompts(3, 900, {1, 2});
         h.setPrompts(3, 901, {-inf, 2});
       },
       "prompt buffer 901 holds a coordinate that is not finite"},
      {"infinite box", "vit_l", [inf](RecordingHost& h) { h.setPrompts(3, 902, {0, 0, inf, 4}); },
       "prompt buffer 902 holds a coordinate that is not finite"},
      {"negatives only", "vit_l", [](RecordingHost& h) { h.setPrompts(3, 901, {1, 2, 3, 4}); }, kNoPrompt},
      {"nothing at all", "vit_l", [](RecordingHost&) {}, kNoPrompt},
      {"empty lists", "vit_l",
       [](RecordingHost& h) {
         // Lists that are present but empty count as no prompts, not as a faulty buffer.
         h.setPrompts(3, 900, {});
         h.setPrompts(3, 902, {});
       },
       kNoPrompt},
      {"one box", "vit_l", [](RecordingHost& h) { h.setPrompts(3, 902, {1, 2, 30, 40}); }, ""},
      {"one point", "hiera_large", [](RecordingHost& h) { h.setPrompts(3, 900, {1, 2}); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh host for each case, since the set-up functions change it for good.
    RecordingHost host;
    c.setUp(host);
    const std::string why = build(host, samInfo(c.arch));
    if (c.expectedEnd.empty()) {
      EXPECT_EQ(why, "");
      continue;
    }
    EXPECT_TRUE(why.ends_with(c.expectedEnd)) << why;
    // Every text carries our place, and nothing else is thrown.
    EXPECT_TRUE(why.starts_with("src/Plugin/Models/SAM/RenderState:")) << why;
  }
}

TEST(SamRenderStateTest, UnknownArchCallsNoHostAndBuffersAreAllFetchedFirst) {
  RecordingHost host;
  // An unknown architecture is refused before the host is asked for anything, so the list of calls
  // must still be empty and the list compared below belongs to the second build alone.
  build(host, samInfo("vit_b"));
  EXPECT_TRUE(host.calls.empty());

  // Three floats are 12 bytes and not a whole number of points. The fault lies in the first
  // buffer, yet 901 and 902 are in the expected calls, so decoding starts only after all three
  // have been fetched.
  host.setPrompts(3, 900, {1, 2, 3});  // refused when decoded
  EXPECT_NE(build(host, samInfo("vit_l")), "");
  const std::vector<std::string> expected = {"frame",      "output 0",   "output 1",  "input",
                                             "buffer 900", "buffer 901", "buffer 902"};
  EXPECT_EQ(host.calls, expected);
}

TEST(SamRenderStateTest, ConfigurationFaultsAreOurs) {
  // In turn: no architecture, no padding, a number where the architecture's text belongs, and a
  // text where the padding's number belongs. The expected texts below pair up with these by
  // position.
  const nlohmann::json params[] = {{{"padding", 0}, {"execH", 1024}, {"execW", 1024}},
                                   {{"archId", "vit_l"}, {"execH", 1024}, {"execW", 1024}},
                                   {{"archId", 7}, {"padding", 0}, {"execH", 1024}, {"execW", 1024}},
                                   {{"archId", "vit_l"}, {"padding", "x"}, {"execH", 1024}, {"execW", 1024}}};
  const char* const expected[] = {"SAM model params need \"archId\"", "SAM model params need \"padding\"",
                                  "SAM model param \"archId\": type must be string",
                                  "SAM model param \"padding\": type must be number"};
  for (size_t i = 0; i < std::size(params); ++i) {
    RecordingHost host;
    // A valid prompt, so that the configuration is the only thing left to refuse.
    host.setPrompts(3, 900, {1, 2});
    const ML::ModelInfo info({{"modelType", "sam"},
                              {"modelId", "m"},
                              {"modelDisplayName", "m"},
                              {"modelDescription", "m"},
                              {"params", params[i]}});
    const std::string why = build(host, info);
    EXPECT_TRUE(why.starts_with("src/Plugin/Models/SAM/RenderState:")) << why;
    // Searched for within the text instead of at its end, because the JSON library goes on to say
    // which type it found.
    EXPECT_NE(why.find(expected[i]), std::string::npos) << why;
  }
  RecordingHost host;
  host.setPrompts(3, 900, {1, 2});
  // Both sizes are missing here, and the complaint is about the tile size as a whole instead of a
  // single named parameter.
  EXPECT_TRUE(build(host, ML::ModelInfo({{"modelType", "sam"},
                                         {"modelId", "m"},
                                         {"modelDisplayName", "m"},
                                         {"modelDescription", "m"},
                                         {"params", {{"archId", "vit_l"}, {"padding", 0}}}}))
                  .ends_with("No tile size found for model!"));
}

TEST(SamRenderStateTest, KeepsWhatTheHostGave) {
  RecordingHost host;
  host.sharedOutput = true;
  host.setPrompts(3, 900, {1.5f, 2.5f, -3, 4});
  host.setPrompts(3, 901, {100, 200});
  host.setPrompts(3, 902, {5, 6, 7, 8});
  const RenderState s(host, nullptr, samInfo("hiera_large", 16, 512), 7);
  EXPECT_EQ(s.archId, "hiera_large");
  EXPECT_EQ(s.tileSize, std::make_pair(512, 512));
  EXPECT_EQ(s.padding, 16);
  EXPECT_EQ(s.frame, 3);
  ASSERT_TRUE(s.outputColorized);
  // The same object as the host's, not a copy: what is written to the mask must arrive in the
  // host's picture.
  EXPECT_EQ(s.outputMask.get(), host.outputFor(3).get());
  EXPECT_TRUE(ML::Util::rectsMatch(s.outputRect, host.renderRect));
  // Floats pair up as x, y in the order of the buffer. The point at -3, 4 lies outside the mask's
  // rectangle and is kept as it is, neither dropped nor moved to the edge.
  const std::vector<ML::SAM::Point> positive = {{1.5f, 2.5f}, {-3, 4}}, negative = {{100, 200}};
  EXPECT_EQ(s.positivePoints, positive);
  EXPECT_EQ(s.negativePoints, negative);
  ASSERT_EQ(s.boundingBoxes.size(), 1u);
  EXPECT_EQ(s.boundingBoxes[0].x0, 5);
  EXPECT_EQ(s.boundingBoxes[0].y1, 8);
}

TEST(SamRenderStateTest, InputLargerOnOneSideBecomesAViewOnItsPixels) {
  struct Case {
    Image::Rect input;
  };
  // In turn: the same rectangle, ten more columns on the left, more rows at the bottom only, and
  // more on all four sides. The third needs no offset, because only the corner at the top left
  // moves the start.
  const Case cases[] = {{{10, 20, 74, 68}}, {{0, 20, 74, 68}}, {{10, 20, 74, 90}}, {{2, 5, 80, 70}}};
  for (const Case& c : cases) {
    RecordingHost host;
    host.setPrompts(3, 900, {1, 2});
    const int w = c.input.x1 - c.input.x0, h = c.input.y1 - c.input.y0;
    Ptr<TestImage> frame = TestImage::make(w, h, ML::DataType::F32, Image::RGB, nullptr, false, c.input);
    host.setInputFrame(3, frame);
    const RenderState s(host, nullptr, samInfo("vit_l"), 7);
    EXPECT_TRUE(ML::Util::rectsMatch(s.inputImage->getRect(), host.renderRect));
    // Whole rows first, then columns of 12 bytes, three channels of 4 bytes each. For the input
    // that starts at 2, 5 this is 15 rows and 8 * 12 = 96 bytes. The row length comes from the
    // full picture, not from the cut width.
    const ptrdiff_t offset = (host.renderRect.y0 - c.input.y0) * frame->getRowBytes() +
                             (host.renderRect.x0 - c.input.x0) * 12;
    // Equal addresses show that the cut picture looks into the host's pixels and that nothing was
    // copied.
    EXPECT_EQ(s.inputImage->getData(), static_cast<uint8_t*>(frame->getData()) + offset);
    // When nothing has to be cut, the host's own picture is passed on without a view around it.
    if (ML::Util::rectsMatch(c.input, host.renderRect)) {
      EXPECT_EQ(s.inputImage.get(), frame.get());
    }
  }
}

TEST(SamRenderStateTest, EmptyBuffersAreEmptyLists) {
  EXPECT_TRUE(RenderState::parsePoints(nullptr).empty());
  // This buffer has size 0 and a null pointer. It must give an empty list, so the size has to be
  // looked at before the pointer, which would otherwise be refused.
  EXPECT_TRUE(RenderState::parsePoints(Ptr<ML::Buffer>(ML::make<HollowBuffer>(0))).empty());
  EXPECT_TRUE(RenderState::parseBoundingBox(nullptr).empty());
  EXPECT_TRUE(RenderState::parseBoundingBox(Ptr<ML::Buffer>(ML::make<HollowBuffer>(0))).empty());
  // 24 bytes at 8 per point make three points, expected in the order of the buffer.
  auto points = ML::make<TestBuffer>(24);
  const float xy[6] = {1, 2, 3, 4, 5, 6};
  std::memcpy(points->get(), xy, 24);
  const std::vector<ML::SAM::Point> expected = {{1, 2}, {3, 4}, {5, 6}};
  EXPECT_EQ(RenderState::parsePoints(Ptr<ML::Buffer>(points)), expected);
}

}  // namespace
