// The writer choice, the one-file write and the depth-map default.
#include "image/writerchoice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/dpx.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/qtmovieout.h"
#include "image/tests/imagetool.h"

namespace {

using imagetool::ReadFile;

// Case and one leading dot do not matter, but a second dot does: ".DPX" finds the dpx writer and
// "..dpx" finds none.
TEST(WriterChoice, ByExtension) {
  struct Case {
    const char* ext;
    const char* defaultExt;  // null: no writer
    int mp4;
  } cases[] = {
      {"dpx", "dpx", 0}, {".DPX", "dpx", 0}, {"bmp", "bmp", 0}, {"Cin", "cin", 0}, {"mov", "mov", 0},
      {".MP4", "mov", 1}, {"jpeg", nullptr, 0}, {"tiff", nullptr, 0}, {"rgb", nullptr, 0}, {"", nullptr, 0},
      {"..dpx", nullptr, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<BaseMovieOutput> out(CreateMovieOutput(c.ext));
    if (!c.defaultExt) {
      EXPECT_EQ(out, nullptr) << c.ext;
      continue;
    }
    ASSERT_NE(out, nullptr) << c.ext;
    EXPECT_STREQ(out->DefaultExtension(), c.defaultExt) << c.ext;
    // mp4 shares the QuickTime writer, whose default extension stays "mov", so IsMP4 is what tells
    // the two apart.
    if (auto* q = dynamic_cast<QTMovieOutput*>(out.get())) { EXPECT_EQ(q->IsMP4(), c.mp4) << c.ext; }
  }
}

// Pins what each writer says of itself. In this table a writer is either a movie or a sequence,
// and cin is the one without alpha.
TEST(WriterChoice, FamilyAnswers) {
  struct Case {
    const char* ext;
    int hasSettings, isMovie, isSequence, supportsAlpha;
  } cases[] = {{"bmp", 0, 0, 1, 1}, {"cin", 0, 0, 1, 0}, {"dpx", 1, 0, 1, 1}, {"mov", 1, 1, 0, 1}};
  for (const Case& c : cases) {
    std::unique_ptr<BaseMovieOutput> out(CreateMovieOutput(c.ext));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->HasSettings(), c.hasSettings) << c.ext;
    EXPECT_EQ(out->IsMovie(), c.isMovie) << c.ext;
    EXPECT_EQ(out->IsSequence(), c.isSequence) << c.ext;
    EXPECT_EQ(out->SupportsAlpha(), c.supportsAlpha) << c.ext;
  }
}

// Returns the text in the 32 bytes at offset 820 of a DPX file, up to the first zero byte. The
// field ends at 820 + 32 = 852, so a shorter or empty file gives "".
std::string Description(const std::string& file) {
  std::vector<uint8_t> f = ReadFile(file);
  if (f.size() < 852) return "";
  return std::string(reinterpret_cast<const char*>(&f[820]), strnlen(reinterpret_cast<const char*>(&f[820]), 32));
}

TEST(WriteImageFile, SettingsAndExtensions) {
  std::string dir = TestFolder();
  std::unique_ptr<ImgBuffer> b(NewImgBuffer(4, 3, kDepthFloat, kDepthFloat));
  std::vector<float> row(12, 0.25f);
  for (int y = 0; y < 3; ++y) b->PutRowFloat(0, y, 4, row.data());
  // DPXSquishDefault is global, so it is saved here and put back after the second write, or later
  // tests would run with the changed value.
  int saved = DPXSquishDefault;
  DPXSquishDefault = 1;
  // "none": the built-in default, unsquished.
  EXPECT_EQ(WriteImageFile((dir + "/a.dpx").c_str(), b.get(), "none", 1.0), 1);
  EXPECT_EQ(Description(dir + "/a.dpx"), "32b F RGB");
  // No settings: the remembered default, squished to 10 bits.
  EXPECT_EQ(WriteImageFile((dir + "/b.dpx").c_str(), b.get(), nullptr, 1.0), 1);
  EXPECT_EQ(Description(dir + "/b.dpx"), "10b RGB");
  DPXSquishDefault = saved;
  // From here on, each call must return 0: an extension without a writer, no extension, null
  // arguments, a missing folder and a movie.
  EXPECT_EQ(WriteImageFile((dir + "/c.jpeg").c_str(), b.get(), nullptr, 1.0), 0);
  EXPECT_EQ(WriteImageFile((dir + "/frame.0001").c_str(), b.get(), nullptr, 1.0), 0);  // no extension
  EXPECT_EQ(WriteImageFile(nullptr, b.get(), nullptr, 1.0), 0);
  EXPECT_EQ(WriteImageFile((dir + "/d.dpx").c_str(), nullptr, nullptr, 1.0), 0);
  EXPECT_EQ(WriteImageFile((dir + "/missing/e.dpx").c_str(), b.get(), nullptr, 1.0), 0);
  // A movie needs a frame rate, which a one-file write does not have.
  EXPECT_EQ(WriteImageFile((dir + "/f.mov").c_str(), b.get(), nullptr, 1.0), 0);
}

// Writes a 2x2 depth map and reads the file's raw bytes. Depth d becomes the grey 255 - round(255
// * d), kept to 8 bits.
TEST(WriteDepth, NearIsWhiteAndRowsKeepTheirOrder) {
  std::string dir = TestFolder();
  DPXMovieOutput out;
  SaveSeqJob job;
  job.outputPath = (dir + "/depth.dpx").c_str();
  job.rgb = 0;
  job.depth = 1;
  job.width = 2;
  job.height = 2;
  ASSERT_EQ(out.Configure(&job), 1);
  const float values[4] = {0.0f, 1.0f, 0.5f, 2.0f};  // bottom row first
  ASSERT_EQ(out.WriteDepth(values), 1);
  std::vector<uint8_t> f = ReadFile(dir + "/depth.dpx");
  // A 2048-byte header and four pixels packed into 4 bytes each.
  ASSERT_EQ(f.size(), 2048u + 16);
  // The file's first line is the top row: the values 0.5 and 2.
  auto red10 = [&](int i) { return (uint32_t(f[2048 + 4 * i]) << 24 | f[2049 + 4 * i] << 16) >> 22; };
  // Widens 8 bits to 10 by repeating the top two bits at the bottom: 255 gives 1023, 127 gives 509
  // and 1 gives 4.
  auto ten = [](uint32_t c) { return (c << 2) | (c >> 6); };
  EXPECT_EQ(red10(0), ten(127));  // 255 - round(127.5)
  // 255 - 510 is -255, whose low 8 bits are 1.
  EXPECT_EQ(red10(1), ten(1));    // 510 wraps
  EXPECT_EQ(red10(2), ten(255));  // nearest is white
  EXPECT_EQ(red10(3), ten(0));
}

TEST(SaveSeqJobRecord, CopyDuplicatesTheTexts) {
  SaveSeqJob a;
  a.outputPath = "/tmp/a long output path that is not inline.dpx";
  a.compression = "dpx: 1";
  a.width = 7;
  SaveSeqJob b;
  SaveSeqJob::Copy(&b, &a);
  // Changing the source after the copy shows whether b holds its own text or still shares a's.
  a.outputPath = "changed";
  EXPECT_STREQ(b.outputPath.Text(), "/tmp/a long output path that is not inline.dpx");
  EXPECT_STREQ(b.compression.Text(), "dpx: 1");
  EXPECT_EQ(b.width, 7);
}

}  // namespace
