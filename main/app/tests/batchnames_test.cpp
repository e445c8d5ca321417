// The text rules of batch processing.
#include "app/batchnames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// With no scene path, the first shot's image supplies both names: /m/clip.mov gives the base clip
// and the source /m/clip.qmf. A scene path takes precedence and comes back unchanged as the
// source, and its base keeps a numeric ending such as .0012.
TEST(BatchNames, JobNamesFromTheSceneFileOrTheFirstShot) {
  struct Case {
    const char* scene;
    const char* image;
    const char* base;
    const char* source;
  };
  const Case kCases[] = {
      {"", "/a/b/plate.0001.dpx", "plate.0001", "/a/b/plate.0001.qmf"},
      {"/p/s.qmf", "/a/b/plate.0001.dpx", "s", "/p/s.qmf"},
      {"/p/take.0012", "", "take.0012", "/p/take.0012"},
      {"C:/work/shot.v2.qmf", "", "shot.v2", "C:/work/shot.v2.qmf"},
      {"", "/m/clip.mov", "clip", "/m/clip.qmf"},
  };
  for (const Case& c : kCases) {
    Str base, source;
    BatchJobNames(c.scene, c.image, &base, &source);
    EXPECT_STREQ(base.Text(), c.base) << c.scene << " " << c.image;
    EXPECT_STREQ(source.Text(), c.source) << c.scene << " " << c.image;
  }
}

TEST(BatchNames, ResultsBackupsAndTemporaries) {
  struct Case {
    const char* path;
    const char* batched;
    const char* backup;
  };
  // The suffix goes before .qmf but after a frame-like .0012, and the dot in the directory a.b
  // must not count as the start of an extension.
  const Case kCases[] = {
      {"/p/s.qmf", "/p/s_batched.qmf", "/p/s.bac"},
      {"/p/take.0012", "/p/take.0012_batched", "/p/take.0012.bac"},
      {"/p/a.b/s.qmf", "/p/a.b/s_batched.qmf", "/p/a.b/s.bac"},
  };
  for (const Case& c : kCases) {
    Str batched, backup;
    BatchedResultPath(c.path, &batched);
    ReplacedExtension(c.path, ".bac", &backup);
    EXPECT_STREQ(batched.Text(), c.batched);
    EXPECT_STREQ(backup.Text(), c.backup);
  }
}

TEST(BatchNames, DurationTexts) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Exactly 60 and 3600 already take the longer form. Only fields after the first are zero-padded:
  // 7384.5 is 2 * 3600 + 3 * 60 + 4.5, hence 2:03:04.5.
  const Case kCases[] = {
      {0, "0.0 sec"},           {59.94, "59.9 sec"},           {60, "1:00.0 min:sec"},
      {125.25, "2:05.2 min:sec"}, {3599.9, "59:59.9 min:sec"}, {3600, "1:00:00.0 hr:min:sec"},
      {7384.5, "2:03:04.5 hr:min:sec"},
  };
  for (const Case& c : kCases) {
    Str text;
    BatchDurationText(c.seconds, &text);
    EXPECT_STREQ(text.Text(), c.text) << c.seconds;
  }
}

TEST(BatchNames, LogLinesCarryTheTimeAndProgressLinesReplace) {
  const time_t when = 1700000000;
  char stamp[64] = {};
  ctime_r(&when, stamp);
  // ctime_r ends its text with a newline after 24 characters; copying just those keeps the prefix
  // on one line.
  const std::string prefix = std::string(stamp, 24) + ": ";
  // Reused by every call below, so each must replace the old text rather than append.
  Str line;
  EXPECT_FALSE(FormatBatchLogLine(when, "Started scanning.", &line));
  EXPECT_EQ(std::string(line.Text()), prefix + "Started scanning.");
  // A leading carriage return makes the result true and turns into a space in the text.
  EXPECT_TRUE(FormatBatchLogLine(when, "\rWrote sequence to /o/x.####.png", &line));
  EXPECT_EQ(std::string(line.Text()), prefix + " Wrote sequence to /o/x.####.png");

  // A huge line is cut at the limit, never inside a character.
  std::string big(5000, 'a');
  // After the prefix, this two-byte UTF-8 character starts at index kBatchLogLineMax - 1, so a
  // plain cut at the limit would keep its first byte alone. Both bytes must go, leaving one less
  // than the limit.
  big[kBatchLogLineMax - static_cast<int>(prefix.size()) - 1] = '\xc3';
  big[kBatchLogLineMax - static_cast<int>(prefix.size())] = '\xa9';
  FormatBatchLogLine(when, big.c_str(), &line);
  EXPECT_EQ(line.Len(), kBatchLogLineMax - 1);
}

}  // namespace
