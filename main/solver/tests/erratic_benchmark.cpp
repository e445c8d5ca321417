// The erratic-tracker search beside OpenCV's findFundamentalMat with RANSAC
// on the same generated shot: a traverse of 150 frames over 400 points
// (1920 x 1080, 0.3 px noise) whose every 20th track jumps by up to 30 px
// a frame and drifts by 2 px a frame. The peer fits each pair of frames 25
// apart, every 5 frames, with a 3 px threshold and flags a track that is an
// outlier on at least half the pairs it is seen on. Counters: erratic
// tracks found, missed, and good tracks flagged.
//
// The Arg of ours is the pool's thread count (0: none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "core/erratic.h"
#include "core/tests/erratic_fake.h"
#include "solver/tests/erraticshot.h"
#include "solver/tests/testpools.h"

namespace {

const ErraticShot& Shot() {
  static ErraticShot s = MakeErraticShot(SynthPath::kTraverse, 150, 400, 7);
  return s;
}

class ShotTracks : public ErraticTracks {
public:
  void ObjectTrackers(int, Tab<int>* rows) override {
    for (size_t i = 0; i < Shot().tracks.size(); ++i) rows->Add(static_cast<int>(i));
  }
  int GetPos2D(int t, int f, double* u, double* v) override {
    const auto& track = Shot().tracks[t];
    auto it = track.find(f);
    if (it == track.end()) return 0;
    *u = it->second.first;
    *v = it->second.second;
    return 4;
  }
};

void Count(benchmark::State& state, const std::vector<int>& flagged) {
  const std::vector<int>& erratic = Shot().erratic;
  int found = 0, wrong = 0, seen = 0;
  for (int e : erratic) seen += !Shot().tracks[e].empty();
  for (int t : flagged) (std::binary_search(erratic.begin(), erratic.end(), t) ? found : wrong)++;
  state.counters["found"] = found;
  state.counters["missed"] = seen - found;
  state.counters["good_flagged"] = wrong;
}

void BM_Ours(benchmark::State& state) {
  FakeErraticScene scene;
  scene.objectShot = {0};
  scene.shots = {{double(Shot().width) / Shot().height, 0, Shot().frames - 1, 0}};
  scene.images.resize(1);
  scene.images[0].width = Shot().width;
  scene.images[0].height = Shot().height;
  scene.Publish();
  ShotTracks tracks;
  std::vector<int> flagged;
  for (auto _ : state) {
    const int object = 0;
    ErraticDetector d(&scene, &object);
    Tab<int> bad;
    Str report;
    d.Run(&tracks, TestPoolOf(static_cast<int>(state.range(0))), &bad, &report);
    flagged.assign(bad.begin(), bad.end());
  }
  Count(state, flagged);
}
BENCHMARK(BM_Ours)->Arg(0)->Arg(15)->Unit(benchmark::kMillisecond);

void BM_OpenCVRansac(benchmark::State& state) {
  const ErraticShot& s = Shot();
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
  Count(state, flagged);
}
BENCHMARK(BM_OpenCVRansac)->Unit(benchmark::kMillisecond);

}  // namespace
