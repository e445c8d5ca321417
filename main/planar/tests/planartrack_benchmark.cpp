// Tracking the turning-plane sequence (30 frames, 960 x 540, rendered at
// start by planarseq.py) with the 3-D planar tracker at 1 and 15 threads,
// beside OpenCV's ECC homography alignment of each frame to the key frame's
// template, started from the previous frame's result. Counters: ms per
// frame and the median and largest corner error in pixels.
#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "planar/planarrun.h"
#include "planar/planartrack.h"
#include "planar/tests/zpools.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"
#include "testing/scratch.h"

namespace {

// Frame 0 carries the key, so each pass over the sequence tracks 29 frames.
constexpr int kFrames = 30;

struct Sequence {
  std::vector<cv::Mat> frames;
  std::vector<std::vector<double>> truth;  // pixel corners TL, TR, BL, BR
  // If the script fails, both vectors stay empty. The benchmarks detect that by comparing
  // frames.size() with kFrames before they touch frames[0].
  Sequence() {
    const std::string dir = MakeScratchDir("planarbench");
    const std::string cmd = std::string("timeout 120 /usr/bin/python3 " QM_PLANAR_TESTS_DIR "/planarseq.py ") + dir +
                            " /usr/share/doc/opencv-doc/examples/data";
    if (std::system(cmd.c_str()) != 0) return;
    for (int f = 0; f < kFrames; ++f) {
      char name[64];
      std::snprintf(name, sizeof name, "/seqA_%02d.png", f);
      frames.push_back(cv::imread(std::string(dir) + name, cv::IMREAD_GRAYSCALE));
    }
    std::ifstream in(std::string(dir) + "/seqA.txt");
    for (int f = 0; f < kFrames; ++f) {
      std::vector<double> row(8);
      for (double& v : row) in >> v;
      truth.push_back(row);
    }
  }
  // The static local renders and loads the sequence at the first call, and both benchmarks then
  // share it.
  static const Sequence& Get() {
    static Sequence s;
    return s;
  }
};

// The frames as the shot's frame cache holds them: made once, a reference
// handed out per read.
ImgBuffer* Frame(QilI*, int, int f) {
  static std::vector<ImgBuffer*> cache;
  const Sequence& seq = Sequence::Get();
  // The fill takes no lock, so one thread has to make the first call before pool threads can ask
  // for frames.
  if (cache.empty()) {
    for (const cv::Mat& m : seq.frames) {
      ImgBuffer* b = NewGenericFloat(m.cols, m.rows, nullptr, 1, 1.0f);
      std::vector<float> row(3 * m.cols);
      for (int y = 0; y < m.rows; ++y) {
        // The grey level goes unscaled into all three channels, so the channel chosen for the
        // tracker does not change the picture.
        for (int x = 0; x < m.cols; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = m.at<uint8_t>(y, x);
        b->PutRowFloat(0, y, m.cols, row.data());
      }
      b->AddRef();  // the cache's own
      cache.push_back(b);
    }
  }
  // This reference belongs to the caller, who releases it; the cache's own keeps the buffer alive
  // for later reads.
  cache[f]->AddRef();
  return cache[f];
}

bool Size(QilI*, int, int* w, int* h) {
  *w = Sequence::Get().frames[0].cols, *h = Sequence::Get().frames[0].rows;
  return true;
}

// The errors come by value because they are sorted here. With 29 errors the median is element 14,
// the exact middle; an empty list reports -1.
void Report(benchmark::State& state, std::vector<double> errors, double seconds, int frames) {
  std::sort(errors.begin(), errors.end());
  state.counters["ms_per_frame"] = 1000 * seconds / frames;
  state.counters["median_px"] = errors.empty() ? -1 : errors[errors.size() / 2];
  state.counters["max_px"] = errors.empty() ? -1 : errors.back();
}

// The largest distance between matching corners, both lists holding x, y pairs in the same corner
// order.
double Worst(const double* got, const std::vector<double>& want) {
  double worst = 0;
  for (int c = 0; c < 4; ++c) worst = std::max(worst, std::hypot(got[2 * c] - want[2 * c], got[2 * c + 1] - want[2 * c + 1]));
  return worst;
}

void BM_PlanarTrack3D(benchmark::State& state) {
  const Sequence& seq = Sequence::Get();
  if (seq.frames.size() != kFrames) return state.SkipWithError("frames not rendered");
  if (!TheWFPrefs) WFPStore::Create();
  ThePool = TestPool((int)state.range(0));
  SetPlanarFrameSource({Frame, Size});
  Frame(nullptr, 0, 0)->Release();  // the cache is filled before the timing
  const int W = seq.frames[0].cols, H = seq.frames[0].rows;
  std::vector<double> errors;
  double seconds = 0;
  int frames = 0;
  for (auto _ : state) {
    // A new scene for each iteration keeps keys and tracked records of the previous one out of the
    // measurement.
    QilI scene(1);
    ObjRef cam = NewScene(&scene);
    scene.mondoDepth++;
    scene.SetInt(kFrames, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(kFrames - 1, A_SHOT, 0, ShotF::Stop);
    scene.SetDouble((double)W / H, A_SHOT, 0, ShotF::ImageAspect);
    const int t = scene.CreateTracker(cam.row);
    scene.SetInt(4, A_TRACKER, t, TrkF::Kind);
    scene.SetInt(1, A_TRACKER, t, TrkF::PlanarMotion);
    scene.SetInt(2, A_TRACKER, t, TrkF::Channel);
    scene.SetInt(1, A_TRACKER, t, TrkF::PlanarDetail);
    scene.SetDouble(0.01, A_TRACKER, t, TrkF::PlanarRotTolerance);
    scene.SetDouble(0.005, A_TRACKER, t, TrkF::PlanarScaleTolerance);
    scene.SetEnable(t, 0, true);
    const std::vector<double>& key = seq.truth[0];
    // Pixel centres map to -1..1 across the image: with W = 960, x = 479.5 gives 960 / 960 - 1 =
    // 0, the middle.
    for (int c = 0; c < 4; ++c)
      scene.SetPlanarCornerKey(c, t, 0, Point{(2 * key[2 * c] + 1) / W - 1, (2 * key[2 * c + 1] + 1) / H - 1});
    // The image is 2 units wide, so 32 / W is a 16-pixel search size, or 8 pixels each way.
    scene.SetSearchSize(t, 0, 32.0 / W, 32.0 / H);
    // Frame 0 has all four corners keyed, so this call writes its records from the keys without a
    // fit, and stays outside the timing.
    TrackPlanarFrame(&scene, t, 0, nullptr);
    // Errors are those of the last iteration only, while seconds and frames add up over all of
    // them.
    errors.clear();
    const auto start = std::chrono::steady_clock::now();
    for (int f = 1; f < kFrames; ++f) TrackPlanarFrame(&scene, t, f, nullptr);
    // This clock covers tracking alone; the benchmark's own time also includes building the scene
    // and measuring errors.
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames += kFrames - 1;
    for (int f = 1; f < kFrames; ++f) {
      double uv[8], px[8];
      scene.GetPlanarCorners(t, f, nullptr, nullptr, uv);
      // The inverse of the mapping used for the keys, back to pixels for comparison with the
      // truth.
      for (int c = 0; c < 4; ++c) px[2 * c] = (uv[2 * c] + 1) * W / 2 - 0.5, px[2 * c + 1] = (uv[2 * c + 1] + 1) * H / 2 - 0.5;
      errors.push_back(Worst(px, seq.truth[f]));
    }
    scene.mondoDepth--;
  }
  // The frame source and pool are globals, so they are reset for whatever runs next.
  SetPlanarFrameSource({});
  ThePool = nullptr;
  Report(state, errors, seconds, frames);
}
// Real time is used because CPU time of the main thread would miss work done on the pool's
// threads.
BENCHMARK(BM_PlanarTrack3D)->Arg(1)->Arg(15)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// ECC: the template is the key frame over the quad's box (all of it on the
// plane, so no mask: this OpenCV's mask is the input frame's); the warp maps
// template pixels into the frame.
void BM_OpenCVFindTransformECC(benchmark::State& state) {
  const Sequence& seq = Sequence::Get();
  if (seq.frames.size() != kFrames) return state.SkipWithError("frames not rendered");
  const std::vector<double>& key = seq.truth[0];
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (int c = 0; c < 4; ++c) {
    x0 = std::min(x0, key[2 * c]), x1 = std::max(x1, key[2 * c]);
    y0 = std::min(y0, key[2 * c + 1]), y1 = std::max(y1, key[2 * c + 1]);
  }
  // The extra 1 covers the fraction lost by floor: x from 10.25 to 20.5 gives start 10 and width
  // 12, columns 10 to 21. The box must lie inside the frame, or OpenCV throws when it is cut out.
  const cv::Rect box((int)std::floor(x0), (int)std::floor(y0), (int)std::ceil(x1 - x0) + 1, (int)std::ceil(y1 - y0) + 1);
  cv::Mat templ;
  seq.frames[0](box).convertTo(templ, CV_32F);
  std::vector<cv::Mat> input(kFrames);
  // Converted ahead of the loop so that the timing holds the alignment alone.
  for (int f = 0; f < kFrames; ++f) seq.frames[f].convertTo(input[f], CV_32F);
  std::vector<double> errors;
  double seconds = 0;
  int frames = 0;
  const cv::TermCriteria stop(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 1e-6);
  for (auto _ : state) {
    // The starting warp only shifts by the box's origin, which is exact for frame 0: template
    // pixel (0, 0) lands on (box.x, box.y).
    cv::Mat warp = (cv::Mat_<float>(3, 3) << 1, 0, (float)box.x, 0, 1, (float)box.y, 0, 0, 1);
    std::vector<cv::Mat> found(kFrames);
    const auto start = std::chrono::steady_clock::now();
    for (int f = 1; f < kFrames; ++f) {
      // OpenCV throws when the alignment breaks down. The run then continues from whatever the
      // warp holds, and the frame still counts in the time and the errors.
      try {
        cv::findTransformECC(templ, input[f], warp, cv::MOTION_HOMOGRAPHY, stop, cv::noArray(), 5);
      } catch (const cv::Exception&) {
      }
      // Copying a cv::Mat shares its pixels and the next call rewrites warp in place, so without
      // the clone all entries would show the last result.
      found[f] = warp.clone();
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames += kFrames - 1;
    errors.clear();
    for (int f = 1; f < kFrames; ++f) {
      double px[8];
      for (int c = 0; c < 4; ++c) {
        const cv::Matx33f h(found[f]);
        // The warp expects template pixels, so the box's origin is taken off the key corner first.
        const cv::Vec3f p = h * cv::Vec3f((float)(key[2 * c] - box.x), (float)(key[2 * c + 1] - box.y), 1.0f);
        // A homography's result is homogeneous; dividing by the third component gives frame
        // pixels.
        px[2 * c] = p[0] / p[2], px[2 * c + 1] = p[1] / p[2];
      }
      errors.push_back(Worst(px, seq.truth[f]));
    }
  }
  Report(state, errors, seconds, frames);
}
BENCHMARK(BM_OpenCVFindTransformECC)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
