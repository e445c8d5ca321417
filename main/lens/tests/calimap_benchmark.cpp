// Undistortion speed of the maps the warp engine and the exporters use most
// (quadratic, quartic, sampled table, image map with its companion, and the
// image map's search without one) beside cv::undistortPoints, on the same
// million points of a 1920 x 1080 image, on 1 and 15 threads. The points
// lie on a 1250 x 800 grid over the image, row after row, as the warp engine
// visits them; each thread takes its share of the rows. Rates are points per
// second of wall time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "lens/calimap.h"
#include "lens/calimapcache.h"
#include "lens/imagemapcali.h"
#include "lens/lensfilewriter.h"

namespace {

constexpr int kW = 1920, kH = 1080, kPoints = 1000000;
constexpr double kAspect = double(kW) / kH;
constexpr double k1 = -0.08, k2 = 0.01, k3 = -0.0005;  // OpenCV's k1-k3, the same curve everywhere

double RadialOut(double r) {
  const double r2 = r * r;
  return r * (1 + r2 * (k1 + r2 * (k2 + r2 * k3)));
}

struct Data {
  std::vector<double> x, y;        // distorted, normalised
  std::vector<cv::Point2d> pixel;  // the same points in pixels
  std::unique_ptr<CaliMap> quad, quart, table, image, search;

  Data() {
    for (int j = 0; j < 800; ++j) {
      for (int i = 0; i < 1250; ++i) {
        x.push_back((i + 0.5) * 2 / 1250 - 1);
        y.push_back((j + 0.5) * 2 / 800 - 1);
        pixel.push_back({(x.back() + 1) / 2 * kW - 0.5, (y.back() + 1) / 2 * kH - 0.5});
      }
    }
    const double M = 1.05 * std::sqrt(kAspect * kAspect + 1);
    quad = std::make_unique<QuadLensCali>(M, k1);
    auto* q = new QuartLensCali(k1, 0.002, k2);
    q->maxRadius = M;
    q->BuildInverseTable();
    quart.reset(q);
    table.reset(TableMap());
    image.reset(ImageMap(true));
    search.reset(ImageMap(false));
  }

  static CaliMap* TableMap() {
    LensFileWriter lens(LensFileLayout::kMaster, "bench");
    for (int i = 0; i * 0.005 <= 2 * std::sqrt(kAspect * kAspect + 1); ++i)
      if (!lens.Sample(i * 0.005, RadialOut(i * 0.005))) break;
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/calimap_benchmark_" + std::to_string(getpid()) + ".lni";
    Str error;
    if (!lens.Write(path.c_str(), &error)) std::abort();
    CaliMap* map = LoadCaliMap(path.c_str());
    std::remove(path.c_str());
    if (!map) std::abort();
    return map;
  }

  // The undistort map of the curve, and with `companion` the redistort map
  // (its inverse, sampled by the table map).
  static CaliMap* ImageMap(bool companion) {
    auto* map = new ImageMapCali;
    for (int which = 0; which < (companion ? 2 : 1); ++which) {
      ImgBuffer* img = NewGenericFloat(kW, kH, nullptr, 1, 1.0f);
      std::vector<float> row(3 * kW);
      CaliMap* inverse = which ? TableMap() : nullptr;
      for (int j = 0; j < kH; ++j) {
        for (int i = 0; i < kW; ++i) {
          const double nx = (i + 0.5) * 2 / kW - 1, ny = (j + 0.5) * 2 / kH - 1;
          double mx, my;
          if (which) {
            inverse->UndistortPoint(nullptr, nx, ny, kAspect, &mx, &my);
          } else {
            const double r = std::sqrt(kAspect * kAspect * nx * nx + ny * ny);
            const double f = r > 0 ? RadialOut(r) / r : 1;
            mx = nx * f, my = ny * f;
          }
          float* p = &row[3 * i];
          p[0] = float((mx + 1) / 2), p[1] = float((1 - my) / 2), p[2] = 0;
        }
        img->PutRowFloat(0, j, kW, row.data());
      }
      delete inverse;
      map->SetImage(which, img);
      delete img;
    }
    return map;
  }
};

// Made by the first benchmark before its timed loop.
Data& TheData() {
  static Data data;
  return data;
}

// This thread's share of the million.
void Share(const benchmark::State& state, int* first, int* count) {
  const int t = state.thread_index(), n = state.threads();
  *first = static_cast<int>(static_cast<long>(kPoints) * t / n);
  *count = static_cast<int>(static_cast<long>(kPoints) * (t + 1) / n) - *first;
}

void Undistort(benchmark::State& state, std::unique_ptr<CaliMap> Data::*which) {
  Data& d = TheData();
  CaliMap* map = (d.*which).get();
  int first, count;
  Share(state, &first, &count);
  std::vector<double> out(2 * static_cast<size_t>(count));
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      int ok;
      map->UndistortPoint(&ok, d.x[first + i], d.y[first + i], kAspect, &out[2 * i], &out[2 * i + 1]);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void OpenCV(benchmark::State& state) {
  Data& d = TheData();
  int first, count;
  Share(state, &first, &count);
  const cv::Matx33d K(kH / 2.0, 0, (kW - 1) / 2.0, 0, kH / 2.0, (kH - 1) / 2.0, 0, 0, 1);
  const cv::Mat D = (cv::Mat_<double>(1, 5) << k1, k2, 0, 0, k3);
  const cv::Mat in(count, 1, CV_64FC2, &d.pixel[first]);
  cv::Mat out(count, 1, CV_64FC2);
  for (auto _ : state) {
    cv::undistortPoints(in, out, K, D, cv::noArray(), K);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void Quadratic(benchmark::State& s) { Undistort(s, &Data::quad); }
void Quartic(benchmark::State& s) { Undistort(s, &Data::quart); }
void Table(benchmark::State& s) { Undistort(s, &Data::table); }
void ImageWithCompanion(benchmark::State& s) { Undistort(s, &Data::image); }
void ImageSearch(benchmark::State& s) { Undistort(s, &Data::search); }

}  // namespace

BENCHMARK(Quadratic)->Threads(1)->Threads(15)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Quartic)->Threads(1)->Threads(15)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Table)->Threads(1)->Threads(15)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ImageWithCompanion)->Threads(1)->Threads(15)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ImageSearch)->Threads(1)->Threads(15)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCV)->Threads(1)->Threads(15)->UseRealTime()->Unit(benchmark::kMillisecond);
