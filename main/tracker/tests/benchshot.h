// The tracking benchmark's shots, the first shared with the test that holds
// its results: frames of soft blobs on a 1280 x 720 picture moving by a
// known sub-pixel step; the same picture rolling by up to 3 degrees and
// zooming by up to 10 % either way about the frame's centre; and the step
// along a gain ramp from 0.6 to 1.4 with noise and every tenth frame
// blurred. A 20 x 20 grid of Pattern Match trackers (21-pixel pattern,
// +-16-pixel search) is keyed at frame 0.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/region16.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/trackframe.h"

namespace benchshot {

constexpr int kW = 1280, kH = 720, kFrames = 8, kGrid = 20;
constexpr double kStep[2] = {0.61, -0.37};

enum Sequence { kTranslate, kTurn, kGainRamp };
// The turning and the gain ramp's shots are longer, so that the roll and
// zoom change as slowly as a user's shot does.
constexpr int kLongFrames = 48;
inline int FramesOf(Sequence s) { return s == kTranslate ? kFrames : kLongFrames; }
inline const char* NameOf(Sequence s) {
  return s == kTranslate ? "translation" : s == kTurn ? "roll and zoom" : "gain ramp";
}

// Frame f's similarity about the frame's centre: roll (radians), zoom and
// shift in pixels; a picture point p of frame 0 is at
// centre + zoom R(roll) (p - centre) + shift.
struct Pose {
  double roll = 0, zoom = 1, shift[2] = {0, 0};
};
inline Pose PoseOf(Sequence s, int f) {
  Pose p;
  if (s == kTurn) {
    const double a = 2 * 3.14159265358979323846 * f / kLongFrames;
    p.roll = 3 * 3.14159265358979323846 / 180 * std::sin(a);
    p.zoom = 1 - 0.1 * std::sin(a);
  } else {
    p.shift[0] = f * kStep[0];
    p.shift[1] = f * kStep[1];
  }
  return p;
}
constexpr double kCentre[2] = {(kW - 1) / 2.0, (kH - 1) / 2.0};
inline void PlaceOf(Sequence s, int f, double x, double y, double* fx, double* fy) {
  if (s != kTurn) {  // the same sums as the translation has always had
    *fx = x + f * kStep[0];
    *fy = y + f * kStep[1];
    return;
  }
  const Pose p = PoseOf(s, f);
  const double c = std::cos(p.roll), n = std::sin(p.roll), dx = x - kCentre[0], dy = y - kCentre[1];
  *fx = kCentre[0] + p.zoom * (c * dx - n * dy) + p.shift[0];
  *fy = kCentre[1] + p.zoom * (n * dx + c * dy) + p.shift[1];
}
// The ramp's gain at frame f, and whether the frame is blurred.
inline double GainOf(Sequence s, int f) {
  return s == kGainRamp ? 0.6 + 0.8 * f / (kLongFrames - 1) : 1;
}
inline bool BlurredAt(Sequence s, int f) { return s == kGainRamp && f > 0 && f % 10 == 0; }
constexpr double kBlurPx = 1.2, kNoiseGrey = 3;

// Noise of about kNoiseGrey grey levels, fixed per frame and pixel.
inline double PixelNoise(int f, size_t i) {
  uint32_t v = static_cast<uint32_t>(i * 2654435761u) ^ static_cast<uint32_t>(f * 40503u + 1);
  double sum = 0;
  for (int k = 0; k < 4; ++k) {
    v ^= v >> 15, v *= 0x2c1b3c6du, v ^= v >> 12, v *= 0x297a2d39u, v ^= v >> 15;
    sum += (v >> 8) / 16777216.0 - 0.5;
  }
  return sum * kNoiseGrey * std::sqrt(3.0);
}

// Frames kept in the region layout (grey three times and an opaque alpha,
// 16 bits): fetches copy rows, so the source costs what a shot's prepared
// frame costs (a copy), not a conversion a fetch. The frames are width x
// height, by default the benchmark's size.
struct FrameStore {
  std::vector<std::vector<uint16_t>> rgba;  // per frame, width x height
  int width = kW, height = kH;
  // A frame whose pixel i (row by row) is grey(i), 16 bits.
  template <typename Grey>
  void AddFrame(Grey grey) {
    const size_t pixels = static_cast<size_t>(width) * height;
    rgba.emplace_back(4 * pixels);
    for (size_t i = 0; i < pixels; ++i) {
      uint16_t* p = &rgba.back()[4 * i];
      p[0] = p[1] = p[2] = grey(i);
      p[3] = 65535;
    }
  }
  TrackImages Images() {
    TrackImages t;
    t.source = {this, Fetch, Size};
    return t;
  }
  static ImageRegion16* Fetch(void* context, int frame, const RECT* rect) {
    auto* s = static_cast<FrameStore*>(context);
    int w = rect->right - rect->left, h = rect->bottom - rect->top;
    ImageRegion16* r = ReserveRegionBlock(nullptr, rect->left, rect->top, w, h, (w + 3) & ~3);
    r->fullWidth = s->width;
    r->fullHeight = s->height;
    const auto& pixels = s->rgba[frame % s->rgba.size()];
    for (int y = rect->top; y < rect->bottom; ++y)
      std::memcpy(r->At(rect->left, y),
                  &pixels[4 * (static_cast<size_t>(y) * s->width + rect->left)],
                  8 * static_cast<size_t>(w));
    return r;
  }
  static void Size(void* context, int* w, int* h) {
    auto* s = static_cast<FrameStore*>(context);
    *w = s->width;
    *h = s->height;
  }
};

// Frames of soft blobs, precomputed; frame f shows the picture at f's pose
// (blobs stay blobs under a similarity, and a blur widens them).
struct Shot : FrameStore {
  Sequence sequence;
  int frames;
  std::vector<std::vector<uint16_t>> grey;  // per frame, kW x kH
  explicit Shot(Sequence seq = kTranslate) : sequence(seq), frames(FramesOf(seq)) {
    grey.resize(frames);
    for (int f = 0; f < frames; ++f) {
      std::vector<double> acc(static_cast<size_t>(kW) * kH, 60);
      uint32_t seed = 12345;
      auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
      };
      const Pose pose = PoseOf(seq, f);
      for (int b = 0; b < 6000; ++b) {
        double cx = rnd() * (kW + 40) - 20, cy = rnd() * (kH + 40) - 20;
        PlaceOf(seq, f, cx, cy, &cx, &cy);
        double s = 2 + 4 * rnd(), a = (rnd() - 0.4) * 160;
        s *= pose.zoom;
        if (BlurredAt(seq, f)) {
          const double wide = std::sqrt(s * s + kBlurPx * kBlurPx);
          a *= s * s / (wide * wide);
          s = wide;
        }
        int r = static_cast<int>(3 * s) + 1;
        for (int y = std::max(0, int(cy) - r); y < std::min(kH, int(cy) + r + 1); ++y)
          for (int x = std::max(0, int(cx) - r); x < std::min(kW, int(cx) + r + 1); ++x)
            acc[static_cast<size_t>(y) * kW + x] +=
                a * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * s * s));
      }
      if (seq == kGainRamp)
        for (size_t i = 0; i < acc.size(); ++i) acc[i] = GainOf(seq, f) * acc[i] + PixelNoise(f, i);
      grey[f].resize(acc.size());
      for (size_t i = 0; i < acc.size(); ++i)
        grey[f][i] = static_cast<uint16_t>(std::lround(std::clamp(acc[i], 0.0, 255.0) * 257));
      AddFrame([&](size_t i) { return grey[f][i]; });
    }
  }
};

inline double KeyX(int i) { return 80 + (kW - 160) * (i % kGrid) / (kGrid - 1.0); }
inline double KeyY(int i) { return 80 + (kH - 160) * (i / kGrid) / (kGrid - 1.0); }

inline double Norm(double p, int size) { return 2 * (p + 0.5) / size - 1; }
inline double Pixel(double n, int size) { return size * (1 + n) / 2 - 0.5; }

// The grid of pattern trackers, tracker i keyed at frame 0 at (x(i), y(i))
// pixels of a width x height frame, by default its grid point.
template <typename X = double (*)(int), typename Y = double (*)(int)>
inline std::vector<int> AddTrackerGrid(QilI* scene, ObjRef cam, X x = KeyX, Y y = KeyY,
                                       int width = kW, int height = kH) {
  std::vector<int> list;
  for (int i = 0; i < kGrid * kGrid; ++i) {
    int t = scene->CreateTracker(cam.row);
    scene->SyncCache();
    scene->SetType(t, kKindPattern);
    scene->SetEnable(t, 0, true);
    scene->SetSizeWHKey(t, 0, 20.0 / width, 20.0 / height);
    scene->SetSearchSize(t, 0, 32.0 / width, 32.0 / height);
    scene->SetKey(t, 0, Norm(x(i), width), Norm(y(i), height), true);
    scene->SetPos2D(t, 0, 15, Norm(x(i), width), Norm(y(i), height), true, 0);
    list.push_back(t);
  }
  return list;
}

// A new scene with the shot's frame range and tracking settings; its
// mondoDepth is raised (the caller lowers it at the end).
inline ObjRef NewBenchScene(QilI* scene, int factor, int li, int frames = kFrames) {
  ObjRef cam = NewScene(scene);
  scene->mondoDepth++;
  scene->SetInt(frames, A_SHOT, 0, ShotF::FrameCount);
  scene->SetInt(0, A_SHOT, 0, ShotF::Start);
  scene->SetInt(frames - 1, A_SHOT, 0, ShotF::Stop);
  scene->SetInt(0, A_SHOT, 0, ShotF::HandHeld);
  scene->SetInt(factor, A_SHOT, 0, ShotF::HiRezFactor);
  scene->SetInt(li ? 1 : 0, A_SHOT, 0, ShotF::TrackerFilterType);
  scene->SetInt(li, A_SHOT, 0, ShotF::LiTracking);
  return cam;
}

}  // namespace benchshot
