// "FindErratic" over a scene: generated shots with 5 % erratic trackers,
// the selection it leaves, the same answer on any thread count, and options
// it refuses without touching the selection.
#include "solver/finderratic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "phase/tests/genshots.h"
#include "scene/shotaxs.h"
#include "scene/shots/shotimages.h"
#include "solver/tests/crankscene.h"
#include "solver/tests/erraticshot.h"
#include "solver/tests/testpools.h"

namespace {

// The shots' image sets, as start-up installs them, before any scene.
class ShotImagesEnvironment : public testing::Environment {
  void SetUp() override { InstallShotImages(kShotImagesOfShots); }
};
const testing::Environment* const kImages =
    testing::AddGlobalTestEnvironment(new ShotImagesEnvironment);

// The shot's tracks as trackers of the camera, on frames 0 .. frames - 1;
// returns the track of each tracker row (tracks never seen get none).
std::vector<int> LoadShot(CrankScene* cs, const ErraticShot& shot) {
  std::vector<int> trackOf;
  QilI& s = cs->scene;
  cs->SetShotRange(0, shot.frames - 1);
  const double aspect = double(shot.width) / shot.height;
  s.Set(DT_DBL, &aspect, sizeof aspect, A_SHOT, 0, ShotF::ImageAspect);
  for (size_t i = 0; i < shot.tracks.size(); ++i) {
    const auto& track = shot.tracks[i];
    if (track.empty()) continue;
    trackOf.push_back(static_cast<int>(i));
    const int r = cs->AddTracker(cs->cam, track.begin()->first, track.rbegin()->first);
    s.SetInt(0, A_TRACKER, r, TrkF::Selected);
    for (int f = track.begin()->first; f <= track.rbegin()->first; ++f) {
      auto it = track.find(f);
      TrackerHist e{0, 0, 0, 0};
      if (it != track.end())
        e = {4, static_cast<float>(it->second.first), static_cast<float>(it->second.second), 1};
      s.Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, r, TrkF::Track, f);
    }
  }
  return trackOf;
}

std::vector<int> Selected(QilI* s) {
  std::vector<int> out;
  for (int t = 0; t < s->GetCount(A_TRACKER); ++t)
    if (s->GetInt(A_TRACKER, t, TrkF::Selected)) out.push_back(t);
  return out;
}

TEST(FindErratic, FlagsErraticTracksOfGeneratedShotsAndSelectsExactlyThem) {
  const struct Case {
    const char* name;
    SynthPath path;
    int frames, points;
    const char* options;
    // Of the erratic tracks: a
    // kernel holding one fails its own fit and judges nothing, and a
    // tracker is tested on few pairs, so some escape; none is a good one.
    size_t atLeast;
  } kCases[] = {
      {"traverse", SynthPath::kTraverse, 150, 400, "", 6},
      {"traverse, more kernels", SynthPath::kTraverse, 150, 400, "$60;K$25;b", 12},
      {"dolly, more kernels", SynthPath::kDolly, 60, 200, "$60;K$25;b", 3},
      {"dolly, step 2", SynthPath::kDolly, 60, 200, "$2;s$60;K$25;b", 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ErraticShot shot = MakeErraticShot(c.path, c.frames, c.points, 7);
    std::vector<std::string> reports;
    std::vector<std::vector<int>> found;
    std::vector<int> trackOf;
    for (int threads : {0, 15}) {
      CrankScene cs;
      trackOf = LoadShot(&cs, shot);
      cs.scene.SetSelected(0, 1);  // replaced by the bad trackers
      Str report;
      Tab<int> bad;
      const int n = FindErratic(&cs.scene, cs.cam.row, c.options, TestPoolOf(threads), &report, &bad);
      std::vector<int> rows(bad.begin(), bad.end());
      EXPECT_EQ(n, static_cast<int>(rows.size()));
      EXPECT_EQ(Selected(&cs.scene), rows);
      reports.push_back(report.Text());
      found.push_back(rows);
    }
    EXPECT_EQ(found[0], found[1]);
    EXPECT_EQ(reports[0], reports[1]);
    for (int b : found[0])
      EXPECT_TRUE(std::binary_search(shot.erratic.begin(), shot.erratic.end(), trackOf[b])) << b;
    EXPECT_GE(found[0].size(), c.atLeast) << reports[0];
  }
}

// The solve tests' shots, whose erratic tracks (the first 5 %) jump 20
// pixels on every seventh frame, 3, 10, 17, ..., and are true elsewhere. A
// tracker is tested on the pairs its base frames reach furthest, on a dolly
// of trackers seen throughout one pair, from the first grid frame past the
// trim: with step 1 and trim 3 that is frame 3, a jump, and the jumps are
// flagged; with trim 2 the pair holds no jump and nothing can be, yet no
// true tracker is flagged either.
TEST(FindErratic, FlagsJumpsOnTheFramesItTestsInTheSolveTestsShots) {
  const struct Case {
    const char* name;
    bool pan;
    int frames, points;
    const char* options;
    size_t atLeast;  // of the 5 % erratic tracks
  } kCases[] = {
      {"dolly", false, 150, 400, "$1;s", 17},
      {"dolly, short", false, 60, 200, "$1;s", 9},
      {"pan", true, 150, 400, "$1;s", 14},
      {"dolly, trim 2: no jump tested", false, 150, 400, "$1;s$2;d", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<int>> found;
    std::vector<std::string> reports;
    std::vector<int> erratic;
    for (int threads : {0, 15}) {
      CrankScene cs;
      Shot shot;
      shot.pan = c.pan;
      shot.frames = c.frames;
      shot.points = c.points;
      shot.erratic = 0.05;
      const Truth truth = MakeShot(cs, shot, 7);
      for (int r : truth.rows) cs.scene.SetInt(0, A_TRACKER, r, TrkF::Selected);
      erratic.assign(truth.rows.begin(), truth.rows.begin() + c.points / 20);
      std::sort(erratic.begin(), erratic.end());
      Str report;
      Tab<int> bad;
      FindErratic(&cs.scene, cs.cam.row, c.options, TestPoolOf(threads), &report, &bad);
      found.emplace_back(bad.begin(), bad.end());
      reports.push_back(report.Text());
      EXPECT_EQ(Selected(&cs.scene), found.back());
    }
    EXPECT_EQ(found[0], found[1]);
    EXPECT_EQ(reports[0], reports[1]);
    for (int b : found[0]) EXPECT_TRUE(std::binary_search(erratic.begin(), erratic.end(), b)) << b;
    EXPECT_GE(found[0].size(), c.atLeast) << reports[0];
  }
}

TEST(FindErratic, RefusedOptionsLeaveTheSelection) {
  const ErraticShot shot = MakeErraticShot(SynthPath::kDolly, 20, 30, 3);
  for (const char* options : {"$0;s", "$4;k", "$5000;K"}) {
    SCOPED_TRACE(options);
    CrankScene cs;
    LoadShot(&cs, shot);
    cs.scene.SetSelected(2, 1);
    Str report;
    EXPECT_EQ(FindErratic(&cs.scene, cs.cam.row, options, nullptr, &report), -1);
    EXPECT_FALSE(report.IsEmpty());
    EXPECT_EQ(Selected(&cs.scene), std::vector<int>{2});
  }
}

}  // namespace
