// Distortion and undistortion speed of the lens engine (the classic lens,
// the radial and standard radial models and the equidistant fisheye) beside
// OpenCV's projectPoints and its iterated undistortPoints on the same
// million points of a 1920 x 1080 image, one thread. Each run reports its
// largest error in pixels against points the closed direction made, so
// rates compare at known accuracy; OpenCV's undistortion iterates until it
// reprojects within 1e-10 px or 100 steps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <vector>

#include "scene/lens/lenseng.h"

namespace {

constexpr double kW = 1920, kH = 1080, kA = kW / kH, kFocal = 1.2;
constexpr int kSide = 1000;  // kSide² points

LensParams Lens(int model) {
  LensParams p;
  p.type = model;
  for (int i = 0; i < 23; i++) p.params[i] = AdvLensParamDefault(model, i);
  if (model == 1) {
    p.quadratic = -0.08;
    p.quartic = 0.01;
  } else if (model == 2 || model == 6) {
    p.params[0] = 0.05, p.params[1] = 0.01, p.params[2] = -0.02, p.params[3] = 0.003;
  } else {
    p.params[4] = 1.1;
  }
  return p;
}

struct Model {
  SolverLensEng eng;
  std::vector<double> ideal, image;  // pairs, engine units
  std::vector<cv::Point2d> idealPx, imagePx;
  std::vector<cv::Point3d> idealRays, imageRays;  // OpenCV's normalised inputs
  cv::Matx33d K;
  std::vector<double> dist;

  explicit Model(int model) {
    SolverLensEng::Init(&eng, Lens(model), kA);
    const double d = std::sqrt(kA * kA + 1), hd = kH / 2 * d;
    K = model == 1 ? cv::Matx33d(kH / 2, 0, kW / 2, 0, kH / 2, kH / 2, 0, 0, 1)
        : model == 10 ? cv::Matx33d(hd / 1.1, 0, kW / 2, 0, hd / 1.1, kH / 2, 0, 0, 1)
                      : cv::Matx33d(hd, 0, kW / 2, 0, hd, kH / 2, 0, 0, 1);
    const double* p = eng.lens.params;
    if (model == 1) dist = {-0.08, 0.01, 0, 0, 0};
    if (model == 2 || model == 6) dist = {p[0], p[3], -p[2], p[1], 0};
    if (model == 10) dist = {0, 0, 0, 0};
    // The closed direction makes the pairs: distort for 1, 2 and 10,
    // undistort for 6.
    const bool closedDistorts = model != 6;
    for (int j = 0; j < kSide; j++)
      for (int i = 0; i < kSide; i++) {
        const double g[2] = {(i + 0.5) * 1.9 / kSide - 0.95, (j + 0.5) * 1.9 / kSide - 0.95};
        double o[2];
        (eng.*(closedDistorts ? eng.distort : eng.undistort))(nullptr, g[0], g[1], kFocal, o);
        const double* id = closedDistorts ? g : o;
        const double* im = closedDistorts ? o : g;
        ideal.insert(ideal.end(), {id[0], id[1]});
        image.insert(image.end(), {im[0], im[1]});
        idealPx.push_back(Pixel(id));
        imagePx.push_back(Pixel(im));
        idealRays.push_back(Ray(model, id));
        imageRays.push_back(Ray(model, im));
      }
  }
  static cv::Point2d Pixel(const double* p) { return {(p[0] + 1) / 2 * kW, (p[1] + 1) / 2 * kH}; }
  static cv::Point3d Ray(int model, const double* p) {
    const double d = std::sqrt(kA * kA + 1);
    if (model == 1) return {kA * p[0], p[1], 1};
    if (model == 10) return {p[0] / kFocal, p[1] / (kFocal * kA), 1};
    return {p[0] * kA / d, p[1] / d, 1};
  }
  // The ideal pixels of OpenCV's fisheye undistortion.
  cv::Matx33d FisheyeIdealCamera() const {
    return cv::Matx33d(kFocal * kW / 2, 0, kW / 2, 0, kFocal * kA * kH / 2, kH / 2, 0, 0, 1);
  }
};

Model& Get(int model) {
  static std::map<int, Model*> models;
  Model*& m = models[model];
  if (!m) m = new Model(model);
  return *m;
}

double MaxError(const std::vector<cv::Point2d>& got, const std::vector<cv::Point2d>& truth) {
  double e = 0;
  for (size_t i = 0; i < got.size(); i++)
    e = std::fmax(e, std::fmax(std::fabs(got[i].x - truth[i].x), std::fabs(got[i].y - truth[i].y)));
  return e;
}

void Engine(benchmark::State& state, int model, bool distort) {
  Model& m = Get(model);
  const std::vector<double>& in = distort ? m.ideal : m.image;
  std::vector<double> out(in.size());
  const LensConvertSlot slot = distort ? m.eng.distort : m.eng.undistort;
  const size_t n = in.size() / 2;
  for (auto _ : state) {
    for (size_t i = 0; i < n; i++) (m.eng.*slot)(nullptr, in[2 * i], in[2 * i + 1], kFocal, &out[2 * i]);
    benchmark::DoNotOptimize(out.data());
  }
  std::vector<cv::Point2d> px(n);
  for (size_t i = 0; i < n; i++) px[i] = Model::Pixel(&out[2 * i]);
  state.counters["max_err_px"] = MaxError(px, distort ? m.imagePx : m.idealPx);
  state.SetItemsProcessed(state.iterations() * n);
}

const cv::TermCriteria kIterate(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 100, 1e-10);

void OpenCV(benchmark::State& state, int model, bool distort) {
  Model& m = Get(model);
  std::vector<cv::Point2d> out;
  // Which direction is OpenCV's forward model: the standard radial model's
  // undistortion is the polynomial, its distortion the iteration.
  const bool project = (model == 6) != distort;
  for (auto _ : state) {
    if (model == 10) {
      if (distort)
        cv::fisheye::projectPoints(m.idealRays, out, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), m.K, m.dist);
      else
        cv::fisheye::undistortPoints(m.imagePx, out, m.K, m.dist, cv::noArray(), m.FisheyeIdealCamera());
    } else if (project) {
      cv::projectPoints(distort ? m.idealRays : m.imageRays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), m.K, m.dist,
                        out);
    } else {
      cv::undistortPoints(distort ? m.idealPx : m.imagePx, out, m.K, m.dist, cv::noArray(), m.K, kIterate);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["max_err_px"] = MaxError(out, distort ? m.imagePx : m.idealPx);
  state.SetItemsProcessed(state.iterations() * m.imagePx.size());
}

}  // namespace

#define LENS_BENCH(model)                                                                               \
  BENCHMARK_CAPTURE(Engine, distort_##model, model, true)->UseRealTime()->Unit(benchmark::kMillisecond);   \
  BENCHMARK_CAPTURE(OpenCV, distort_##model, model, true)->UseRealTime()->Unit(benchmark::kMillisecond);   \
  BENCHMARK_CAPTURE(Engine, undistort_##model, model, false)->UseRealTime()->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(OpenCV, undistort_##model, model, false)->UseRealTime()->Unit(benchmark::kMillisecond);

LENS_BENCH(1)
LENS_BENCH(2)
LENS_BENCH(6)
LENS_BENCH(10)
