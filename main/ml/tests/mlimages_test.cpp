/*
 * Checks how frames reach the plug-in and how its log lines reach the user. A frame is either
 * wrapped, when the image points into the buffer's own rows and holds a reference to it, or copied
 * into a store of float RGB rows. Small fake buffers drive the copy with sources that have no
 * pixels or leave rows out. The logger tests send lines through LoggerImp into a LogCapture and
 * compare the log file, which keeps the line, with the status line, which gets a shortened message
 * or nothing.
 */
#include "ml/mlimages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/parallel.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "ml/tests/mlfixture.h"
#include "testing/benchpool.h"

namespace {

TEST(MlImages, EightBitColourWrapsBottomUpRowsWithNegativeStride) {
  ImgBuffer* b = NewGeneric24(1920, 1080, nullptr, 1);
  // A new buffer starts without a reference, so this one is the test's own. It keeps the buffer
  // alive after the image has gone, when the count is read again.
  b->AddRef();
  uint8_t top[3 * 1920] = {};
  top[0] = 11, top[1] = 22, top[2] = 33;  // B, G, R of the top-left pixel
  b->PutRow8(0, 0, 1920, top);
  {
    ML::Ptr<MLImageImpWrapped> image = ML::make<MLImageImpWrapped>(b, true);
    ImgLayout layout{};
    void* pixels = nullptr;
    ASSERT_TRUE(b->GetLayout(&layout, &pixels, nullptr));
    EXPECT_EQ(image->getChannelFormat(), 5);
    EXPECT_EQ(image->getDataType(), 0);
    // The top row is stored last, so the data pointer starts 1079 rows into the store and the
    // stride walks backwards: row y lies at pixels + rowBytes * (1079 - y).
    EXPECT_EQ(image->getRowBytes(), -layout.rowBytes);
    EXPECT_EQ(image->getData(), static_cast<uint8_t*>(pixels) + layout.rowBytes * 1079);
    const uint8_t* row0 = static_cast<const uint8_t*>(image->getData());
    // Wrapping leaves the bytes in their stored order: blue comes first, red third.
    EXPECT_EQ(row0[0], 11);
    EXPECT_EQ(row0[2], 33);
    EXPECT_EQ(image->getRect().x1, 1920);
    EXPECT_EQ(image->getRect().y1, 1080);
    EXPECT_EQ(b->RefCount(), 2);
  }
  EXPECT_EQ(b->RefCount(), 1);  // the image's reference went with it
  b->Release();
}

TEST(MlImages, DescribeTable) {
  struct Case {
    const char* what;
    ImgBuffer* buffer;
    int dataType, format;
    bool negative;
  } cases[] = {
      {"mono 8", NewMono24(8, 4, nullptr, 1), 0, 2, false},
      {"colour 16", NewGeneric48(8, 4, nullptr, 1), 2, 5, false},
      {"float", NewGenericFloat(8, 4, nullptr, 1, 1.0f), 9, 0, false},
      {"mono float", NewMonoFloat(8, 4, nullptr, 1, 1.0f), 9, 2, false},
  };
  for (Case& c : cases) {
    ML::Ptr<MLImageImpWrapped> image = ML::make<MLImageImpWrapped>(c.buffer, true);
    EXPECT_EQ(image->getDataType(), c.dataType) << c.what;
    EXPECT_EQ(image->getChannelFormat(), c.format) << c.what;
    EXPECT_GT(image->getRowBytes(), 0) << c.what;
    EXPECT_NE(image->getData(), nullptr) << c.what;
  }
  // An image made from a rectangle alone has no buffer behind it: it keeps the rectangle but
  // answers format 1, no data and a stride of 0.
  ML::Ptr<MLImageImpWrapped> none = ML::make<MLImageImpWrapped>(ML::Image::Rect{1, 2, 3, 4});
  EXPECT_EQ(none->getChannelFormat(), 1);
  EXPECT_EQ(none->getData(), nullptr);
  EXPECT_EQ(none->getRowBytes(), 0);
  EXPECT_EQ(none->getRect().y1, 4);
}

// A single-channel frame becomes float RGB rows, each pixel its grey level
// scaled by the white level, with and without the pool.
TEST(MlImages, MonoFrameIsCopiedToFloatRgb) {
  for (int threads : {1, 15}) {
    UseBenchThreads(threads);  // one pool for the process: its workers never end
    ImgBuffer* b = NewMono24(1920, 1080, nullptr, 1);
    std::vector<uint8_t> row(1920);
    for (int y = 0; y < 1080; ++y) {
      // The grey level changes along rows and columns, so a shifted or swapped row shows up. At x
      // 1919, y 1079 the sum 2998 leaves 182, which must come out as 182 / 255, about 0.714.
      for (int x = 0; x < 1920; ++x) row[x] = static_cast<uint8_t>((x + y) & 0xff);
      b->PutGrayRow8(0, y, 1920, row.data());
    }
    ML::Ptr<MLImageImpCopied> image = ML::make<MLImageImpCopied>(b);
    EXPECT_EQ(image->getDataType(), 9);
    EXPECT_EQ(image->getChannelFormat(), 0);
    // Three floats of 4 bytes a pixel, without padding, and a positive stride: the copy runs from
    // the top row down.
    EXPECT_EQ(image->getRowBytes(), 12 * 1920);
    const float* data = static_cast<const float*>(image->getData());
    ASSERT_NE(data, nullptr);
    // storeFloats counts floats, not bytes: 1920 * 1080 * 3 = 6220800 of them.
    EXPECT_EQ(image->storeFloats * 4, 12u * 1920 * 1080);
    for (int y : {0, 517, 1079}) {
      for (int x : {0, 3, 1919}) {
        const float* p = data + (static_cast<size_t>(y) * 1920 + x) * 3;
        const float want = ((x + y) & 0xff) / 255.0f;
        EXPECT_NEAR(p[0], want, 1e-6) << threads << " " << x << "," << y;
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
      }
    }
    EXPECT_EQ(image->getData(), data);  // converted once
  }
  // The thread count outlives this test, so it goes back to one for those that follow.
  UseBenchThreads(1);
}

// A 4 x 4 buffer that reports 0 bytes a pixel and whose row calls do nothing. EvenRowsOnly builds
// on it, and its test counts on the size: 4 * 4 * 3 floats in the store, 12 to a row.
class NoPixels : public ImgBuffer {
public:
  NoPixels() : ImgBuffer(4, 4) {}
  ImgBuffer* Clone() override { return new NoPixels; }
  void GetRow8(int, int, int, uint8_t*) override {}
  void PutRow8(int, int, int, const uint8_t*) override {}
  void GetRow16(int, int, int, uint16_t*) override {}
  void PutRow16(int, int, int, const uint16_t*) override {}
  int GetPixelBytes() override { return 0; }
  bool Is16Bit() override { return false; }
  int GetGrayRowFloat(int, int, int, float*) override { return 0; }
};

TEST(MlImages, CopyOfAnEmptySourceHasNoData) {
  ML::Ptr<MLImageImpCopied> image = ML::make<MLImageImpCopied>(new NoPixels);
  EXPECT_EQ(image->getData(), nullptr);
  // A null buffer is accepted too, and gives an image of format 1 without data.
  ML::Ptr<MLImageImpCopied> none = ML::make<MLImageImpCopied>(nullptr);
  EXPECT_EQ(none->getData(), nullptr);
  EXPECT_EQ(none->getChannelFormat(), 1);
}

// A source that delivers only its even rows: the others stay as the store
// was made.
class EvenRowsOnly : public NoPixels {
public:
  // Unlike its base it reports pixels, so the copy gets a store and asks for rows.
  int GetPixelBytes() override { return 3; }
  void GetRowFloat(int, int y, int n, float* row) override {
    if (y % 2 == 0)
      for (int i = 0; i < 3 * n; ++i) row[i] = 0.5f;
  }
};

TEST(MlImages, CopyStartsZeroFilled) {
  // A freed block of the store's size full of ones, for the store to reuse.
  {
    std::unique_ptr<float[]> junk(new float[4 * 4 * 3]);
    std::fill(junk.get(), junk.get() + 4 * 4 * 3, 1.0f);
  }
  ML::Ptr<MLImageImpCopied> image = ML::make<MLImageImpCopied>(new EvenRowsOnly);
  const float* px = static_cast<const float*>(image->getData());
  ASSERT_NE(px, nullptr);
  // Rows 0 and 2 hold the delivered 0.5. Nothing writes rows 1 and 3, so a 1.0 there would be left
  // over from the freed block.
  for (int y = 0; y < 4; ++y)
    for (int i = 0; i < 12; ++i) EXPECT_EQ(px[y * 12 + i], y % 2 ? 0.0f : 0.5f) << y << " " << i;
}

TEST(MlImages, BufferAllocReplacesStorage) {
  ML::Ptr<QilBufferImp> b = ML::make<QilBufferImp>(16);
  EXPECT_EQ(b->size(), 16u);
  b->alloc(64);
  EXPECT_EQ(b->size(), 64u);
  ASSERT_NE(b->get(), nullptr);
  // A size of 0 is allowed and leaves no storage, so get answers null and not a pointer to an
  // empty block.
  b->alloc(0);
  EXPECT_EQ(b->size(), 0u);
  EXPECT_EQ(b->get(), nullptr);
}

// The tags count anywhere in the line: [E] stamps the log entry with ">>> " and shows the line,
// [W] only shows it. "[W] and [E] both" is therefore stamped although it starts as a warning.
// Untagged lines go to the log alone.
TEST(MlImages, LoggerRoutesByTag) {
  struct Case {
    const char* text;
    bool stamped, shown;
  } cases[] = {
      {"[E] model failed", true, true},
      {"[W] slow device", false, true},
      {"plain line", false, false},
      {"[W] and [E] both", true, true},
      {"ok", false, false},
  };
  for (const Case& c : cases) {
    // A new capture for each case gives an empty log file and clears the status texts; otherwise
    // an earlier case's stamp or text would be found again.
    LogCapture log;
    LoggerImp logger;
    logger.log(ML::makeString(c.text));
    const std::string text = log.Text();
    EXPECT_NE(text.find(c.text), std::string::npos) << c.text;
    EXPECT_EQ(text.find(">>> ") != std::string::npos, c.stamped) << c.text;
    EXPECT_EQ(!StatusTexts().empty(), c.shown) << c.text;
  }
}

// The log keeps the whole line; the status line once showed the chain of
// source places and libtorch's backtrace.
TEST(MlImages, TheStatusLineShowsTheMessageAlone) {
  // The tags in front go, then each source place, a name with a colon, digits, a colon and one
  // blank, at the start or after white space, and the text ends at the first line break. So
  // "a/b.cpp:12: c.cpp:3:  two blanks" loses both places but keeps its second blank. A clock time,
  // a place without digits and a name after another colon stay, as does a line with an unknown
  // second tag.
  const struct {
    const char* line;
    const char* status;
  } cases[] = {
      {"[Nerova] [E] src/Plugin/Models/SAM/Context:67: src/Plugin/Models/SAM/Context:295: "
       "ML/Backend/ApiCallConstructors:100: Error loading model: sam/enc : "
       "src/Backend/coreml/NerovaEngine_coreml:168: /m/sam/enc.pt is not a TorchScript file (bad zip)\n"
       "frame #0: c10::Error::Error(c10::SourceLocation) + 0x9e",
       "Error loading model: sam/enc : /m/sam/enc.pt is not a TorchScript file (bad zip)"},
      {"[NerovaEngine_coreml] [W] cpulayer.cpp:84: Warp: zeros only", "Warp: zeros only"},
      {"[W] the time 12:30: kept", "the time 12:30: kept"},
      {"[E] a/b.cpp:12: c.cpp:3:  two blanks", " two blanks"},
      {"[E] x\tsrc/f.cpp:9: said", "x\tsaid"},
      {"[E] in:f.cpp:9: kept", "in:f.cpp:9: kept"},
      {"[E] f.cpp:: kept", "f.cpp:: kept"},
      {"[Nerova] [X] [E] kept", "[Nerova] [X] [E] kept"},
      {"[E] [W] second level", "second level"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    LoggerImp logger;
    logger.log(ML::makeString(c.line));
    EXPECT_NE(log.Text().find(c.line), std::string::npos) << c.line;
    // Stops here unless exactly one text was shown, since the next line reads the first entry.
    ASSERT_EQ(StatusTexts().size(), 1u) << c.line;
    EXPECT_EQ(StatusTexts()[0], c.status);
  }
}

// Pages of letters where a message is expected: the program lives (a
// regular expression once recursed per letter), the log keeps the line up
// to its bound (whole when shorter), saying how much more it held, and
// the status line shows its start, cut at a whole character, with an
// ellipsis.
TEST(MlImages, TheStatusLineCutsLongLines) {
  const std::string place = "src/Backend/coreml/NerovaEngine_coreml:168: ";
  for (size_t letters : {5000u, 40000u, 100000u}) {
    for (const std::string& unit : {std::string("x"), std::string("\xc3\xa9"), std::string("ab ")}) {
      // Whole units are added until the length is reached, so "ab " overshoots: 5000 letters
      // become 1667 units, 5001 bytes.
      std::string words;
      while (words.size() < letters) words += unit;
      const std::string line = "[Nerova] [E] " + place + words;
      SCOPED_TRACE(std::to_string(letters) + " of " + unit);
      LogCapture log;
      LoggerImp logger;
      logger.log(ML::makeString(line));
      if (line.size() < kMaxLoggedBytes) {
        EXPECT_NE(log.Text().find(line), std::string::npos);
      } else {
        const std::string logged = log.Text();
        // Only the first half of the bound is checked word for word; the rest of the room may go
        // to the note on how much was left out.
        EXPECT_NE(logged.find(line.substr(0, kMaxLoggedBytes / 2)), std::string::npos);
        EXPECT_NE(logged.find(" more bytes)\n"), std::string::npos);
        EXPECT_LT(logged.size(), kMaxLoggedBytes + 200);
      }
      ASSERT_EQ(StatusTexts().size(), 1u);
      const std::string& status = StatusTexts()[0];
      ASSERT_LE(status.size(), kPluginStatusMaxBytes);
      // The cut may fall short of the limit, but by less than 80 bytes, so the message is not
      // shortened more than needed.
      ASSERT_GT(status.size(), kPluginStatusMaxBytes - 80);
      // The ellipsis takes 3 bytes in UTF-8, which is why 3 are compared and then taken off.
      EXPECT_EQ(status.substr(status.size() - 3), "\u2026");
      const std::string shown = status.substr(0, status.size() - 3);
      // What is left must be an exact start of the words, which also shows that the tags and the
      // place in front are gone.
      EXPECT_EQ(words.rfind(shown, 0), 0u) << shown;
      if (unit.size() == 2) {
        // Half of a two-byte character would still pass as a start of the words, so only an odd
        // length gives it away.
        EXPECT_EQ(shown.size() % 2, 0u) << "a split character";
      }
    }
  }
}

}  // namespace

