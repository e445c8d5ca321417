// The feature panel's pictures of a frame: the blip filter keeps the level
// of a flat frame inside its border and blanks the border, and a flat frame
// has no gradient and no chains to show.
#include "tracker/blipdisplay.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/usagerecord.h"
#include "image/factory.h"
#include "image/fetcher.h"
#include "image/imgbuffer.h"
#include "image/tests/sizedreader.h"
#include "tracker/blipfilt.h"
#include "tracker/tests/blipscene.h"

namespace {

using BlipDisplayTest = BlipSceneTest;

TEST_F(BlipDisplayTest, AFlatFrameKeepsItsLevelAndShowsNoEdges) {
  BlipImage* grey = GetBlipSourceImage(&scene, 0, 0, nullptr);
  ASSERT_NE(grey, nullptr);
  const int w = grey->w, h = grey->h, level = grey->Row(h / 2)[w / 2] >> 8;
  FreeBlipImage(grey);
  const int stride = (3 * w + 3) & ~3;
  BITMAPINFOHEADER header{};
  uint8_t* pixels = nullptr;
  ASSERT_TRUE(MakeBlipFilterDIB(&scene, 0, 0, 9, 9, &header, &pixels));
  EXPECT_EQ(header.biWidth, w);
  EXPECT_EQ(header.biHeight, h);
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_NEAR(pixels[static_cast<size_t>(h / 2) * stride + 3 * (w / 2)], level, 1);
  EXPECT_EQ(pixels[0], 0);  // the filter's border
  free(pixels);
  for (int kind : {5, 6}) {
    ASSERT_TRUE(MakeEdgeDIB(&scene, 0, 0, &header, &pixels, kind)) << kind;
    EXPECT_EQ(header.biWidth, w);
    int lit = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3 * w; ++x) lit += pixels[static_cast<size_t>(y) * stride + x] != 0;
    EXPECT_EQ(lit, 0) << kind;
    free(pixels);
  }
}

// Frames of 10 x 4: row 0 magenta, row 2 red, rows 1 and 3 black.
class StripedFrames : public SizedReader {
 public:
  StripedFrames() : SizedReader(10, 4, 20) {}
  int FirstFrameNumber() override { return 0; }
  ImgBuffer* ReadFrame(int, const ReadOptions*) override {
    ImgBuffer* b = NewGeneric24(10, 4, nullptr, 1);
    for (int y = 0; y < 4; ++y) {
      std::vector<uint8_t> row(30, 0);
      for (int x = 0; x < 10; ++x) {
        row[3 * x] = y == 0 ? 255 : 0;                 // blue
        row[3 * x + 2] = y == 0 || y == 2 ? 255 : 0;  // red
      }
      b->PutRow8(0, y, 10, row.data());
    }
    return b;
  }
};

std::vector<std::pair<std::string, std::string>> gUsage;
void RecordUsageForTest(const char* name, const AnalyticsFields& fields, const char*) {
  gUsage.emplace_back(name, fields.Count() > 1 ? fields.Value(1) : "");
}

// The grey frame weighs green twice against red and blue; on an interlaced
// shot the other field's rows are the mean of their neighbours' sums.
TEST_F(BlipDisplayTest, TheGreyFrameWeighsGreenTwiceAndInterpolatesTheOtherField) {
  const struct {
    int interlace, frame;
    uint16_t rows[4];
  } cases[] = {
      {0, 0, {32767, 0, 16383, 0}},          // (R + 2G + B) / 4
      {1, 2, {32767, 24575, 16383, 8191}},   // the even field: rows 1 and 3 from their neighbours
      {4, 1, {16383, 0, 0, 0}},              // the odd field: rows 0 and 2
  };
  for (const auto& c : cases) {
    scene.SetInt(c.interlace, A_SHOT, 0, ShotF::Interlace);
    StripedFrames reader;
    Fetcher fetcher(&reader, 20, Str(""), AlphaSequenceLoader());
    ShotImages* images = scene.GetShotImages(0);
    images->fetcher = &fetcher;
    BlipImage* grey = GetBlipSourceImage(&scene, 0, c.frame, nullptr);
    images->fetcher = nullptr;
    fetcher.Shutdown();
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->rowLen, 16);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(grey->Row(y)[9], c.rows[y]) << c.interlace << " row " << y;
    FreeBlipImage(grey);
  }
}

// A given image of another size than the frame's comes back all 0, and
// the mismatch goes to the usage statistics.
TEST_F(BlipDisplayTest, AGreyImageOfTheWrongSizeComesBackEmpty) {
  StripedFrames reader;
  Fetcher fetcher(&reader, 20, Str(""), AlphaSequenceLoader());
  ShotImages* images = scene.GetShotImages(0);
  images->fetcher = &fetcher;
  gUsage.clear();
  InstallUsageRecorder(RecordUsageForTest);
  BlipImage* wrong = NewBlipImage(6, 3);
  for (int k = 0; k < wrong->rowLen * 3; ++k) wrong->px[k] = 7;
  BlipImage* got = GetBlipSourceImage(&scene, 0, 5, wrong);
  InstallUsageRecorder(nullptr);
  images->fetcher = nullptr;
  fetcher.Shutdown();
  EXPECT_EQ(got, wrong);
  int nonzero = 0;
  for (int k = 0; k < wrong->rowLen * 3; ++k) nonzero += wrong->px[k] != 0;
  EXPECT_EQ(nonzero, 0);
  FreeBlipImage(wrong);
  ASSERT_EQ(gUsage.size(), 1u);
  EXPECT_EQ(gUsage[0].first, "BWImageMismatch");
  EXPECT_EQ(gUsage[0].second, "5");  // the failing frame
}

}  // namespace
