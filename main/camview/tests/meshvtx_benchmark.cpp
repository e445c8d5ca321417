// Projecting a 1,000,000-vertex mesh into view pixels with the perspective
// vertex task (quadratic lens term, mode 2), on 1 and 15 threads, beside
// OpenCV's cv::projectPoints on the same points, camera and lens. Items per
// second count vertices. Each run takes the next of four vertex sets, so
// the cache does not flatter the result.
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "camview/meshvtx.h"
#include "core/cpufeatures.h"
#include "core/base/globals.h"
#include "core/parallel.h"

namespace {

constexpr int kVerts = 1000000;
constexpr int kSets = 4;
constexpr double kK = -0.05;  // quadratic radial term
constexpr double kAspect = 16.0 / 9.0;
constexpr double kWidth = 1920, kHeight = 1080;

void UseThreads(int n) {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 15);
    return p;
  }();
  ThePool = n > 1 ? pool : nullptr;
}

// Points in front of a camera at the origin looking along -z, inside a
// 60-degree view.
const std::vector<std::vector<float>>& Sets() {
  static std::vector<std::vector<float>> sets = [] {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> xy(-0.5f, 0.5f), depth(2.0f, 50.0f);
    std::vector<std::vector<float>> s(kSets);
    for (auto& v : s) {
      v.resize(3 * static_cast<size_t>(kVerts));
      for (int i = 0; i < kVerts; ++i) {
        float z = depth(rng);
        v[3 * i] = xy(rng) * z, v[3 * i + 1] = xy(rng) * z / 1.7f, v[3 * i + 2] = -z;
      }
    }
    return s;
  }();
  return sets;
}

const double kFov = 2 * std::atan(0.6);
const Transform kCamera{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};

void BM_MeshVertex(benchmark::State& state) {
  DetectProcessorFeatures();
  UseThreads(static_cast<int>(state.range(0)));
  const int cap = MeshVertexCapacity(kVerts);
  float* projected = static_cast<float*>(MeshAlloc(12 * static_cast<size_t>(cap)));
  uint8_t* vis = static_cast<uint8_t*>(MeshAlloc(cap / 8));
  float* cam = static_cast<float*>(MeshAlloc(16 * static_cast<size_t>(cap)));
  const float scale[2] = {static_cast<float>(kWidth / 2), static_cast<float>(kHeight / 2)};
  const float offset[2] = {static_cast<float>(kWidth / 2), static_cast<float>(kHeight / 2)};
  int set = 0;
  for (auto _ : state) {
    ParallelCMeshVertex task(nullptr, Sets()[set].data(), scale, offset, kCamera, kK, kAspect, 0.1,
                             0, MakeMeshProjRecord(kFov, kAspect), vis, cam, projected,
                             kMeshVtxDepth);
    RunCMeshVertexTask(&task, kVerts);
    benchmark::DoNotOptimize(projected);
    set = (set + 1) % kSets;
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kVerts});
  MeshFree(projected);
  MeshFree(vis);
  MeshFree(cam);
  UseThreads(1);
}
BENCHMARK(BM_MeshVertex)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same camera for OpenCV: +z forward, so the points' z and y flip
// (rotation diag(1, -1, -1)); focal lengths and centre in pixels.
void BM_OpenCVProjectPoints(benchmark::State& state) {
  std::vector<cv::Mat> points;
  for (const auto& s : Sets()) points.emplace_back(kVerts, 1, CV_32FC3, const_cast<float*>(s.data()));
  const double f = 1 / std::tan(kFov / 2);
  const double fx = f * kWidth / 2, fy = f * kAspect * kHeight / 2;
  cv::Matx33d k(fx, 0, kWidth / 2, 0, fy, kHeight / 2, 0, 0, 1);
  // Our radius runs over the half-height of the image (x / z scaled by
  // aspect * f); OpenCV's over x / z itself, so its k1 is k (aspect f)^2.
  cv::Mat dist = (cv::Mat_<double>(1, 5) << kK * (kAspect * f) * (kAspect * f), 0, 0, 0, 0);
  cv::Vec3d rvec(3.141592653589793, 0, 0), tvec(0, 0, 0);
  std::vector<cv::Point2f> out(kVerts);
  int set = 0;
  for (auto _ : state) {
    cv::projectPoints(points[set], rvec, tvec, k, dist, out);
    benchmark::DoNotOptimize(out.data());
    set = (set + 1) % kSets;
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kVerts});
}
BENCHMARK(BM_OpenCVProjectPoints)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
