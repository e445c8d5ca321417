// The burn-in's text rule, strips and placement, and the burning of saved
// frames over synthetic images and a one-shot scene.
#include "persp/burn/burnin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

// Checks the burn-in from its parts up to a saved frame: the text chosen from a frame's facts, the
// label made of it, the glyph cells and strips, and the pixels that BurnLabelInto changes. The
// pixel tests burn into synthetic pictures and compare rows or spans of the result with the source
// or with a second result. The BurnInScene tests go through a real scene with one shot, where the
// shot's fields and the installed hook supply the facts. That fixture replaces the shot image hook
// for each test and puts the standard one back afterwards.
struct TextCase {
  const char* what;
  BurnInFacts facts;
  bool shown;
  const char* text;
};

// The offset of 1 makes a plain frame number read one higher than the frame: 7 shows as "8".
// Fields not set here keep their defaults, and each case then changes the one it is about.
BurnInFacts Facts(int kind, int frame) {
  BurnInFacts f;
  f.kind = kind;
  f.frame = frame;
  f.uiOffset = 1;
  return f;
}

TEST(BurnInText, EachKindByTheFramesFacts) {
  BurnInFacts timecodeNoMeta = Facts(kBurnTimecode, 7);
  BurnInFacts timecode = Facts(kBurnTimecode, 7);
  timecode.timecode = "01:00:00:07";
  BurnInFacts timecodeNoImage = Facts(kBurnTimecode, 7);
  timecodeNoImage.hasImage = false;
  // Without a stored timestamp the time is frame over rate, 48 / 24 = 2 seconds, and the plus sign
  // tells it from a stored one.
  BurnInFacts computed = Facts(kBurnTimestamp, 48);
  computed.rate = 24;
  BurnInFacts stamped = Facts(kBurnTimestamp, 48);
  stamped.timestamp = "12.25";
  // A rate of zero cannot be divided by, so the text falls back to the frame number, 48 + 1 = 49.
  BurnInFacts noRate = Facts(kBurnTimestamp, 48);
  noRate.rate = 0;
  BurnInFacts stampNoImage = Facts(kBurnTimestamp, 48);
  stampNoImage.hasImage = false;
  // 10 + 2002 = 2012: the file frame is added to the bare frame, without the UI offset.
  BurnInFacts matched = Facts(kBurnForceMatch, 10);
  matched.firstFileFrame = 2002;
  BurnInFacts matchedNoReader = Facts(kBurnForceMatch, 10);
  const TextCase cases[] = {
      {"timecode without metadata falls back to the frame number", timecodeNoMeta, true, "8"},
      {"timecode from the metadata", timecode, true, "01:00:00:07"},
      {"timecode without an image shows nothing", timecodeNoImage, false, ""},
      {"computed timestamp carries a plus", computed, true, "2.000000+"},
      {"stored timestamp", stamped, true, "12.25"},
      {"no rate: the frame number", noRate, true, "49"},
      {"timestamp without an image shows nothing", stampNoImage, false, ""},
      {"force-match adds the first file frame", matched, true, "2012"},
      {"force-match without a reader", matchedNoReader, true, "10"},
      {"frame number with its offset", Facts(kBurnFrameNumber, 41), true, "42"},
  };
  for (const TextCase& c : cases) {
    // The old content must be replaced, not appended to. It is compared only when a text is to be
    // shown.
    Str text("stale");
    EXPECT_EQ(BurnInTextOf(c.facts, &text), c.shown) << c.what;
    if (c.shown) {
      EXPECT_STREQ(text, c.text) << c.what;
    }
  }
}

// The limit is 30 characters of text, before the braces are added: forty sevens become thirty, and
// the label is 32 characters long. An empty text still gets its braces.
TEST(BurnInText, LongMetadataIsCutToTheLabelsLimit) {
  const std::string forty(40, '7');
  struct {
    std::string text, label;
  } cases[] = {{"", "{}"},
               {std::string(30, '1'), "{" + std::string(30, '1') + "}"},
               {forty, "{" + forty.substr(0, 30) + "}"}};
  for (const auto& c : cases) {
    Str label("stale");
    BurnInLabelOf(c.text.c_str(), &label);
    EXPECT_STREQ(label, c.label.c_str());
  }
}

// The index is the glyph's cell in the strip, counted from the left, and -1 means there is no
// cell. The terminating null has to give -1 as well; a bare strchr over the set would find it.
TEST(BurnInGlyphs, SetOrderAndGaps) {
  EXPECT_EQ(BurnInGlyphIndex('{'), 0);
  EXPECT_EQ(BurnInGlyphIndex('0'), 1);
  EXPECT_EQ(BurnInGlyphIndex('9'), 10);
  EXPECT_EQ(BurnInGlyphIndex(' '), 11);
  EXPECT_EQ(BurnInGlyphIndex('}'), 17);
  EXPECT_EQ(BurnInGlyphIndex('A'), -1);
  EXPECT_EQ(BurnInGlyphIndex('\0'), -1);
}

TEST(BurnInStrips, SizesAndChoice) {
  const int sizes[4][2] = {{378, 32}, {756, 64}, {378, 64}, {756, 128}};
  for (int k = 0; k < 4; ++k) {
    const BurnInStrip& s = BurnInStripOf(k);
    EXPECT_EQ(s.Width(), sizes[k][0]);
    EXPECT_EQ(s.Height(), sizes[k][1]);
    // Byte 28 of a BMP file is the low byte of its bits per pixel.
    EXPECT_EQ(s.bmp[28], 32) << "32-bit pixels";
    // 54 bytes of headers, then four bytes per pixel: 378 x 32 gives 54 + 48384 = 48438.
    EXPECT_EQ(s.size, 54u + 4u * sizes[k][0] * sizes[k][1]);
  }
  // Both sides of each limit: the wide strips start at 3840 pixels, the tall ones above an aspect
  // of 1.5. At exactly 1.5 the flag decides.
  struct {
    int width;
    double aspect;
    bool tallAtLimit;
    int strip;
  } choices[] = {{4096, 1, true, kBurnStripWide},     {3840, 1, true, kBurnStripWide},
                 {3839, 1, true, kBurnStripSmall},    {1920, 1.5, true, kBurnStripTall},
                 {1920, 1.5, false, kBurnStripSmall}, {1920, 1.51, false, kBurnStripTall},
                 {4096, 2, false, kBurnStripWideTall}};
  for (const auto& c : choices)
    EXPECT_EQ(ChooseBurnInStrip(c.width, c.aspect, c.tallAtLimit), c.strip) << c.width << " " << c.aspect;
}

// Five cells of 21 pixels starting at 1777 end at 1882, which leaves 38 pixels to the right edge.
// The label's top is two cell heights above the bottom edge, 1080 - 64 = 1016.
TEST(BurnInPlacement, PreviewFrameGlyphCentres) {
  const BurnInStrip& s = BurnInStripOf(kBurnStripSmall);
  const int d = s.Width() / kBurnInGlyphCount, c = s.Height();
  std::vector<int> xs;
  for (int i = 0; i < 5; ++i) xs.push_back(BurnInLabelX(1920, 5, d, c) + i * d);
  EXPECT_EQ(xs, (std::vector<int>{1777, 1798, 1819, 1840, 1861}));
  EXPECT_EQ(1080 - 2 * c, 1016);
}

// Noise, so every burnt pixel differs from what the blend would make of a
// flat picture.
ImgBuffer* Noise(int w, int h, unsigned seed) {
  ImgBuffer* b = NewGeneric24(w, h, nullptr, 1);
  std::mt19937 rng(seed);
  std::vector<uint8_t> row(3 * static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    // Only the low byte of each random number is kept. The fixed seed makes the same picture on
    // every run.
    for (uint8_t& v : row) v = static_cast<uint8_t>(rng());
    b->PutRow8(0, y, w, row.data());
  }
  return b;
}

std::vector<uint8_t> Row(ImgBuffer* b, int y) {
  std::vector<uint8_t> row(3 * static_cast<size_t>(b->Wid()));
  b->GetRow8(0, y, b->Wid(), row.data());
  return row;
}

// Pixel columns x0 .. x1 - 1 of row y.
std::vector<uint8_t> Span(ImgBuffer* b, int y, int x0, int x1) {
  // Needs 0 <= x0 <= x1 <= width, or the iterators leave the row.
  std::vector<uint8_t> row = Row(b, y);
  return std::vector<uint8_t>(row.begin() + 3 * x0, row.begin() + 3 * x1);
}

TEST(BurnLabel, OnlyTheLabelsCellsChangeAndALetterLeavesAGap) {
  const BurnInStrip& s = BurnInStripOf(kBurnStripSmall);
  const int w = 400, h = 100, gw = 21, gh = 32;
  ImgBuffer* src = Noise(w, h, 1);
  // Metadata set on the source has to reach the new image.
  src->MetaSet("timecode", "x");
  ImgBuffer* out = BurnLabelInto(src, "{1A2}", s, nullptr);
  // An ASSERT, because with one image behind both pointers the comparisons would prove nothing and
  // the deletes at the end would free it twice.
  ASSERT_NE(out, src);
  EXPECT_STREQ(out->MetaFind("timecode"), "x");
  // y0 is 100 - 64 = 36, so the band is rows 36 to 67. The A has no glyph but still takes up the
  // third cell, columns x0 + 42 to x0 + 62.
  const int x0 = BurnInLabelX(w, 5, gw, gh), y0 = h - 2 * gh;
  for (int y = 0; y < h; ++y) {
    const bool inBand = y >= y0 && y < y0 + gh;
    if (!inBand) {
      EXPECT_EQ(Row(out, y), Row(src, y)) << "row " << y;
      continue;
    }
    EXPECT_EQ(Span(out, y, 0, x0), Span(src, y, 0, x0)) << "left of the label, row " << y;
    EXPECT_EQ(Span(out, y, x0 + 5 * gw, w), Span(src, y, x0 + 5 * gw, w)) << "right of the label, row " << y;
    EXPECT_EQ(Span(out, y, x0 + 2 * gw, x0 + 3 * gw), Span(src, y, x0 + 2 * gw, x0 + 3 * gw)) << "the letter's gap";
  }
  // The backing covers every cell of the set, so the digit cells change.
  EXPECT_NE(Span(out, y0 + gh / 2, x0 + gw, x0 + 2 * gw), Span(src, y0 + gh / 2, x0 + gw, x0 + 2 * gw));
  EXPECT_EQ(src->Wid(), w) << "the source is left alone";
  delete out;
  delete src;
}

TEST(BurnLabel, OpaqueInkIsExactAndTransparentInkKeepsThePixel) {
  // A one-cell strip of our own per glyph: opaque white, then clear.
  for (int alpha : {255, 0}) {
    std::vector<unsigned char> bmp(54 + 4 * 18 * 2 * 2, 0);
    // Bytes 18 and 22 are the low bytes of the BMP's width and height; the zeros after them
    // complete the numbers.
    bmp[18] = 36;  // 18 cells of 2 x 2
    bmp[22] = 2;
    bmp[28] = 32;
    for (size_t p = 54; p < bmp.size(); p += 4) bmp[p] = bmp[p + 1] = bmp[p + 2] = 255, bmp[p + 3] = alpha;
    // The strip only points into bmp, which must outlive it.
    const BurnInStrip strip{bmp.data(), bmp.size()};
    ImgBuffer* src = Noise(20, 8, 2);
    ImgBuffer* out = BurnLabelInto(src, "{0}", strip, nullptr);
    const int x0 = BurnInLabelX(20, 3, 2, 2);
    // The 2-pixel cells put the label at 8 - 2 * 2 = 4, so it covers rows 4 and 5. Three cells are
    // 6 pixels wide.
    for (int y = 4; y < 6; ++y) {
      const std::vector<uint8_t> got = Span(out, y, x0, x0 + 6);
      const std::vector<uint8_t> under = Span(src, y, x0, x0 + 6);
      for (size_t k = 0; k < got.size(); ++k) {
        if (alpha == 255)
          EXPECT_EQ(got[k], 255) << "row " << y << " byte " << k;
        else  // the 16-bit blend's rounding may take one off
          EXPECT_NEAR(got[k], under[k], 1) << "row " << y << " byte " << k;
      }
    }
    delete out;
    delete src;
  }
}

TEST(BurnLabel, ALabelWiderThanThePictureIsCutAtItsEdge) {
  // The label's right end lies at the same distance from the right edge
  // whatever the width, so a narrow picture shows the same right part.
  const BurnInStrip& s = BurnInStripOf(kBurnStripSmall);
  // Fifteen cells of 21 pixels are 315 wide, so in the 50-pixel picture the label starts left of
  // column 0.
  const char* label = "{1234567890123}";
  ImgBuffer* wideSrc = NewGeneric24(600, 80, nullptr, 1);
  ImgBuffer* narrowSrc = NewGeneric24(50, 80, nullptr, 1);
  // A flat grey, so that matching columns of the two pictures have the same background under the
  // blend.
  std::vector<uint8_t> grey(3 * 600, 90);
  for (int y = 0; y < 80; ++y) wideSrc->PutRow8(0, y, 600, grey.data()), narrowSrc->PutRow8(0, y, 50, grey.data());
  ImgBuffer* wide = BurnLabelInto(wideSrc, label, s, nullptr);
  ImgBuffer* narrow = BurnLabelInto(narrowSrc, label, s, nullptr);
  // The band starts at 80 - 64 = 16 and is 32 rows high. Columns 550 to 599 of the wide picture
  // are as far from the right edge as 0 to 49 of the narrow one.
  for (int y = 16; y < 48; ++y) EXPECT_EQ(Span(narrow, y, 0, 50), Span(wide, y, 550, 600)) << "row " << y;
  delete wide;
  delete narrow;
  delete wideSrc;
  delete narrowSrc;
}

ParallelPool* PoolOf(int threads) {
  auto* p = new ParallelPool();  // its workers outlive the test
  ParallelPool::Init(p, threads);
  return p;
}

// However the work is divided among the threads, no pixel may differ from the single-threaded
// result. Both a small and a wide strip are tried.
TEST(BurnLabel, SameImageOnOneAndFifteenThreads) {
  static ParallelPool* one = PoolOf(1);
  static ParallelPool* fifteen = PoolOf(15);
  for (int strip : {kBurnStripSmall, kBurnStripWide}) {
    ImgBuffer* src = Noise(900, 300, 3);
    ImgBuffer* a = BurnLabelInto(src, "{01:23;45.6+-}", BurnInStripOf(strip), one);
    ImgBuffer* b = BurnLabelInto(src, "{01:23;45.6+-}", BurnInStripOf(strip), fifteen);
    for (int y = 0; y < 300; ++y) ASSERT_EQ(Row(a, y), Row(b, y)) << "row " << y;
    delete a;
    delete b;
    delete src;
  }
}

class BurnInScene : public testing::Test {
protected:
  BurnInScene() : scene(1) { InstallNewScene({nullptr, nullptr, MakeCameraSpline}); }
  void SetUp() override {
    ShotImagesHook hook = kShotImagesOfShots;
    // The field factor is 2 for the interlaced shot set up below, so its first file frame is 2002.
    hook.firstFileFrame = [](QilI* s, int shot) { return 1001 * s->GetShotFieldFactor(shot); };
    InstallShotImages(hook);
    NewScene(&scene);
    scene.Begin(QM_BEGIN_TAG);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(40, A_SHOT, 0, ShotF::Stop);
    scene.SetInt(1, A_SHOT, 0, ShotF::Interlace);
    scene.SetDouble(24, A_SHOT, 0, ShotF::Rate);
    scene.Accept("test shot");
  }
  // The hook is not tied to the scene and would otherwise stay in force for later tests.
  void TearDown() override { InstallShotImages(kShotImagesOfShots); }
  QilI scene;
};

TEST_F(BurnInScene, ForceMatchOfAnInterlacedShot) {
  // 2 * 1001 from the hook plus frame 10 gives 2012.
  scene.burnWhat = kBurnForceMatch;
  Str label;
  ASSERT_TRUE(BurnInLabel(&scene, 0, 10, &label));
  EXPECT_STREQ(label, "{2012}");
}

TEST_F(BurnInScene, AShotThatIsNotThereShowsTheFrameNumber) {
  for (int kind : {kBurnTimecode, kBurnTimestamp, kBurnForceMatch}) {
    // SetUp makes shot 0 only, so for shot 3 each kind has to fall back to the frame number plus
    // that shot's UI offset.
    scene.burnWhat = kind;
    Str label;
    ASSERT_TRUE(BurnInLabel(&scene, 3, 10, &label)) << kind;
    const std::string want = "{" + std::to_string(10 + scene.GetShotFrameUIOffset(3)) + "}";
    EXPECT_STREQ(label, want.c_str()) << kind;
  }
}

TEST_F(BurnInScene, SavedFrameKeepsItsImageWithoutTheSequenceBit) {
  scene.burnWhat = kBurnFrameNumber;
  scene.burnWhere = kBurnInPerspective | kBurnInPreview | kBurnInCamera;
  ImgBuffer* img = Noise(64, 80, 4);
  // This reference is handed to BurnInImage. Without the sequence bit the same image comes back
  // and the reference with it, so one is still held.
  img->AddRef();
  EXPECT_EQ(BurnInImage(&scene, 0, 3, img), img);
  img->AddRef();  // a second holder: the burn-in must let go of one only
  scene.burnWhere = kBurnInSequence;
  ImgBuffer* out = BurnInImage(&scene, 0, 3, img);
  ASSERT_NE(out, img);
  EXPECT_EQ(out->Wid(), 64);
  // With the 32-row strip the band in an 80-row picture is rows 16 to 47, so row 30 runs through
  // the label.
  EXPECT_NE(Row(out, 30), Row(img, 30));
  img->Release();  // the last reference: deleted here, once
  out->Release();
}

}  // namespace
