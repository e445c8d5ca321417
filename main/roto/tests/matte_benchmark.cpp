// Mattes of a 3840 x 2160 frame on 1 and 15 threads: the screen key beside
// OpenCV's HSV conversion and range test of the same 8-bit frame, and the
// roto matte of four splines beside Cairo's winding fill of their sampled
// outlines into an A8 surface, and the roto matte's set-up alone. Frames
// per second in the items column.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "roto/greenmatte.h"
#include "roto/rotomatte.h"
#include "roto/rotooverlay.h"
#include "roto/spline.h"
#include "roto/tests/rotohelp.h"
#include "scene/master.h"
#include "scene/objaxs.h"
#include "testing/benchpool.h"

namespace {

constexpr int kW = 3840, kH = 2160;

// A green screen with grey, skin and dark blocks in front of it.
ImgBuffer* Frame() {
  static ImgBuffer* frame = [] {
    ImgBuffer* image = NewGeneric24(kW, kH, nullptr, 1);
    std::vector<uint8_t> row(3 * kW);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const int block = ((x / 480) + (y / 540)) % 4;
        const uint8_t bgr[4][3] = {{40, 200, 30}, {128, 128, 128}, {140, 170, 220}, {20, 30, 20}};
        for (int k = 0; k < 3; ++k) row[3 * x + k] = static_cast<uint8_t>(bgr[block][k] + (x + y) % 7);
      }
      image->PutRow8(0, y, kW, row.data());
    }
    image->AddRef();
    return image;
  }();
  return frame;
}

struct Scene {
  QilI scene{1};
  ObjRef cam;
  Scene() {
    if (!TheWFPrefs) WFPStore::Create();
    cam = NewScene(&scene);
    scene.mondoDepth++;
    scene.ResetShotGreenScreen(0);
    scene.SetDouble(16.0 / 9.0, A_SHOT, 0, ShotF::ImageAspect);
    for (int k = 0, n = scene.GetSafeCount(A_SHOT, 0, ShotF::Splines); k < n; ++k)
      scene.SetInt(-1, A_SHOT, 0, ShotF::Splines, k);
    AddFourRotoBlobs(scene, cam.row);
  }
};

Scene& TheScene() {
  static Scene* s = new Scene();
  return *s;
}

void BM_KeyMatte(benchmark::State& state) {
  UseBenchThreads(static_cast<int>(state.range(0)));
  ImgBuffer* image = Frame();
  for (auto _ : state) {
    ComputeShotGreenScreenAlpha(&TheScene().scene, 0, 0, image, nullptr, 0);
    benchmark::DoNotOptimize(image->GetAlpha());
  }
  state.SetItemsProcessed(state.iterations());
  UseBenchThreads(1);
}
BENCHMARK(BM_KeyMatte)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvHsvInRange(benchmark::State& state) {
  cv::Mat bgr(kH, kW, CV_8UC3), hsv, mask;
  for (int y = 0; y < kH; ++y) Frame()->GetRow8(0, y, kW, bgr.ptr<uint8_t>(y));
  cv::setNumThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
    cv::inRange(hsv, cv::Scalar(35, 100, 100), cv::Scalar(85, 255, 255), mask);
    benchmark::DoNotOptimize(mask.data);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenCvHsvInRange)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RotoMatteFourSplines(benchmark::State& state) {
  UseBenchThreads(static_cast<int>(state.range(0)));
  ImgBuffer* target = NewGeneric24(kW, kH, nullptr, 1);
  const ObjRef cam = TheScene().cam;
  for (auto _ : state) {
    ComputeRotoAlpha(&TheScene().scene, 0, &cam, 0, target, 0);
    benchmark::DoNotOptimize(target->GetAlpha());
  }
  state.SetItemsProcessed(state.iterations());
  delete target;
  UseBenchThreads(1);
}
BENCHMARK(BM_RotoMatteFourSplines)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part of the matte that runs before the rows: the layers of the shot
// at the frame, made on the calling thread.
void BM_RotoOwnersSetUp(benchmark::State& state) {
  for (auto _ : state) {
    RotoOwners owners(&TheScene().scene, 0, 0, kW, kH);
    benchmark::DoNotOptimize(&owners);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RotoOwnersSetUp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CairoFillFourSplines(benchmark::State& state) {
  QilI& scene = TheScene().scene;
  std::vector<std::vector<scene::UV>> outlines;
  for (int sp = 0; sp < scene.GetSafeCount(A_SPLINE); ++sp)
    if (scene.GetSafeCount(A_SPLINEVTX, sp) > 6) outlines.push_back(scene::Spline(&scene, sp, 0, 0.001).Samples());
  const double A = 16.0 / 9.0;
  // A fresh surface each time, as the matte is a fresh alpha plane.
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kW, kH);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    for (const auto& outline : outlines) {
      for (const scene::UV& p : outline) cairo_line_to(cr, (p.u / A + 1) * kW / 2, (p.v + 1) * kH / 2);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_surface_destroy(surface);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CairoFillFourSplines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
