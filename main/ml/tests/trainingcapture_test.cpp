// Training patches captured from trackers and cached frames.
#include "ml/trainingcapture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "image/readerpool.h"
#include "ml/tests/capturescene.h"
#include "testing/testutil.h"
#include "tracker/tests/blipscene.h"

namespace fs = std::filesystem;

namespace {

struct ReadRecord {
  int32_t v[8];  // tracker, frame, x, y, w, h, s, row length
  float f[4];    // position x, y; pattern width, height
  std::vector<uint8_t> rows;
};

struct ReadFile {
  int64_t uniqueId = 0, writerId = 0;
  int32_t trackers = 0, records = 0;
  std::vector<ReadRecord> list;
};

// The file as its format lays it out, independent of the writer.
bool Read(const std::string& path, ReadFile* out) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 64 || std::memcmp(bytes.data(), "QuillANN", 8) != 0) return false;
  std::memcpy(&out->uniqueId, &bytes[8], 8);
  std::memcpy(&out->writerId, &bytes[16], 8);
  std::memcpy(&out->trackers, &bytes[24], 4);
  std::memcpy(&out->records, &bytes[28], 4);
  size_t at = 64;
  for (int i = 0; i < out->records; ++i) {
    ReadRecord r;
    if (at + 64 > bytes.size()) return false;
    std::memcpy(r.v, &bytes[at], 32);
    std::memcpy(r.f, &bytes[at + 32], 16);
    at += 64;
    const size_t n = size_t(r.v[7]) * r.v[5];
    if (at + n > bytes.size()) return false;
    r.rows.assign(bytes.begin() + at, bytes.begin() + at + n);
    at += n;
    out->list.push_back(r);
  }
  return at == bytes.size();
}

// Every sample of the record is the frame pixel it names; the row padding
// is zero.
void ExpectSamplesOfTheStill(const ReadRecord& r) {
  const int x = r.v[2], y = r.v[3], w = r.v[4], h = r.v[5], s = r.v[6], rowBytes = r.v[7];
  for (int j = 0; j < h; ++j)
    for (int k = 0; k < rowBytes; ++k) {
      const uint8_t got = r.rows[size_t(j) * rowBytes + k];
      if (k >= 3 * w) {
        ASSERT_EQ(got, 0) << "padding at row " << j;
        continue;
      }
      uint8_t bgr[3];
      StillPixel(x + (k / 3) * s, y + j * s, bgr);
      ASSERT_EQ(got, bgr[k % 3]) << "sample " << k / 3 << ", row " << j << " of tracker " << r.v[0];
    }
}

// A test name from a case's description.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

class TrainingCaptureTest : public BlipSceneTest {
protected:
  void SetUp() override {
    BlipSceneTest::SetUp();
    dir = MakeTempDir("capture");
    UseStillPicture(scene, W, H, dir);
    const int64_t id = 0x5eed, writer = 77;
    scene.Set(DT_LONG, &id, 8, A_SCENE, ScnF::UniqueId);
    scene.Set(DT_LONG, &writer, 8, A_SCENE, ScnF::WriterId);
  }
  void TearDown() override {
    ReaderPool::Flush();
    BlipSceneTest::TearDown();
  }
  int Collected() {
    TrainingCapture c;
    c.Init(&scene);
    c.Collect();
    int n = 0;
    for (const auto& t : c.Trackers()) n += static_cast<int>(t.patches.size());
    return n;
  }
  // A tracker with a box of 42 x 42 pixels in the middle (20.25 pixels
  // each way from its centre, so no rounding meets a tie).
  int Small(const std::vector<int>& frames) {
    return KeyedTracker(scene, cam, frames, 0, 0, 0.05, 0.1, 20.25 / 160 - 0.05, 20.25 / 120 - 0.1);
  }
  static constexpr int W = 320, H = 240;
  std::string dir;
};

}  // namespace

TEST_F(TrainingCaptureTest, SavedFileHoldsThePatchesAndExplodes) {
  CacheFrames(scene, 0, 19);
  const int a = Small({3, 5, 8, 9, 12});
  // A box of 302 x 102 pixels: every third pixel, 100 x 34 samples from
  // the second pixel of the box on.
  const int b = KeyedTracker(scene, cam, {3, 5, 8, 9, 12}, 0, 0, 0.5, 0.25, 150.25 / 160 - 0.5, 50.25 / 120 - 0.25);
  const std::string out = dir + "/training";
  const std::string path = SaveTrainingData(&scene, out.c_str());
  EXPECT_EQ(path, out + "/ann5eed.ann");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  ReadFile file;
  ASSERT_TRUE(Read(path, &file));
  EXPECT_EQ(file.uniqueId, 0x5eed);
  EXPECT_EQ(file.writerId, 77);
  EXPECT_EQ(file.trackers, 2);
  ASSERT_EQ(file.records, 10);
  // Frame by frame, each frame's trackers in row order.
  const int frames[] = {3, 5, 8, 9, 12};
  for (int i = 0; i < 10; ++i) {
    const ReadRecord& r = file.list[i];
    EXPECT_EQ(r.v[0], i % 2 ? b : a) << i;
    EXPECT_EQ(r.v[1], frames[i / 2]) << i;
    ExpectSamplesOfTheStill(r);
  }
  const struct { int x, y, w, h, s, rowBytes; float px, py, patternW, patternH; } boxes[] = {
      {139, 99, 42, 42, 1, 128, 20.5f, 20.5f, 8.0f, 12.0f},
      {10, 70, 100, 34, 3, 300, 149.5f, 49.5f, 80.0f, 30.0f},
  };
  for (int k = 0; k < 2; ++k) {
    const auto& e = boxes[k];
    const ReadRecord& r = file.list[k];
    EXPECT_EQ((std::vector<int>(r.v + 2, r.v + 8)), (std::vector<int>{e.x, e.y, e.w, e.h, e.s, e.rowBytes})) << k;
    EXPECT_FLOAT_EQ(r.f[0], e.px) << k;
    EXPECT_FLOAT_EQ(r.f[1], e.py) << k;
    EXPECT_FLOAT_EQ(r.f[2], e.patternW) << k;
    EXPECT_FLOAT_EQ(r.f[3], e.patternH) << k;
  }
  ASSERT_EQ(ExplodeTrainingFile(path.c_str()), 1);
  char name[64];
  snprintf(name, sizeof name, "/ann5eed/img%04d_%04d.bmp", b, 12);
  EXPECT_TRUE(fs::exists(out + name));
  EXPECT_EQ(std::distance(fs::directory_iterator(out + "/ann5eed"), fs::directory_iterator()), 10);
}

namespace {

// Who gives patches: one tracker keyed on frames 2 to 6 of a shot whose
// frames 0 to 19 are cached, changed by each case.
struct ContributionCase {
  const char* what;
  std::function<void(QilI& s, int t)> change;
  int patches;
};

class TrainingContributionTest : public TrainingCaptureTest,
                                 public ::testing::WithParamInterface<ContributionCase> {};

}  // namespace

TEST_P(TrainingContributionTest, Patches) {
  CacheFrames(scene, 0, 19);
  const int t = Small({2, 3, 4, 5, 6});
  GetParam().change(scene, t);
  EXPECT_EQ(Collected(), GetParam().patches);
  if (GetParam().patches == 0) {
    // Nothing to write: the folder comes back as it was, with no file.
    const std::string out = dir + "/none";
    EXPECT_EQ(SaveTrainingData(&scene, out.c_str()), out);
    EXPECT_FALSE(fs::exists(out + "/ann5eed.ann"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TrainingContributionTest,
    ::testing::Values(
        ContributionCase{"every key", [](QilI&, int) {}, 5},
        ContributionCase{"non-square pixels",
                         [](QilI& s, int) { s.SetDouble(1.5 * 320 / 240, A_SHOT, 0, ShotF::ImageAspect); }, 0},
        ContributionCase{"made from a blip", [](QilI& s, int t) { s.SetInt(0, A_TRACKER, t, TrkF::BlipSource); },
                         0},
        ContributionCase{"not a pattern tracker", [](QilI& s, int t) { s.SetInt(1, A_TRACKER, t, TrkF::Kind); }, 0},
        ContributionCase{"one key without a tracked position",
                         [](QilI& s, int t) { s.SetPos2D(t, 4, kTrkVisited | kTrkEnabled, 0, 0, true, 0); }, 4},
        ContributionCase{"two keys without a tracked position: too few left",
                         [](QilI& s, int t) {
                           s.SetPos2D(t, 4, kTrkVisited | kTrkEnabled, 0, 0, true, 0);
                           s.SetPos2D(t, 5, kTrkVisited | kTrkEnabled, 0, 0, true, 0);
                         },
                         0},
        ContributionCase{"offset active on one key",
                         [](QilI& s, int t) { s.SetOffsetActive(t, 3, true), s.SetOffsetActive(t, 4, false); }, 4},
        ContributionCase{"box beyond the right edge",
                         [](QilI& s, int t) {
                           for (int f = 2; f <= 6; ++f) s.SetPos2D(t, f, kTrkValid | kTrkKey, 0.9, 0, true, 1);
                         },
                         0}),
    CaseName<ContributionCase>);

TEST_F(TrainingCaptureTest, FramesOutsideTheCacheGiveNothing) {
  CacheFrames(scene, 0, 4);  // keys 5 and 6 are not in memory
  Small({2, 3, 4, 5, 6});
  EXPECT_EQ(Collected(), 0);  // three patches, fewer than 4: the tracker gives none
  CacheFrames(scene, 5, 5);
  EXPECT_EQ(Collected(), 4);
}

TEST_F(TrainingCaptureTest, TenTrackersSetAnErrorLimit) {
  CacheFrames(scene, 0, 19);
  // Nine trackers, none solved: no limit, all give patches.
  std::vector<int> rows;
  for (int i = 0; i < 9; ++i) {
    rows.push_back(Small({2, 3, 4, 5}));
    scene.SetDouble(0.001 * (i + 1), A_TRACKER, rows.back(), TrkF::Error);
  }
  EXPECT_EQ(Collected(), 9 * 4);
  // The tenth: only solved trackers up to the ninth smallest error count.
  rows.push_back(Small({2, 3, 4, 5}));
  scene.SetDouble(0.010, A_TRACKER, rows.back(), TrkF::Error);
  for (int t : rows) scene.SetInt(1, A_TRACKER, t, TrkF::SolveState);
  scene.SetInt(0, A_TRACKER, rows[1], TrkF::SolveState);
  TrainingCapture c;
  c.Init(&scene);
  c.Collect();
  std::vector<int> kept;
  for (const auto& t : c.Trackers()) kept.push_back(t.tracker);
  std::vector<int> expected(rows.begin(), rows.begin() + 9);
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(kept, expected);
}

namespace {

struct SizeCase {
  const char* what;
  int trackers, keys;
  double box;  // half the box, normalised on both axes' pixel scale
  int records, trackersLeft, step, w;
};

class TrainingSizeTest : public TrainingCaptureTest, public ::testing::WithParamInterface<SizeCase> {};

}  // namespace

TEST_P(TrainingSizeTest, FilesStayUnderFourMiB) {
  const SizeCase& c = GetParam();
  CacheFrames(scene, 0, 19);
  std::vector<int> frames;
  for (int f = 0; f < c.keys; ++f) frames.push_back(f);
  for (int i = 0; i < c.trackers; ++i) {
    const int t = KeyedTracker(scene, cam, frames, 0, 0, c.box / 160, c.box / 120, 0, 0);
    scene.SetInt(1, A_TRACKER, t, TrkF::SolveState);
  }
  TrainingCapture capture;
  capture.Init(&scene);
  capture.Collect();
  ASSERT_GT(capture.EstimatedBytes(), 4194304);
  capture.LimitSize();
  EXPECT_LE(capture.EstimatedBytes(), 4194304);
  int records = 0;
  for (const auto& t : capture.Trackers()) {
    records += static_cast<int>(t.patches.size());
    // The first and last key stay; in between no more than one key is
    // skipped at a time.
    ASSERT_FALSE(t.patches.empty());
    EXPECT_EQ(t.patches.front().frame, 0);
    EXPECT_EQ(t.patches.back().frame, c.keys - 1);
    for (size_t i = 1; i < t.patches.size(); ++i) EXPECT_LE(t.patches[i].frame - t.patches[i - 1].frame, 2);
    for (const auto& p : t.patches) {
      EXPECT_EQ(p.s, c.step);
      EXPECT_EQ(p.w, c.w);
      EXPECT_EQ(p.h, c.w);
      EXPECT_EQ(p.rowBytes, (3 * c.w + 3) & ~3);
      EXPECT_LE(p.x + p.s * (p.w - 1), W - 1);
    }
  }
  EXPECT_EQ(records, c.records);
  EXPECT_EQ(static_cast<int>(capture.Trackers().size()), c.trackersLeft);
  // The thinned capture is what the file holds.
  const std::string out = dir + "/big";
  const std::string path = SaveTrainingData(&scene, out.c_str());
  ReadFile file;
  ASSERT_TRUE(Read(path, &file));
  EXPECT_EQ(file.records, c.records);
  EXPECT_EQ(file.trackers, c.trackersLeft);
  ExpectSamplesOfTheStill(file.list.back());
  EXPECT_EQ(ExplodeTrainingFile(path.c_str()), 1);
}

// 128 x 128 patches take 49216 bytes each, 96 x 96 ones 27712.
INSTANTIATE_TEST_SUITE_P(
    Limits, TrainingSizeTest,
    ::testing::Values(
        // 120 patches: each tracker keeps 12.78 of its 20, the fractions
        // carried: 76 in all.
        SizeCase{"fewer keys", 6, 20, 63.5, 76, 6, 1, 128},
        // Four keys each cannot be thinned: every other pixel instead, in
        // rows of their new length.
        SizeCase{"coarser samples", 30, 4, 63.5, 120, 30, 2, 64},
        // 96 x 96 is not sampled coarser: 37 of the 40 trackers stay.
        SizeCase{"fewer trackers", 40, 4, 47.5, 148, 37, 1, 96}),
    CaseName<SizeCase>);

TEST_F(TrainingCaptureTest, FailuresAndEmptyScenes) {
  // A scene without trackers has nothing to write.
  EXPECT_EQ(SaveTrainingData(&scene, dir.c_str()), dir);
  CacheFrames(scene, 0, 19);
  Small({2, 3, 4, 5});
  // The folder cannot be made: a file has its name.
  const std::string blocked = dir + "/blocked";
  std::ofstream(blocked) << "x";
  EXPECT_EQ(SaveTrainingData(&scene, blocked.c_str()), "");
  // A folder given with its slash gets none added.
  EXPECT_EQ(SaveTrainingData(&scene, (dir + "/").c_str()), dir + "/ann5eed.ann");
}
