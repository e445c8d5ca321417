// Training files: the writer, and exploding them into images.
#include "ml/trainingfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "testing/testutil.h"

namespace fs = std::filesystem;

namespace {

TrainingPatch Patch(int tracker, int frame, int w, int h) {
  TrainingPatch p;
  p.tracker = tracker;
  p.frame = frame;
  p.w = w;
  p.h = h;
  p.rowBytes = TrainingRowBytes(w);
  p.rows.assign(size_t(p.rowBytes) * h, 0);
  for (int r = 0; r < h; ++r)
    for (int k = 0; k < w; ++k) {
      uint8_t* px = &p.rows[size_t(r) * p.rowBytes + 3 * k];
      px[0] = 200, px[1] = uint8_t(k), px[2] = uint8_t(r);  // blue, green, red
    }
  return p;
}

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Patches one value of the first record (bytes 64 + offset) of a file.
void Poke(const std::string& path, int offset, int32_t value) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(64 + offset);
  f.write(reinterpret_cast<const char*>(&value), 4);
}

}  // namespace

TEST(TrainingFile, ExplodedImagesHaveThePatchSize) {
  const std::string dir = MakeTempDir("ann");
  const std::string file = dir + "/ann1f.ann";
  ASSERT_EQ(WriteTrainingFile(file, {0x1f, 7, 2, 2}, {Patch(3, 12, 100, 33), Patch(4, 5, 7, 9)}), 1);
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  EXPECT_EQ(fs::file_size(file), 64u + 64 + 300 * 33 + 64 + 24 * 9);
  ASSERT_EQ(ExplodeTrainingFile(file.c_str()), 1);
  EXPECT_EQ(Shell("identify -format '%w %h' " + dir + "/ann1f/img0003_0012.bmp"), "100 33");
  EXPECT_EQ(Shell("identify -format '%w %h' " + dir + "/ann1f/img0004_0005.bmp"), "7 9");
  // The pixel at column 5, row 2 is red 2, green 5, blue 200.
  EXPECT_EQ(Shell("convert " + dir + "/ann1f/img0003_0012.bmp -format '%[pixel:p{5,2}]' info:"),
            "srgb(2,5,200)");
}

TEST(TrainingFile, RecordsThatDoNotFitAreRefused) {
  // Each record's rows are really in the file (unless a value is poked in
  // afterwards), so only the record's own values are wrong.
  const struct { const char* what; int w, h, rowBytes, offset; int32_t value; } cases[] = {
      {"width 0", 10, 10, 30, 16, 0},
      {"negative height", 10, 10, 30, 20, -1},
      {"width beyond 1024", 1025, 1, 3075, -1, 0},
      {"height beyond 1024", 1, 1025, 4, -1, 0},
      {"row shorter than 3 w", 10, 10, 30, 28, 29},
      {"row longer than 3 w + 3", 10, 10, 34, -1, 0},
      {"step 0", 10, 10, 30, 24, 0},
      {"negative frame", 10, 10, 30, 4, -1},
      {"rows past the end of the file", 10, 10, 30, 20, 11},
  };
  for (const auto& c : cases) {
    const std::string dir = MakeTempDir("annbad");
    const std::string file = dir + "/bad.ann";
    TrainingPatch p = Patch(1, 1, c.w, c.h);
    p.rowBytes = c.rowBytes;
    p.rows.assign(size_t(c.rowBytes) * c.h, 9);
    ASSERT_EQ(WriteTrainingFile(file, {1, 1, 1, 1}, {p}), 1);
    if (c.offset >= 0) Poke(file, c.offset, c.value);
    EXPECT_EQ(ExplodeTrainingFile(file.c_str()), -1) << c.what;
    EXPECT_FALSE(fs::exists(dir + "/bad/img0001_0001.bmp")) << c.what;
  }
}

TEST(TrainingFile, BadHeadersAndLaterBadRecords) {
  const std::string dir = MakeTempDir("annhead");
  const std::string file = dir + "/x.ann";
  std::ofstream(file, std::ios::binary) << std::string(64, 'Q');
  EXPECT_EQ(ExplodeTrainingFile(file.c_str()), -1);
  EXPECT_FALSE(fs::exists(dir + "/x"));
  std::ofstream(file, std::ios::binary) << "QuillANN";  // short header
  EXPECT_EQ(ExplodeTrainingFile(file.c_str()), -1);
  EXPECT_EQ(ExplodeTrainingFile((dir + "/none.ann").c_str()), -1);
  // A header announcing more records than there are: those before stay.
  ASSERT_EQ(WriteTrainingFile(file, {1, 1, 1, 3}, {Patch(1, 1, 4, 4), Patch(2, 1, 4, 4)}), 1);
  EXPECT_EQ(ExplodeTrainingFile(file.c_str()), -1);
  EXPECT_TRUE(fs::exists(dir + "/x/img0001_0001.bmp"));
  EXPECT_TRUE(fs::exists(dir + "/x/img0002_0001.bmp"));
}

TEST(TrainingFile, AFailedWriteLeavesTheOldFile) {
  const std::string dir = MakeTempDir("annkeep");
  const std::string file = dir + "/k.ann";
  ASSERT_EQ(WriteTrainingFile(file, {1, 1, 1, 1}, {Patch(1, 1, 4, 4)}), 1);
  const std::string before = ReadTextFile(file);
  // A full disk: the new file cannot be written whole.
  EXPECT_EQ(WriteUnderFileSizeLimit(before.size() / 2,
                                    [&] { return WriteTrainingFile(file, {1, 1, 1, 1}, {Patch(2, 1, 4, 4)}) == 1; }),
            0);
  EXPECT_EQ(ReadTextFile(file), before);
}

TEST(TrainingFile, PatchBoxAndStep) {
  const int W = 1920, H = 1080;
  // A 300 x 100 pixel box in the middle: step 3, 100 x 33 samples.
  const struct { double halfW, halfH; int s, w, h; } cases[] = {
      {300.0 / W, 100.0 / H, 3, 100, 33},
      {128.0 / W, 64.0 / H, 2, 64, 32},  // 129 x 65 pixels need a step of 2
      {127.0 / W, 20.0 / H, 1, 128, 21},
  };
  for (const auto& c : cases) {
    TrainingPatch p;
    ASSERT_TRUE(TrainingPatchBox(W, H, 0.0, 0.0, c.halfW, c.halfH, &p));
    EXPECT_EQ(p.s, c.s);
    EXPECT_EQ(p.w, c.w);
    EXPECT_EQ(p.h, c.h);
    EXPECT_EQ(p.rowBytes, (3 * c.w + 3) & ~3);
  }
  TrainingPatch p;
  EXPECT_FALSE(TrainingPatchBox(W, H, 0.95, 0.0, 0.1, 0.1, &p));  // leaves the frame
  // A box reaching the right edge ends on pixel W (1919.5 rounds to even).
  EXPECT_FALSE(TrainingPatchBox(W, H, 1 - 50.0 / W, 0.0, 50.0 / W, 0.01, &p));
  EXPECT_TRUE(TrainingPatchBox(W, H, 1 - 52.0 / W, 0.0, 50.0 / W, 0.01, &p));
  // A box ending on the frame's last column or row is whole.
  ASSERT_TRUE(TrainingPatchBox(W, H, 1 - 51.0 / W, 0.0, 50.0 / W, 0.01, &p));
  EXPECT_EQ(p.x + p.w, W);
  ASSERT_TRUE(TrainingPatchBox(W, H, 0.0, 1 - 26.0 / H, 0.01, 25.0 / H, &p));
  EXPECT_EQ(p.y + p.h, H);
}
