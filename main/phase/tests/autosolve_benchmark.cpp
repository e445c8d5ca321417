// The Automatic solve on generated shots beside Blender's camera solver,
// run under Xvfb through its Python API (tests/blendersolve.py): frames
// solved, the camera-centre error after a similarity fit (ATE, % of the path
// length), the field-of-view error, the reprojection RMS in pixels (Blender's
// from the cameras and bundles it returns, not its mean error) and the time.
// Without blender or xvfb-run the peer's runs are skipped. The Robustness
// runs (ours only) measure what held-still and outlier tracks do to the
// solve and what Clean up trackers and the automatic run make of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "phase/tests/genshots.h"
#include "solver/tests/testpools.h"
#include "testing/scratch.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<Shot> Shots() {
  std::vector<Shot> shots(5);
  shots[1].name = "dolly 1px", shots[1].noisePx = 1.0;
  shots[2].name = "known fov", shots[2].lensMode = 0;
  shots[3].name = "gapped", shots[3].gap = 0.03;
  shots[4].name = "pan", shots[4].pan = true, shots[4].travel = 1.5;
  return shots;
}

void Ours(benchmark::State& state, Shot shot) {
  UsePool pool(0);
  Outcome o;
  for (auto _ : state) o = SolveShot(shot);
  state.counters["frames"] = o.solvedFrames;
  state.counters["ATE_pct"] = o.pathLength > 0 ? 100 * o.ate / o.pathLength : 0;
  state.counters["fov_err_deg"] = o.fovErrDeg;
  state.counters["rms_px"] = o.rmsHpix;
  state.counters["floor_px"] = o.floor;
  state.counters["turn_err_deg"] = o.turnErrDeg;
}

// Shots with tracks held still on the image or outliers, solved and
// cleaned up: the field-of-view error of the solve, how many held
// tracks the written-back errors rank among the worst (of as many as there
// are held ones), what the clean-up leaves and the error after it.
void Robustness(benchmark::State& state, Shot shot) {
  UsePool pool(0);
  Outcome o;
  for (auto _ : state) o = SolveShot(shot);
  const int held = static_cast<int>(shot.points - std::ceil(shot.points * (1 - shot.screenLocked)));
  std::vector<std::pair<double, int>> ranked;
  for (int i = 0; i < shot.points; ++i) ranked.push_back({-o.firstErrHpix[i], i >= shot.points - held});
  std::sort(ranked.begin(), ranked.end());
  int heldWorst = 0;
  for (int i = 0; i < held; ++i) heldWorst += ranked[i].second;
  const int outliers = static_cast<int>(std::ceil(shot.outlier * shot.points));
  state.counters["fov_err_solve_deg"] = o.firstFovErrDeg;
  state.counters["held_among_worst"] = heldWorst;
  state.counters["held_left"] = o.lockedLeft;
  state.counters["outliers_left"] = o.outliersLeft;
  state.counters["good_removed"] = shot.points - held - outliers - (o.trackersLeft - o.lockedLeft - o.outliersLeft);
  state.counters["fov_err_deg"] = o.fovErrDeg;
}

// Writes the shot's tracks for the peer; returns the truth.
Truth WriteTracks(const Shot& shot, const std::string& path) {
  CrankScene s;
  const Truth t = MakeShot(s, shot, 7);
  std::ofstream out(path);
  const double focalMm = shot.lensMode == 0 ? 18 / std::tan(shot.fovDeg * kPi / 360) : 30;
  out << 1920 << " " << 1080 << " " << shot.frames << " " << focalMm << " "
      << (shot.lensMode == 0 ? 0 : 1) << "\n";
  for (size_t i = 0; i < t.rows.size(); ++i)
    for (int f = 0; f < shot.frames; ++f) {
      TrackerHist e{};
      s.scene.Get(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t.rows[i], TrkF::Track, f);
      if (!(e.flags & 4)) continue;
      out << i << " " << f + 1 << " " << (e.u + 1) / 2 << " " << (1 - e.v) / 2 << "\n";
    }
  return t;
}

void Peer(benchmark::State& state, Shot shot) {
  if (std::system("command -v blender >/dev/null && command -v xvfb-run >/dev/null") != 0) {
    state.SkipWithError("blender or xvfb-run is not installed");
    return;
  }
  const std::string tracks = ScratchPath("peer_tracks.txt"), result = ScratchPath("peer_result.txt");
  const Truth t = WriteTracks(shot, tracks);
  const std::string cmd = "timeout 300 xvfb-run -a blender --factory-startup --python " QM_BLENDER_SCRIPT
                          " --python-exit-code 1 -- " + tracks + " " + result + " >/dev/null 2>&1";
  double wall = 0;
  for (auto _ : state) {
    std::remove(result.c_str());
    const auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("blender failed");
      return;
    }
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::ifstream in(result);
  std::map<std::string, double> value;
  std::vector<double> centres, truth;
  std::string line;
  int frames = 0;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    if (key == "cam") {
      int f;
      double c[3];
      ls >> f >> c[0] >> c[1] >> c[2];
      centres.insert(centres.end(), c, c + 3);
      truth.insert(truth.end(), t.centre.begin() + 3 * (f - 1), t.centre.begin() + 3 * f);
      ++frames;
    } else {
      ls >> value[key];
    }
  }
  double path = 0;
  for (int f = 1; f < shot.frames; ++f)
    path += std::hypot(t.centre[3 * f] - t.centre[3 * f - 3], t.centre[3 * f + 1] - t.centre[3 * f - 2],
                       t.centre[3 * f + 2] - t.centre[3 * f - 1]);
  std::vector<double> fitted;
  state.counters["frames"] = frames;
  state.counters["ATE_pct"] = frames >= 3 ? 100 * SimilarityFit(centres, truth, &fitted) / path : -1;
  const double fov = 2 * std::atan(18 / value["focal"]) * 180 / kPi;
  state.counters["fov_err_deg"] = std::fabs(fov - t.fov[0]);
  state.counters["rms_px"] = value["rms"];
  state.counters["mean_err"] = value["error"];
  state.counters["solve_s"] = value["seconds"];
  state.counters["wall_s"] = wall;
}

const bool kRegistered = [] {
  for (const Shot& s : Shots()) {
    benchmark::RegisterBenchmark((std::string("Ours/") + s.name).c_str(), Ours, s)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Blender/") + s.name).c_str(), Peer, s)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  // 360-VR shots: the peer reads no equirectangular tracks.
  std::vector<Shot> vr(2);
  vr[0].name = "360 dolly", vr[0].vr = true;
  vr[1].name = "360 tripod", vr[1].vr = true, vr[1].tripod = true, vr[1].pan = true;
  for (const Shot& s : vr)
    benchmark::RegisterBenchmark((std::string("Ours/") + s.name).c_str(), Ours, s)
        ->Unit(benchmark::kMillisecond);
  // 150 tracks, a fixed unknown lens of 54.4 degrees; Clean up trackers at
  // its factory error threshold (2 hpix) and a refine, or the automatic run.
  std::vector<Shot> rough(4);
  for (Shot& s : rough) s.points = 150, s.fovDeg = 54.4;
  rough[0].name = "held 30% + clean-up", rough[0].screenLocked = 0.3, rough[0].cleanupHpix = 2;
  rough[1].name = "held 5% + clean-up", rough[1].screenLocked = 0.05, rough[1].cleanupHpix = 2;
  rough[2].name = "held 30% auto", rough[2].screenLocked = 0.3, rough[2].autoRun = true;
  rough[3].name = "outliers 5% auto", rough[3].outlier = 0.05, rough[3].autoRun = true;
  for (const Shot& s : rough)
    for (uint32_t seed : {7u, 8u, 9u}) {
      Shot t = s;
      t.seed = seed;
      benchmark::RegisterBenchmark((std::string("Robustness/") + s.name + "/seed " + std::to_string(seed)).c_str(),
                                   Robustness, t)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  return true;
}();

}  // namespace
