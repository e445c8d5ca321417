// The erratic-tracker search beside OpenCV's findFundamentalMat with RANSAC
// on the same generated shots (1920 x 1080, 0.3 px noise, every 20th track
// jumps by up to 30 px a frame and drifts by 2 px a frame): a traverse of
// 150 frames over 400 points and a dolly of 60 frames over 200. The peer
// fits each pair of frames 25 apart, every 5 frames, with a 3 px threshold
// and flags a track that is an outlier on at least half the pairs it is
// seen on. Counters: erratic tracks found, missed, and good tracks flagged.
//
// Shot 2 is the solve tests' dolly, 150 frames over 400 points, whose
// erratic tracks (the first 5 %) jump by 20 pixels on every seventh frame
// and are true elsewhere.
//
// Args of ours: shot (0 traverse, 1 dolly, 2 the solve tests' dolly), the
// pool's thread count (0: none), options (0 the defaults, 1 "$60;K$25;b":
// more kernels and a lower share, as the report's histogram suggests; 2
// "$1;s": every frame on the grid). Args of the peer: the shot.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "core/erratic.h"
#include "core/tests/erratic_fake.h"
#include "phase/tests/genshots.h"
#include "solver/tests/erraticshot.h"
#include "solver/tests/testpools.h"

namespace {

// The solve tests' dolly, its tracks read back from the scene.
ErraticShot SolveTestsDolly() {
  CrankScene cs;
  Shot shot;
  shot.frames = 150;
  shot.points = 400;
  shot.erratic = 0.05;
  const Truth truth = MakeShot(cs, shot, 7);
  ErraticShot s;
  s.width = 1920;
  s.height = 1080;
  s.frames = shot.frames;
  s.tracks.resize(truth.rows.size());
  for (size_t i = 0; i < truth.rows.size(); ++i)
    for (int f = 0; f < shot.frames; ++f) {
      double u, v;
      if (cs.scene.GetPos2D(truth.rows[i], f, &u, &v) & 4) s.tracks[i][f] = {u, v};
    }
  for (int t = 0; t < shot.points / 20; ++t) s.erratic.push_back(t);
  return s;
}

const ErraticShot& ShotNumber(int64_t which) {
  static const ErraticShot traverse = MakeErraticShot(SynthPath::kTraverse, 150, 400, 7);
  static const ErraticShot dolly = MakeErraticShot(SynthPath::kDolly, 60, 200, 7);
  static const ErraticShot solveTests = SolveTestsDolly();
  return which == 2 ? solveTests : which ? dolly : traverse;
}

const char* const kOptions[] = {"", "$60;K$25;b", "$1;s"};

class ShotTracks : public ErraticTracks {
public:
  explicit ShotTracks(const ErraticShot& s) : s(s) {}
  void ObjectTrackers(int, Tab<int>* rows) override {
    for (size_t i = 0; i < s.tracks.size(); ++i) rows->Add(static_cast<int>(i));
  }
  int GetPos2D(int t, int f, double* u, double* v) override {
    const auto& track = s.tracks[t];
    auto it = track.find(f);
    if (it == track.end()) return 0;
    *u = it->second.first;
    *v = it->second.second;
    return 4;
  }
  const ErraticShot& s;
};

void Count(benchmark::State& state, const ErraticShot& s, const std::vector<int>& flagged) {
  const std::vector<int>& erratic = s.erratic;
  int found = 0, wrong = 0, seen = 0;
  for (int e : erratic) seen += !s.tracks[e].empty();
  for (int t : flagged) (std::binary_search(erratic.begin(), erratic.end(), t) ? found : wrong)++;
  state.counters["found"] = found;
  state.counters["missed"] = seen - found;
  state.counters["good_flagged"] = wrong;
}

void BM_Ours(benchmark::State& state) {
  const ErraticShot& s = ShotNumber(state.range(0));
  FakeErraticScene scene;
  scene.objectShot = {0};
  scene.shots = {{double(s.width) / s.height, 0, s.frames - 1, 0}};
  scene.images.resize(1);
  scene.images[0].width = s.width;
  scene.images[0].height = s.height;
  scene.Publish();
  ShotTracks tracks(s);
  std::vector<int> flagged;
  for (auto _ : state) {
    const int object = 0;
    ErraticDetector d(&scene, &object);
    Str error;
    if (!d.ApplyOptions(kOptions[state.range(2)], &error)) {
      state.SkipWithError(error.Text());
      return;
    }
    Tab<int> bad;
    Str report;
    d.Run(&tracks, TestPoolOf(static_cast<int>(state.range(1))), &bad, &report);
    flagged.assign(bad.begin(), bad.end());
  }
  Count(state, s, flagged);
}
BENCHMARK(BM_Ours)
    ->ArgNames({"shot", "threads", "options"})
    ->ArgsProduct({{0, 1}, {0, 15}, {0, 1}})
    ->ArgsProduct({{2}, {0, 15}, {0, 2}})
    ->Unit(benchmark::kMillisecond);

void BM_OpenCVRansac(benchmark::State& state) {
  const ErraticShot& s = ShotNumber(state.range(0));
  const int n = static_cast<int>(s.tracks.size());
  std::vector<int> flagged;
  for (auto _ : state) {
    std::vector<int> outlier(n), tested(n);
    for (int f = 0; f + 25 < s.frames; f += 5) {
      std::vector<cv::Point2f> a, b;
      std::vector<int> who;
      for (int t = 0; t < n; ++t) {
        auto p = s.tracks[t].find(f), q = s.tracks[t].find(f + 25);
        if (p == s.tracks[t].end() || q == s.tracks[t].end()) continue;
        auto px = [&s](const std::pair<double, double>& uv) {
          return cv::Point2f(float((uv.first + 1) * s.width / 2), float((uv.second + 1) * s.height / 2));
        };
        a.push_back(px(p->second));
        b.push_back(px(q->second));
        who.push_back(t);
      }
      if (a.size() < 15) continue;
      std::vector<uchar> inlier;
      cv::findFundamentalMat(a, b, cv::FM_RANSAC, 3.0, 0.99, inlier);
      if (inlier.size() != a.size()) continue;
      for (size_t i = 0; i < who.size(); ++i) {
        ++tested[who[i]];
        outlier[who[i]] += !inlier[i];
      }
    }
    flagged.clear();
    for (int t = 0; t < n; ++t)
      if (tested[t] && 2 * outlier[t] >= tested[t]) flagged.push_back(t);
  }
  Count(state, s, flagged);
}
BENCHMARK(BM_OpenCVRansac)->ArgName("shot")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
