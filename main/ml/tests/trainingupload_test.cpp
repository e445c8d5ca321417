// The upload of training files, through an injected transport.
#include "ml/trainingupload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "core/encode.h"
#include "testing/testutil.h"

namespace fs = std::filesystem;

namespace {

// Returns the text between the two marks. With `from` missing it is empty; with `to` missing, b is
// npos and substr clamps the count, so the rest of s comes back.
std::string Between(const std::string& s, const std::string& from, const std::string& to) {
  const size_t a = s.find(from);
  if (a == std::string::npos) return "";
  const size_t b = s.find(to, a + from.size());
  return s.substr(a + from.size(), b - a - from.size());
}

// A training file of n bytes, modified `age` seconds before `now`.
std::string MakeAnn(const std::string& dir, const std::string& name, size_t n, int64_t now, int64_t age,
                    const char* magic = "QuillANN") {
  std::string bytes(n, 'x');
  memcpy(bytes.data(), magic, std::min<size_t>(8, n));
  const std::string path = dir + "/" + name;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file. The time set by utime below would otherwise be overwritten by a later write.
  std::ofstream(path, std::ios::binary) << bytes;
  struct utimbuf t{static_cast<time_t>(now - age), static_cast<time_t>(now - age)};
  utime(path.c_str(), &t);
  return path;
}

}  // namespace

TEST(TrainingUpload, BodyLinesAndCrc) {
  // The check value of CRC-32: "123456789" gives cbf43926.
  uint32_t crc = 0;
  const std::string body = TrainingUploadBody("a.ann", "123456789", &crc);
  EXPECT_EQ(crc, 0xcbf43926u);
  EXPECT_EQ(Between(body, "name=\"crc\"\n\n", "\n"), "cbf43926");
  EXPECT_EQ(Between(body, "name=\"fname\"\n\n", "\n"), "a.ann");
  // The data and its CRC, least significant byte first.
  char want[64];
  // 9 digits and 4 CRC bytes are 13 bytes, which make 20 Base64 characters: short enough to stay
  // on one line.
  Base64Encode("123456789\x26\x39\xf4\xcb", 13, want);
  EXPECT_EQ(Between(body, "application/octet-stream\n\n", "\n"), want);
  // The closing line is the opening one with two more dashes, 54 characters with its newline, so
  // the body must end right after it.
  EXPECT_EQ(body.rfind("---------------A408634BDIehd08nse9352GGFFF-----------\n"), body.size() - 54);
  EXPECT_EQ(body.rfind("---------------A408634BDIehd08nse9352GGFFF---------\n", 0), 0u);

  // A full line of 72 characters carries 54 bytes. The 50-byte case fills exactly one line,
  // because the 4 CRC bytes bring it to 54.
  const struct { size_t bytes; std::vector<size_t> lines; } cases[] = {
      {100, {72, 68}},  // 104 bytes with the CRC: 140 characters
      {54, {72, 8}},    // 58 bytes: one full line and one of 4 bytes
      {50, {72}},
  };
  for (const auto& c : cases) {
    const std::string b = TrainingUploadBody("f.ann", std::string(c.bytes, 'q'), nullptr);
    // The encoded text holds single newlines of its own, so only an empty line marks its end.
    std::string text = Between(b, "application/octet-stream\n\n", "\n\n");
    std::vector<size_t> lines;
    for (size_t at = 0; at < text.size();) {
      const size_t nl = text.find('\n', at);
      lines.push_back((nl == std::string::npos ? text.size() : nl) - at);
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
}

TEST(TrainingUpload, ConfirmedAndStaleFilesGo) {
  const std::string dir = MakeTempDir("upload");
  // Both the file times and the upload's idea of the present come from this one value, so the ages
  // below do not depend on how long the test runs.
  const int64_t now = time(nullptr);
  const int64_t day = 86400;
  const std::string confirmed = MakeAnn(dir, "a.ann", 100, now, 10);
  const std::string refused = MakeAnn(dir, "b.ann", 90, now, 10);
  const std::string stale = MakeAnn(dir, "c.ann", 80, now, 31 * day);
  const std::string future = MakeAnn(dir, "d.ann", 100, now, -100);
  const std::string foreign = MakeAnn(dir, "e.ann", 100, now, 40 * day, "NotOurs!");
  const std::string other = MakeAnn(dir, "f.txt", 100, now, 40 * day);
  std::vector<std::string> sent;
  // The transport reports success for every file, so only the answer tells confirmed from refused:
  // "104" is the 100 bytes of a.ann plus 4 for the CRC.
  RunTrainingUpload(dir, [&](const std::string& body, std::string* answer) {
    const std::string name = Between(body, "name=\"fname\"\n\n", "\n");
    sent.push_back(name);
    *answer = name == "a.ann" ? "104" : "0";
    return true;
  }, now);
  EXPECT_FALSE(fs::exists(confirmed));
  EXPECT_TRUE(fs::exists(refused));
  EXPECT_FALSE(fs::exists(stale));  // not confirmed, but older than 30 days
  EXPECT_TRUE(fs::exists(future));
  EXPECT_TRUE(fs::exists(foreign));  // not a training file: never sent or deleted
  EXPECT_TRUE(fs::exists(other));
  for (const std::string& n : sent) EXPECT_TRUE(n == "a.ann" || n == "b.ann" || n == "c.ann") << n;
  // Deleting made it scan again, so the refused file went twice.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "b.ann"), 2);
}

TEST(TrainingUpload, OversizedFilesAreNotRead) {
  const std::string dir = MakeTempDir("uploadbig");
  const int64_t now = time(nullptr);
  const std::string path = MakeAnn(dir, "big.ann", 100, now, 40 * 86400);
  fs::resize_file(path, (uint64_t(64) << 20) + 1);  // sparse: small on disk
  // Resizing changed the modification time, so it is set back to 40 days. The file is then past
  // the 30-day age too, and still has to stay.
  struct utimbuf t{static_cast<time_t>(now - 40 * 86400), static_cast<time_t>(now - 40 * 86400)};
  utime(path.c_str(), &t);
  int posts = 0;
  RunTrainingUpload(dir, [&](const std::string&, std::string*) { return ++posts, false; }, now);
  EXPECT_EQ(posts, 0);
  EXPECT_TRUE(fs::exists(path));
}

TEST(TrainingUpload, BackgroundStartNeedsAServerAndRunsOnce) {
  const std::string dir = MakeTempDir("uploadbg");
  const std::string path = MakeAnn(dir, "a.ann", 100, time(nullptr), 10);
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> posts{0};
  // The poster runs on the upload's thread and blocks until released, which keeps the upload
  // running while the second start is tried. The 10-second limit keeps a failing test from
  // hanging.
  SetTrainingPosterForTests([&](const std::string&, std::string* answer) {
    ++posts;
    std::unique_lock<std::mutex> hold(m);
    cv.wait_for(hold, std::chrono::seconds(10), [&] { return release; });
    *answer = "104";
    return true;
  });
  SetTrainingUploadServer("");
  // Consent is given here, so the empty server name alone must cause the refusal.
  SetTrainingUploadConsent([] { return 1; });
  EXPECT_EQ(StartTrainingUpload(dir), 0);
  SetTrainingUploadServer("uploads.example");
  // Nothing leaves the machine until the user has agreed.
  SetTrainingUploadConsent(nullptr);
  EXPECT_EQ(StartTrainingUpload(dir), 0);
  SetTrainingUploadConsent([] { return 0; });
  EXPECT_EQ(StartTrainingUpload(dir), 0);
  SetTrainingUploadConsent([] { return 1; });
  EXPECT_EQ(StartTrainingUpload(dir + "/missing"), 0);
  ASSERT_EQ(StartTrainingUpload(dir), 1);
  EXPECT_EQ(StartTrainingUpload(dir), 0);  // one at a time
  {
    // The flag changes under the mutex the poster waits with, so the wake-up cannot fall between
    // its test and its wait.
    std::lock_guard<std::mutex> hold(m);
    release = true;
  }
  cv.notify_all();
  // Polls for at most 1000 x 10 ms, about 10 seconds.
  for (int i = 0; i < 1000 && TrainingUploadRunning(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(TrainingUploadRunning());
  EXPECT_EQ(posts, 1);
  EXPECT_FALSE(fs::exists(path));
  // The poster captures locals of this test by reference, so it must be taken out before they go.
  SetTrainingPosterForTests(nullptr);
  SetTrainingUploadServer("");
  SetTrainingUploadConsent(nullptr);
}
