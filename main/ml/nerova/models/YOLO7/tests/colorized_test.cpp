// The colourised output: the windows tiles read, the frame blurred inside
// the mask and passed through elsewhere, nothing written outside the
// render rectangle, and a cancel between tiles.
#include <gtest/gtest.h>

#include <cmath>

#include "ml/nerova/models/YOLO7/context.h"
#include "ml/nerova/models/YOLO7/tests/yolo7fixture.h"
#include "ml/nerova/tiledexecution.h"

namespace {

using ML::Ptr;
using ML::Testing::TestImage;
using YOLO7::RenderState;
using YOLO7::TileWindow;

// Runs the planner over spans shorter than, equal to and longer than the 128-pixel tile and checks
// each window against the range its tile writes.
TEST(TileWindowTest, WindowsStayInsideTheRectangleAndKeepTheTileLength) {
  const struct {
    const char* what;
    int begin, end;
  } cases[] = {{"shorter than a tile", 16, 96},
               {"exactly one tile", 0, 128},
               {"three tiles", 0, 300},
               {"offset and long", 40, 517}};
  for (const auto& c : cases) {
    // The vertical span is fixed at 0 to 64 because only the horizontal tiles are examined.
    const auto plan =
        ML::TiledExecution::makePlanGivenTileSize({c.begin, 0, c.end, 64}, 128, 128, 16);
    int covered = c.begin;
    for (const auto& tile : plan.xTiles) {
      const TileWindow w = YOLO7::tileWindow(tile, c.begin, c.end);
      EXPECT_GE(w.start, c.begin) << c.what;
      EXPECT_LE(w.start + w.length, c.end) << c.what;
      // A span shorter than a tile shrinks the window: 16 to 96 gives 80, while 40 to 517 keeps
      // the full 128.
      EXPECT_EQ(w.length, std::min(128, c.end - c.begin)) << c.what;
      // The write offset counts from the window's start, so adding the two must land on the first
      // pixel the tile writes.
      EXPECT_EQ(w.start + w.writeOffset, tile.outputBegin) << c.what;
      EXPECT_LE(w.writeOffset + tile.outputEnd - tile.outputBegin, w.length) << c.what;
      EXPECT_EQ(tile.outputBegin, covered) << c.what;  // write ranges tile the rectangle
      covered = tile.outputEnd;
    }
    EXPECT_EQ(covered, c.end) << c.what;
    const TileWindow last = YOLO7::tileWindow(plan.xTiles.back(), c.begin, c.end);
    // For 40 to 517 the last window must start at 517 - 128 = 389.
    EXPECT_EQ(last.start + last.length, c.end) << c.what;  // the last window ends at the edge
  }
}

// A host whose second output is an RGB float image of the whole frame,
// filled with -1 so that what is written shows.
class ColorHost : public YOLO7::Testing::Y7Host {
 public:
  // Only kind 1 is answered here. The image is made at the first request and kept, so later tiles
  // write into the same one and the test can read it afterwards.
  ML::Result<Ptr<ML::Image>> getOutputImage(MLCallContext* c, int32_t f,
                                            ML::Plugin::ImageSelector s) override {
    if (s.kind != 1) return Y7Host::getOutputImage(c, f, s);
    if (!colorized)
      colorized = TestImage::make(200, 160, ML::DataType::F32, ML::Image::RGB,
                                  [](int, int, int) { return -1.0f; });
    return {0, nullptr, Ptr<ML::Image>(colorized)};
  }
  Ptr<TestImage> colorized;
};

class ColorizedTest : public testing::Test {
 protected:
  void SetUp() override {
    host.renderRect = rect;
    host.intParams[RenderState::kTrackingMode] = 0;
    host.setInputFrame(3, frame);
    host.frame = 3;
  }
  std::unique_ptr<RenderState> state() {
    // Built as a full render rather than a prepare, and separately from the drawing call, so that
    // a test can paint the mask or arm a cancel in between.
    return std::make_unique<RenderState>(host, nullptr, info, 6, model->getObjectTypes(), false);
  }
  // Input pixel (x, y) of the frame (frame coordinates).
  float in(int x, int y, int c) const { return frame->at(x, y, c); }

  // At 160 x 144 the rectangle exceeds a 128-pixel tile in both directions, so drawing crosses
  // tile borders.
  const ML::Image::Rect rect{8, 8, 168, 152};
  const Ptr<TestImage> frame =
      TestImage::make(200, 160, ML::DataType::F32, ML::Image::RGB, [](int x, int y, int c) {
        // The squares matter: a 5 x 5 mean of a straight ramp equals its centre and would hide a
        // missing blur. Here, where the values don't wrap at 1, the mean is 0.013 * 2 + 0.007 * 2
        // = 0.04 above the centre.
        return std::fmod(0.013f * x * x + 0.007f * y * y + 0.3f * c, 1.0f);
      });
  std::shared_ptr<ML::ModelContext> context = ML::Testing::realModelContext();
  std::shared_ptr<YOLO7::Context> model =
      std::make_shared<YOLO7::Context>(context, std::make_shared<ML::ModelCommon>(context));
  ColorHost host;
  const ML::ModelInfo info = YOLO7::Testing::modelInfo("markers");
};

TEST_F(ColorizedTest, TheFrameIsBlurredInsideTheMaskAndPassedThroughElsewhere) {
  const auto rs = state();
  const Ptr<TestImage> mask = host.outputFor(3);
  ASSERT_TRUE(mask);
  // The mask's origin is the render rectangle's corner, so frame pixel (38, 38) is mask pixel (30,
  // 30).
  for (int y = 38; y < 48; ++y)
    for (int x = 38; x < 48; ++x) mask->set(x - rect.x0, y - rect.y0, 0, 255);
  model->drawColorizedOutput(*rs);
  const Ptr<TestImage> out = host.colorized;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 200; ++x)
      for (int c = 0; c < 3; ++c) {
        const bool inside = x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1;
        const bool masked = x >= 38 && x < 48 && y >= 38 && y < 48;
        float want = inside ? in(x, y, c) : -1.0f;
        if (masked) {
          want = 0;
          // Inside the mask the expected value is the plain mean of 25 frame pixels. Neighbours
          // outside the mask count too: at x = 38 the samples run from 36 to 40.
          for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) want += in(x + dx, y + dy, c) / 25;
        }
        ASSERT_NEAR(out->at(x, y, c), want, 1e-5) << x << "," << y << "," << c;
      }
}

TEST_F(ColorizedTest, ACancelAfterTheFirstTileLeavesOnlyThatTileWritten) {
  const auto rs = state();
  // The first check passes and the second one throws, which leaves time for exactly one tile.
  host.cancelAtCheck = 2;
  EXPECT_THROW(model->drawColorizedOutput(*rs), ML::CancellationException);
  const auto plan = ML::TiledExecution::makePlanGivenTileSize(rect, 128, 128, 16);
  // With a single tile there would be nothing left unwritten, and the comparison below would prove
  // little.
  ASSERT_GT(plan.xTiles.size() * plan.yTiles.size(), 1u);
  const auto &tx = plan.xTiles[0], &ty = plan.yTiles[0];
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool first =
          x >= tx.outputBegin && x < tx.outputEnd && y >= ty.outputBegin && y < ty.outputEnd;
      // Equality is exact because the mask is empty and the pixels are passed through without
      // arithmetic.
      ASSERT_EQ(host.colorized->at(x, y, 1), first ? in(x, y, 1) : -1.0f) << x << "," << y;
    }
}

TEST_F(ColorizedTest, ARenderFetchesTheCurrentFrameEvenWithCachedDetections) {
  model->render(host, nullptr, false, info, 6);
  const int before = static_cast<int>(host.calls().size());
  // Dropping the image makes the second render write into a fresh one filled with -1; otherwise
  // the first render's pixels would satisfy the checks below.
  host.colorized.reset();
  model->render(host, nullptr, false, info, 6);
  const std::vector<std::string> calls = host.calls();
  int inputs = 0;
  // The log keeps growing, so counting starts where the second render began; rfind with position 0
  // tests for a prefix.
  for (size_t i = before; i < calls.size(); ++i) inputs += calls[i].rfind("input ", 0) == 0;
  EXPECT_EQ(inputs, 1);
  EXPECT_EQ(host.colorized->at(50, 60, 2), in(50, 60, 2));  // the mask is empty: passed through
  EXPECT_EQ(host.colorized->at(2, 2, 2), -1.0f);
}

}  // namespace
