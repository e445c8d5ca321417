// One image-based GeoH frame of the rendered arm (frame 1 from key frame 0:
// coverage, reference patterns, both groups minimised) at efforts 4 and 12
// with pools of 1 and 15 threads, plain and with turning patterns, beside
// OpenCV's pyramidal Lucas-Kanade flow of the same probe centres from
// frame 0 to frame 1 (16 x 16 window, 3 levels) with 1 and 15 threads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "geoh/jeocoverage.h"
#include "geoh/jeonode.h"
#include "geoh/jeosolver.h"
#include "geoh/tests/renderedarm.h"
#include "image/imgbuffer.h"
#include "planar/tests/zpools.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "ui/analytics.h"

namespace {

// Copies the first of the three bytes of each pixel into a matrix that owns its memory, so the
// image can be released before returning. A frame that cannot be read gives an empty matrix, which
// World turns into ok = false.
cv::Mat GreyFrame(int frame) {
  ImgBuffer* b = ReadImageFile(arm::FramePath(frame).c_str(), nullptr, nullptr);
  if (!b) return {};
  b->AddRef();
  cv::Mat m(b->Hei(), b->Wid(), CV_8UC1);
  std::vector<uint8_t> row(3 * size_t(b->Wid()));
  for (int y = 0; y < b->Hei(); ++y) {
    b->GetRow8(0, y, b->Wid(), row.data());
    for (int x = 0; x < b->Wid(); ++x) m.at<uint8_t>(y, x) = row[3 * x];
  }
  b->Release();
  return m;
}

// Holds the scene, the rig and the two grey frames that the benchmarks share. After a failed load
// the rig is not built and the frames may be empty, so ok must be checked before anything else is
// used.
struct World {
  QilI scene{1};
  ObjRef cam;
  arm::Truth truth;
  arm::Scene rig;
  bool ok = false;
  cv::Mat first, second;
  World() {
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    cam = NewScene(&scene);
    scene.Begin(QM_BEGIN_TAG);
    std::string error;
    ok = arm::LoadTruth(&truth, &error);
    if (!ok) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return;
    }
    rig.Build(&scene, cam, truth);
    first = GreyFrame(0);
    second = GreyFrame(1);
    ok = !first.empty() && !second.empty();
  }
  // The probe centres (shot pixels) the solver takes at key frame 0.
  std::vector<cv::Point2f> ProbeCentres(int effort) {
    JeoCoverage cov;
    JeoCoverage::Build(&cov, &scene, effort, cam.row, 0);
    // Camera and pose are loaded for frame 0 before any probe is projected, as the projected
    // positions depend on both.
    JeoNode root(&scene, rig.root.row, nullptr);
    root.LoadCamera(0, 1);
    root.LoadPathPose(0, 1);
    std::vector<cv::Point2f> out;
    for (JeoNode* n : {&root, root.Find(rig.fore.row)}) {
      JeoPointList points;
      JeoCoverage::CollectSurfacePoints(&cov, n->objRow, &points);
      n->SetProbesFromWorld(points.xyz.data(), points.count);
      n->ProjectProbes();
      for (int i = 0; i < n->probeCount; ++i)
        if (n->projected.valid[i]) out.emplace_back(float(n->projected.x[i]), float(n->projected.y[i]));
    }
    return out;
  }
};

World& Shared() {
  // Built on the first call rather than at program start, and before the timed loops, so loading
  // is not measured.
  static World w;
  return w;
}

void BM_JeoImageFrame(benchmark::State& state) {
  World& w = Shared();
  if (!w.ok) {
    state.SkipWithError("the rendered arm is missing");
    return;
  }
  const int effort = int(state.range(0)), spin = int(state.range(2));
  w.scene.SetInt(effort, A_SCENE, ScnF::GeoEffortReg);
  for (ObjRef o : {w.rig.root, w.rig.fore}) w.scene.SetInt(spin, A_OBJ, o.row, ObjF::GeoHSpinny);
  // The pool is a global, so it is put back after the loop for whatever runs next.
  ParallelPool* saved = ThePool;
  ThePool = TestPool(int(state.range(1)));
  int failed = 0;
  for (auto _ : state) {
    // Tree and solver are built anew in each iteration, so their setup is part of the measured
    // frame.
    JeoNode root(&w.scene, w.rig.root.row, nullptr);
    JeoSolver solver(&root, 1, 1, 0);
    failed += solver.Solve() != 1;
    // Cleared each time so that the records do not pile up over the iterations.
    TheGeoHTrackRepeat.current.clear();
  }
  ThePool = saved;
  if (failed) state.SkipWithError("a frame failed to track");
  state.counters["probes"] = double(w.ProbeCentres(effort).size());
}
// The order of the lists is the order of state.range: effort, threads, spin. That makes 2 * 2 * 2
// = 8 runs.
BENCHMARK(BM_JeoImageFrame)
    ->ArgsProduct({{4, 12}, {1, 15}, {0, 1}})
    ->ArgNames({"effort", "threads", "spin"})
    ->Unit(benchmark::kMillisecond);

void BM_OpenCVPyrLK(benchmark::State& state) {
  World& w = Shared();
  if (!w.ok) {
    state.SkipWithError("the rendered arm is missing");
    return;
  }
  // Found before the loop, so only the flow itself is timed.
  const std::vector<cv::Point2f> centres = w.ProbeCentres(int(state.range(0)));
  // OpenCV's thread count holds for the whole process, so it is restored below.
  const int savedThreads = cv::getNumThreads();
  cv::setNumThreads(int(state.range(1)));
  std::vector<cv::Point2f> next;
  std::vector<uint8_t> status;
  std::vector<float> error;
  for (auto _ : state) {
    // The last argument is the highest pyramid level counted from 0, so 2 means three levels.
    cv::calcOpticalFlowPyrLK(w.first, w.second, centres, next, status, error, cv::Size(16, 16), 2);
    benchmark::DoNotOptimize(next.data());
  }
  cv::setNumThreads(savedThreads);
  state.counters["probes"] = double(centres.size());
}
BENCHMARK(BM_OpenCVPyrLK)->ArgsProduct({{4, 12}, {1, 15}})->ArgNames({"effort", "threads"})->Unit(benchmark::kMillisecond);

}  // namespace
