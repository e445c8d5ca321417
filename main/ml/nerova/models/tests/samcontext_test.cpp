// The segmentation model on the real back end with the tiny networks of
// tools/gen-ml-testmodels: the mask tiles, the encoding cached per frame,
// model switches, failures of the encoder, the preview, and the mask where
// the user clicked.
#include "ml/nerova/models/samcontext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "ml/nerova/modelcommon.h"
#include "ml/nerova/models/tests/samfixture.h"
#include "ml/nerova/tests/mltest.h"
#include "testing/testutil.h"

namespace {

using ML::DataType;
using ML::Image;
using ML::Ptr;
using ML::SAM::Context;
using ML::Testing::SamHost;
using ML::Testing::samInfo;

// -- the tiles of the mask network

std::vector<Context::MaskTile> tilesOf(int w, int h, int inner) {
  // The same size serves as the plan's tile and as the tile given to maskTiles, so a plan cut for
  // one size is not laid out with another. The plan starts at 0, 0, which makes the windows
  // picture coordinates, not frame coordinates.
  ML::TiledExecution::ExecutionPlanMap plans({{inner, inner}});
  return Context::maskTiles(plans.get({0, 0, w, h}, Context::kMaskTileOverlap), w, h, inner, inner);
}

// Argument-dependent lookup for an ML type does not reach this unnamed namespace, so EXPECT_EQ on
// two rectangles would not find this operator. The tests therefore compare inside EXPECT_TRUE.
bool operator==(const Image::Rect& a, const Image::Rect& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

TEST(SamMaskTilesTest, WindowsStayInsideAndFullAtTheFarEdges) {
  struct Case {
    int w, h;
    std::vector<Context::MaskTile> expected;
  };
  // Each tile lists its window, the valid part counted from the window's corner, the same part in
  // the picture, and the clear flag. At 1920 wide the second window is pushed back to 896 so that
  // it stays 1024 wide; its valid part starts at 1016, which is 1016 - 896 = 120 inside the tile.
  // A picture of exactly 1024 x 1024 still takes four tiles: the first one's valid part stops 8
  // pixels short of the window's end, and the strips left over get tiles on the same window.
  const Case cases[] = {
      {1920,
       1080,
       {{{0, 0, 1024, 1024}, {0, 0, 1016, 1016}, {0, 0, 1016, 1016}, false},
        {{896, 0, 1920, 1024}, {120, 0, 1024, 1016}, {1016, 0, 1920, 1016}, false},
        {{0, 56, 1024, 1080}, {0, 960, 1016, 1024}, {0, 1016, 1016, 1080}, false},
        {{896, 56, 1920, 1080}, {120, 960, 1024, 1024}, {1016, 1016, 1920, 1080}, false}}},
      {640, 480, {{{0, 0, 640, 480}, {0, 0, 640, 480}, {0, 0, 640, 480}, true}}},
      {1024,
       1024,
       {{{0, 0, 1024, 1024}, {0, 0, 1016, 1016}, {0, 0, 1016, 1016}, false},
        {{0, 0, 1024, 1024}, {1016, 0, 1024, 1016}, {1016, 0, 1024, 1016}, false},
        {{0, 0, 1024, 1024}, {0, 1016, 1016, 1024}, {0, 1016, 1016, 1024}, false},
        {{0, 0, 1024, 1024}, {1016, 1016, 1024, 1024}, {1016, 1016, 1024, 1024}, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const auto tiles = tilesOf(c.w, c.h, 1024);
    // Fatal on purpose: the loop below indexes the expected list by the actual tile number and
    // would run past its end if there were more tiles.
    ASSERT_EQ(tiles.size(), c.expected.size());
    for (size_t i = 0; i < tiles.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(tiles[i].window == c.expected[i].window);
      EXPECT_TRUE(tiles[i].validInTile == c.expected[i].validInTile);
      EXPECT_TRUE(tiles[i].valid == c.expected[i].valid);
      EXPECT_EQ(tiles[i].clear, c.expected[i].clear);
    }
  }
}

TEST(SamMaskTilesTest, EveryOutputPixelIsWrittenOnceFromInsideItsWindow) {
  // Width, height and tile size. 2000 x 37 with tiles of 100 and 1024 x 1 with tiles of 1016 are
  // wider than a tile but lower than one, so their tiles must all ask for clearing although
  // several are needed side by side.
  const int sizes[][3] = {{1920, 1080, 1024}, {2000, 37, 100}, {9, 9, 9}, {101, 300, 17}, {1024, 1, 1016}};
  for (const auto& s : sizes) {
    const int w = s[0], h = s[1], inner = s[2];
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " inner " + std::to_string(inner));
    // One counter per picture pixel, raised for each tile whose valid part holds it. A gap between
    // tiles leaves a 0 and an overlap a 2, and both lower the number of ones compared at the end.
    std::vector<int> written(size_t(w) * h, 0);
    for (const Context::MaskTile& t : tilesOf(w, h, inner)) {
      EXPECT_GE(t.window.x0, 0);
      EXPECT_LE(t.window.x1, w);
      EXPECT_LE(t.window.x1 - t.window.x0, inner);
      // Clearing is needed exactly when the window does not fill the tile in at least one
      // direction: the rest of the tile would otherwise keep what an earlier picture left there.
      EXPECT_EQ(t.clear, t.window.x1 - t.window.x0 < inner || t.window.y1 - t.window.y0 < inner);
      // The valid part is read from the window's own pixels.
      EXPECT_EQ(t.window.x0 + t.validInTile.x0, t.valid.x0);
      EXPECT_EQ(t.window.y0 + t.validInTile.y0, t.valid.y0);
      // Together with the equal origins above, this keeps the copied part on pixels that came from
      // the picture and out of the filler beyond a small window.
      EXPECT_LE(t.validInTile.x1, t.window.x1 - t.window.x0);
      EXPECT_LE(t.validInTile.y1, t.window.y1 - t.window.y0);
      for (int y = t.valid.y0; y < t.valid.y1; ++y)
        for (int x = t.valid.x0; x < t.valid.x1; ++x) ++written[size_t(y) * w + x];
    }
    EXPECT_EQ(std::count(written.begin(), written.end(), 1), ptrdiff_t(written.size()));
  }
}

// -- renders

class SamContextTest : public testing::Test {
protected:
  // Replaces the context and the model, and with them the tensors and loaded networks of the
  // model. The host stays, so its cached encodings and its counters run on across calls, and tests
  // that call this in a loop have to count from there.
  void make(const std::string& backendName = "coreml") {
    modelContext = backendName == "coreml" ? ML::Testing::realModelContext()
                                           : ML::Testing::renamedModelContext(backendName);
    sam = std::make_unique<Context>(modelContext, std::make_shared<ML::ModelCommon>(modelContext));
  }
  void SetUp() override { make(); }

  // The network names follow from the architecture and the padding: "vit_l" with 16 gives
  // sam/enc_vit_l_p16 and sam/dec_vit_l_p16. The id is free of both, so a test can change the id
  // alone or the network with it.
  static ML::ModelInfo info(const std::string& id, const std::string& arch = "hiera_large", int padding = 0,
                            int exec = 256) {
    const std::string p = "_p" + std::to_string(padding);
    return samInfo(id, arch, padding, exec, "sam/enc_" + arch + p, "sam/dec_" + arch + p);
  }
  void frame(int f, Image::Rect rect = {0, 0, 320, 240}) { ML::Testing::samFrame(host, f, rect); }
  // Gives the text of the error, or "" when the render went through. The 7 has to agree with the
  // target value that samFrame sets on the host.
  std::string render(const ML::ModelInfo& i, bool prepareOnly = false) {
    return errorOf([&] { sam->render(host, nullptr, prepareOnly, i, 7); });
  }
  // Looks an encoding up by the key it is stored under, such as "enc:17_1048576" for frame 17. The
  // byte count is part of the key, so a lookup with the wrong size finds nothing even when the
  // frame was encoded.
  Ptr<ML::Buffer> cached(int f, size_t bytes) {
    return host.findCachedBuffer(nullptr, ML::makeString("enc:" + std::to_string(f) + "_" + std::to_string(bytes)))
        .value;
  }
  // The mask's weighted centre, in frame pixels.
  std::pair<double, double> centroid() {
    // Reads the host's current frame and render rectangle, so it must run before the next call of
    // frame(). An entirely black mask divides 0 by 0, and the resulting NaN fails a nearness check
    // instead of passing as a centre.
    const Ptr<ML::Testing::TestImage> m = host.outputFor(host.frame);
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < m->height(); ++y)
      for (int x = 0; x < m->width(); ++x) {
        const double v = m->at(x, y, 0);
        sum += v;
        sx += v * (x + host.renderRect.x0);
        sy += v * (y + host.renderRect.y0);
      }
    return {sx / sum, sy / sum};
  }

  std::shared_ptr<ML::ModelContext> modelContext;
  std::unique_ptr<Context> sam;
  SamHost host;
};

TEST_F(SamContextTest, PrepareModeOnlyChecks) {
  frame(0);
  host.setPrompts(0, 900, {100, 100});
  host.preview = true;
  // Held here: a render that took the lock would never return.
  std::unique_lock<std::mutex> held(modelContext->mutex);
  // One thread must not lock a std::mutex twice, so the render has to run on another thread while
  // this one holds the lock.
  auto done = std::async(std::launch::async, [&] { return render(info("a"), true); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(done.get(), "");
  held.unlock();
  EXPECT_EQ(host.computeCount(), 0);
  EXPECT_EQ(host.cachedCount(), 0);
  EXPECT_TRUE(host.loadingStates().empty());
  // No tensor for the input picture was made, even though the preview is on.
  EXPECT_FALSE(sam->getHostTmp(host.renderRect)->t_rgb_in);
  const auto out = host.outputFor(0);
  // Row 100 runs through the click at 100, 100, where a real render would have left a mask.
  for (int x = 0; x < out->width(); ++x) ASSERT_EQ(out->at(x, 100, 0), 0.0f);

  // A host of its own, because the positive point set above stays with frame 0 of the other one.
  // Prepare mode must still refuse a call that has negative points only.
  SamHost negativesOnly;
  ML::Testing::samFrame(negativesOnly, 0, {0, 0, 64, 64});
  negativesOnly.setPrompts(0, 901, {10, 10});
  EXPECT_TRUE(errorOf([&] { sam->render(negativesOnly, nullptr, true, info("a"), 7); })
                  .ends_with("results dont seem good enough to enable this)"));
}

TEST_F(SamContextTest, TheEncoderRunsOncePerFrame) {
  const auto i = info("a");
  frame(17);
  host.setPrompts(17, 900, {100, 100});
  ASSERT_EQ(render(i), "");
  // Moving the click and adding a negative point leave the count at 1: prompts do not enter the
  // encoding, so the one stored for frame 17 serves both renders.
  host.setPrompts(17, 900, {200, 120});
  host.setPrompts(17, 901, {50, 50});
  ASSERT_EQ(render(i), "");
  EXPECT_EQ(host.computeCount(), 1);
  // Going back to a frame must find its encoding again: the four renders add only one computation
  // each for 5 and 6, which makes 1 + 2 = 3.
  for (int f : {5, 6, 5, 6}) {
    frame(f);
    host.setPrompts(f, 900, {100, 100});
    ASSERT_EQ(render(i), "");
  }
  EXPECT_EQ(host.computeCount(), 3);
  // arch 2 at 256 x 256 in F32: 32 x 64 x 64, 64 x 32 x 32 and 256 x 16 x 16
  // floats.
  EXPECT_TRUE(cached(17, 1048576));
  // The three parts are 131072 + 65536 + 65536 = 262144 floats of 4 bytes, which gives the 1048576
  // in the key.
  EXPECT_TRUE(cached(6, 1048576));
}

TEST_F(SamContextTest, DecoderInputsComeFromTheCachedBytes) {
  for (const std::string arch : {"vit_l", "hiera_large"}) {
    SCOPED_TRACE(arch);
    // A new model for each architecture but the same host, so the second round's expected
    // computation count includes the first round's.
    make();
    const auto i = info(arch, arch);
    frame(1);
    host.setPrompts(1, 900, {100, 100});
    ASSERT_EQ(render(i), "");
    const ML::SAM::RenderState state(host, nullptr, i, 7);
    const auto tmp = sam->getTmpState(i, state);
    const Ptr<ML::Buffer> buffer = cached(1, tmp->encodingBytes);
    ASSERT_TRUE(buffer);
    // A pattern no encoder of ours writes, then a render on the same frame.
    float* values = static_cast<float*>(buffer->get());
    // Whole numbers below 1000 are exact in F32, which allows the byte comparison further down.
    // The write goes into the host's own stored buffer, so the next render on this frame receives
    // the pattern.
    for (size_t k = 0; k < buffer->size() / 4; ++k) values[k] = float(k % 1000);
    ASSERT_EQ(render(i), "");
    // Both rounds use frame 1. Each computes once, and the render after the overwrite computes
    // nothing; a second run of the encoder would replace the pattern.
    EXPECT_EQ(host.computeCount(), arch == "vit_l" ? 1 : 2);
    // The order matters: the parts lie in the cached bytes one after the other in just this
    // sequence, and the offset below walks through them.
    const auto inputs = arch == "vit_l" ? std::vector{tmp->t_image_embeddings, tmp->t_interm_embeddings}
                                        : std::vector{tmp->t_high_res_feats_0, tmp->t_high_res_feats_1,
                                                      tmp->t_image_embed};
    size_t offset = 0;
    for (const auto& t : inputs) {
      const std::vector<float> got = ML::Testing::valuesOf(t);
      ASSERT_EQ(std::memcmp(got.data(), values + offset, got.size() * 4), 0);
      offset += got.size();
    }
    // The parts must use up the whole encoding, so a part left out of the list, or bytes that no
    // decoder input reads, would show here.
    EXPECT_EQ(offset * 4, tmp->encodingBytes);
  }
}

// A host whose cache hands back a buffer of another size.
class ShortCacheHost : public SamHost {
public:
  // Reports success and drops the callback, so no encoder runs and the wrong size is the only sign
  // of trouble. Half of the 1048576 bytes asked for is the 524288 in the expected text.
  ML::Result<Ptr<ML::Buffer>> getCachedBuffer(MLCallContext*, void*, const ML::StringPtr&, uint64_t bytes,
                                              ML::Plugin::ComputeCallback) override {
    return {0, nullptr, Ptr<ML::Buffer>(ML::make<ML::Testing::TestBuffer>(bytes / 2))};
  }
};

TEST_F(SamContextTest, ACachedEncodingOfAnotherSizeIsRefused) {
  ShortCacheHost h;
  ML::Testing::samFrame(h, 0, {0, 0, 64, 64});
  h.setPrompts(0, 900, {10, 10});
  const std::string why = errorOf([&] { sam->render(h, nullptr, false, info("a"), 7); });
  EXPECT_TRUE(why.starts_with("src/Plugin/Models/SAM/Context:")) << why;
  EXPECT_TRUE(why.ends_with("the host's cached encoding has 524288 bytes, not 1048576")) << why;
}

TEST_F(SamContextTest, ElementTypeFollowsTheBackEndNameExactly) {
  // The names differ in case only. The exact "coreml" computes in F32 and the other spelling in
  // F16, on the same back end.
  for (const auto& [name, type] : {std::pair{"coreml", DataType::F32}, std::pair{"CoreML", DataType::F16}}) {
    for (const std::string arch : {"hiera_large", "vit_l"}) {
      SCOPED_TRACE(std::string(name) + " " + arch);
      make(name);
      EXPECT_EQ(sam->elementType(), type);
      const auto i = info(arch, arch, 16);
      frame(0);
      host.setPrompts(0, 900, {160, 120});
      host.preview = true;
      ASSERT_EQ(render(i), "");
      const ML::SAM::RenderState state(host, nullptr, i, 7);
      EXPECT_EQ(sam->getTmpState(i, state)->t_image_in->dataType(), type);
      EXPECT_EQ(sam->getHostTmp(host.renderRect)->get_t_rgb_in()->dataType(), type);
      EXPECT_GT(host.outputFor(0)->at(160, 120, 0), 250.0f);
      EXPECT_EQ(host.outputFor(0)->at(10, 10, 0), 0.0f);
      // The positive point drawn green on the preview, in either type.
      EXPECT_EQ(host.previewImage->at(160, 120, 1), 255.0f);
      EXPECT_EQ(host.previewImage->at(160, 120, 0), 0.0f);
    }
  }
}

TEST_F(SamContextTest, ANewModelIdReplacesStateEncoderAndDecoder) {
  frame(0);
  host.setPrompts(0, 900, {100, 100});
  ASSERT_EQ(render(info("a")), "");
  const ML::SAM::RenderState state(host, nullptr, info("a"), 7);
  const auto first = sam->getTmpState(info("a"), state);
  // The network that turns logits into masks does not depend on the model id, so the same object
  // must still be there after the switch to "b".
  const auto masks = sam->getGetMasksAA();
  EXPECT_EQ(host.loadingStates(), (std::vector<int32_t>{1, 0}));
  host.modelIndex = 1;  // the host keeps the other model's encodings apart
  ASSERT_EQ(render(info("b", "vit_l", 16)), "");
  EXPECT_EQ(host.loadingStates(), (std::vector<int32_t>{1, 0, 1, 0}));
  EXPECT_EQ(sam->getGetMasksAA(), masks);
  // The host's index has to return together with the id, or the lookup would go to the other
  // model's encodings.
  host.modelIndex = 0;
  ASSERT_EQ(render(info("a")), "");
  // Back to the first id: a new state; its encoding is still cached, so no
  // encoder is loaded.
  EXPECT_NE(sam->getTmpState(info("a"), state), first);
  EXPECT_EQ(host.loadingStates().size(), 4u);
  EXPECT_EQ(host.computeCount(), 2);
}

TEST_F(SamContextTest, AMissingEncoderFailsWithBothPlacesAndIsRetried) {
  frame(0);
  host.setPrompts(0, 900, {100, 100});
  // The decoder is one that exists, so the encoder alone can make this render fail.
  ML::ModelInfo broken = samInfo("x", "hiera_large", 0, 256, "sam/no_such_encoder", "sam/dec_hiera_large_p0");
  const std::string why = render(broken);
  // The error passes through two places, and each puts its own position in front. The numbers are
  // part of the expected text, so they have to follow when those statements move.
  const std::string places = "src/Plugin/Models/SAM/Context:169: src/Plugin/Models/SAM/Context:295: ";
  EXPECT_NE(why.find(places), std::string::npos) << why;
  EXPECT_NE(why.find("Error loading model: sam/no_such_encoder", why.find(places)), std::string::npos) << why;
  EXPECT_TRUE(why.starts_with("src/Plugin/Models/SAM/Context:")) << why;
  // The 0 after the 1 shows that the loading state is ended even when loading throws; otherwise
  // the host would go on showing a load in progress.
  EXPECT_EQ(host.loadingStates(), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(host.cachedCount(), 0);
  // The failure is not remembered: the same model tries its encoder again and reports a second
  // pair of loading states.
  render(broken);
  EXPECT_EQ(host.loadingStates(), (std::vector<int32_t>{1, 0, 1, 0}));

  // samInfo leaves an empty file name out of the parameters, so this is a missing entry, not an
  // entry with an empty value.
  ML::ModelInfo noFile = samInfo("y", "hiera_large", 0, 256, "", "sam/dec_hiera_large_p0");
  EXPECT_NE(render(noFile).find(places + "SAM model params need \"encoder_filename\""), std::string::npos);
  ML::ModelInfo noDecoder = samInfo("z", "hiera_large", 0, 256, "sam/enc_hiera_large_p0", "");
  EXPECT_TRUE(render(noDecoder).ends_with("src/Plugin/Models/SAM/Context:311: SAM model params need "
                                          "\"decoder_filename\""));
}

TEST_F(SamContextTest, ThePreviewShowsThePromptsAndTheMaskNone) {
  frame(0);
  host.setPrompts(0, 900, {100, 100});
  host.setPrompts(0, 901, {250, 200});
  ASSERT_EQ(render(info("a")), "");
  // Without a preview, neither the colouring network nor the tensor for the input picture is
  // created; the same model makes up for it once the preview is switched on.
  EXPECT_FALSE(sam->colorizerLoaded());
  EXPECT_FALSE(sam->getHostTmp(host.renderRect)->t_rgb_in);

  host.preview = true;
  ASSERT_EQ(render(info("a")), "");
  EXPECT_TRUE(sam->colorizerLoaded());
  const auto preview = host.previewImage;
  const auto mask = host.outputFor(0);
  // The red dot of the negative point on the preview, nothing on the mask.
  EXPECT_EQ(preview->at(250, 200, 0), 255.0f);
  EXPECT_EQ(preview->at(250, 200, 1), 0.0f);
  EXPECT_EQ(mask->at(250, 200, 0), 0.0f);
  // The positive dot green; next to it the colourised mask (mostly green).
  EXPECT_EQ(preview->at(100, 100, 1), 255.0f);
  EXPECT_EQ(preview->at(100, 100, 0), 0.0f);
  // Ten pixels to the right is clear of the dot, which reaches one pixel from its centre, but
  // still within the mask.
  EXPECT_GT(preview->at(110, 100, 1), 240.0f);
  EXPECT_LT(preview->at(110, 100, 0), 10.0f);
  // Far from both: the picture itself.
  const float original = 255.0f * (0.1f * 2 + 0.001f * ((300 + 20) % 100));
  // The blue value that samFrame wrote at 300, 20 is 0.2 + 0.001 * 20 = 0.22, or 56.1 out of 255.
  // The preview holds whole bytes, hence the tolerance of 1.
  EXPECT_NEAR(preview->at(300, 20, 2), original, 1.0f);
}

TEST_F(SamContextTest, TheMaskCentresOnTheClick) {
  struct Case {
    Image::Rect rect;
    int padding;
    float x, y;
  };
  // Clicks are in frame coordinates. In the rectangle that starts at 300, 200, the click at 610,
  // 430 is picture pixel 310, 230, so an origin that is forgotten or added twice moves the centre
  // far beyond the tolerance.
  const Case cases[] = {
      {{0, 0, 1920, 1080}, 0, 960, 540},     {{0, 0, 1920, 1080}, 16, 800, 560},
      {{0, 0, 640, 480}, 0, 300, 250},       {{0, 0, 640, 480}, 16, 333.5f, 220.25f},
      {{300, 200, 940, 680}, 0, 610, 430},   {{300, 200, 940, 680}, 16, 640, 450},
  };
  int f = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + " pad " + std::to_string(c.padding));
    // A new frame number for each case keeps the encoding of an earlier picture from being found
    // in the cache.
    frame(++f, c.rect);
    host.setPrompts(f, 900, {c.x, c.y});
    // The padding also picks the architecture, so both networks are covered, and the id built from
    // the two changes with each case.
    const std::string arch = c.padding ? "vit_l" : "hiera_large";
    ASSERT_EQ(render(info(arch + std::to_string(c.padding), arch, c.padding)), "");
    const auto [cx, cy] = centroid();
    EXPECT_NEAR(cx, c.x, 1.0);
    EXPECT_NEAR(cy, c.y, 1.0);
  }
}

// A models folder whose mask network stamps each tile with its mean plus a
// ramp over its rows and columns: every output pixel then tells which tile
// and which pixel of it wrote it.
TEST_F(SamContextTest, EachTileWritesItsOwnPartOfTheMask) {
  namespace fs = std::filesystem;
  const std::string models = MakeTempDir("samstamp");
  fs::create_directories(models + "/imgcvt");
  for (const auto& e : fs::directory_iterator(std::string(ML_TESTMODELS) + "/imgcvt"))
    fs::create_symlink(e.path(), models + "/imgcvt/" + e.path().filename().string());
  // The loop has linked the usual network under this name, and a link cannot be created over an
  // existing path. Removing a link leaves its target alone.
  fs::remove(models + "/imgcvt/logits_to_masks_aa.pt");
  fs::create_symlink(std::string(ML_TESTMODELS) + "/sam/stamp_masks_aa.pt", models + "/imgcvt/logits_to_masks_aa.pt");
  fs::create_directory_symlink(std::string(ML_TESTMODELS) + "/sam", models + "/sam");
  modelContext = ML::Testing::realModelContext(0, models);
  sam = std::make_unique<Context>(modelContext, std::make_shared<ML::ModelCommon>(modelContext));

  // The second size is below one tile: its tile is cleared first, after
  // the first size left its own logits there.
  for (const auto& [w, h, tileCount] : {std::tuple{640, 480, 9u}, std::tuple{200, 150, 1u}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    frame(w, {0, 0, w, h});
    // Neighbouring pixels differ by as little as 0.001, which only a floating-point output can
    // show.
    host.outputType = DataType::F32;
    host.setPrompts(w, 900, {w * 0.25f, h * 0.25f, w * 0.8f, h * 0.8f});
    // The inner size is what the padding leaves of the 256 on both sides: 256 - 2 * 16 = 224. The
    // plan below must be cut with the same number to give the tiles the model used.
    const auto i = info("a", "hiera_large", 16);  // inner 224
    ASSERT_EQ(render(i), "");
    const auto ht = sam->getHostTmp(host.renderRect);
    const float* logits = reinterpret_cast<const float*>(ht->logitsBuffer.data());
    ML::TiledExecution::ExecutionPlanMap plans({{224, 224}});
    const auto tiles = Context::maskTiles(plans.get({0, 0, w, h}, Context::kMaskTileOverlap), w, h, 224, 224);
    ASSERT_EQ(tiles.size(), tileCount);
    const auto mask = host.outputFor(w);
    std::set<float> stamps;
    for (const Context::MaskTile& t : tiles) {
      // The tile's mean, zeros beyond its window included.
      double sum = 0;
      for (int y = t.window.y0; y < t.window.y1; ++y)
        for (int x = t.window.x0; x < t.window.x1; ++x) sum += logits[size_t(y) * w + x];
      // Divided by the full tile even when the window is smaller: the 200 x 150 picture fills only
      // part of its tile, and the network's mean takes in the cleared rest. Logits left from the
      // first size would shift this value.
      const double stamp = sum / (224.0 * 224.0);
      stamps.insert(float(stamp));
      for (int y = t.valid.y0; y < t.valid.y1; ++y)
        for (int x = t.valid.x0; x < t.valid.x1; ++x)
          ASSERT_NEAR(mask->at(x, y, 0), stamp + 0.01 * (y - t.window.y0) + 0.001 * (x - t.window.x0), 2e-4)
              << x << ", " << y;
    }
    if (tileCount > 1) {
      EXPECT_GE(stamps.size(), 4u);  // the clicks make the tiles differ
    }
  }
}

}  // namespace
