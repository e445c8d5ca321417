// The tracking benchmark's shot, shared with the test that holds its results:
// frames of soft blobs on a 1280 x 720 picture moving by a known sub-pixel
// step, and a 20 x 20 grid of Pattern Match trackers (21-pixel pattern,
// +-16-pixel search) keyed at frame 0.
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

// Frames of soft blobs, precomputed; frame f shows the picture moved by f
// steps. Fetches copy rows of frames kept in the region layout, so the
// source costs what a shot's prepared frame costs (a copy), not a
// conversion a fetch.
struct Shot {
  std::vector<std::vector<uint16_t>> grey;  // per frame, kW x kH
  std::vector<std::vector<uint16_t>> rgba;  // per frame, grey three times and an opaque alpha
  Shot() {
    grey.resize(kFrames);
    rgba.resize(kFrames);
    for (int f = 0; f < kFrames; ++f) {
      std::vector<double> acc(static_cast<size_t>(kW) * kH, 60);
      uint32_t seed = 12345;
      auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
      };
      for (int b = 0; b < 6000; ++b) {
        double cx = rnd() * (kW + 40) - 20 + f * kStep[0], cy = rnd() * (kH + 40) - 20 + f * kStep[1];
        double s = 2 + 4 * rnd(), a = (rnd() - 0.4) * 160;
        int r = static_cast<int>(3 * s) + 1;
        for (int y = std::max(0, int(cy) - r); y < std::min(kH, int(cy) + r + 1); ++y)
          for (int x = std::max(0, int(cx) - r); x < std::min(kW, int(cx) + r + 1); ++x)
            acc[static_cast<size_t>(y) * kW + x] +=
                a * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * s * s));
      }
      grey[f].resize(acc.size());
      rgba[f].resize(4 * acc.size());
      for (size_t i = 0; i < acc.size(); ++i) {
        grey[f][i] = static_cast<uint16_t>(std::lround(std::clamp(acc[i], 0.0, 255.0) * 257));
        uint16_t* p = &rgba[f][4 * i];
        p[0] = p[1] = p[2] = grey[f][i];
        p[3] = 65535;
      }
    }
  }
  TrackImages Images() {
    TrackImages t;
    t.source = {this, Fetch, Size};
    return t;
  }
  static ImageRegion16* Fetch(void* context, int frame, const RECT* rect) {
    auto* s = static_cast<Shot*>(context);
    const std::vector<uint16_t>& g = s->rgba[frame % kFrames];
    int w = rect->right - rect->left, h = rect->bottom - rect->top;
    ImageRegion16* r = ReserveRegionBlock(nullptr, rect->left, rect->top, w, h, (w + 3) & ~3);
    r->fullWidth = kW;
    r->fullHeight = kH;
    for (int y = rect->top; y < rect->bottom; ++y)
      std::memcpy(r->At(rect->left, y), &g[4 * (static_cast<size_t>(y) * kW + rect->left)], 8 * static_cast<size_t>(w));
    return r;
  }
  static void Size(void*, int* w, int* h) {
    *w = kW;
    *h = kH;
  }
};

inline double KeyX(int i) { return 80 + (kW - 160) * (i % kGrid) / (kGrid - 1.0); }
inline double KeyY(int i) { return 80 + (kH - 160) * (i / kGrid) / (kGrid - 1.0); }

inline double Norm(double p, int size) { return 2 * (p + 0.5) / size - 1; }
inline double Pixel(double n, int size) { return size * (1 + n) / 2 - 0.5; }

// The grid of pattern trackers, each keyed at frame 0 on its grid point.
inline std::vector<int> AddTrackerGrid(QilI* scene, ObjRef cam) {
  std::vector<int> list;
  for (int i = 0; i < kGrid * kGrid; ++i) {
    int t = scene->CreateTracker(cam.row);
    scene->SyncCache();
    scene->SetType(t, kKindPattern);
    scene->SetEnable(t, 0, true);
    scene->SetSizeWHKey(t, 0, 20.0 / kW, 20.0 / kH);
    scene->SetSearchSize(t, 0, 32.0 / kW, 32.0 / kH);
    scene->SetKey(t, 0, Norm(KeyX(i), kW), Norm(KeyY(i), kH), true);
    scene->SetPos2D(t, 0, 15, Norm(KeyX(i), kW), Norm(KeyY(i), kH), true, 0);
    list.push_back(t);
  }
  return list;
}

// A new scene with the shot's frame range and tracking settings; its
// mondoDepth is raised (the caller lowers it at the end).
inline ObjRef NewBenchScene(QilI* scene, int factor, int li) {
  ObjRef cam = NewScene(scene);
  scene->mondoDepth++;
  scene->SetInt(kFrames, A_SHOT, 0, ShotF::FrameCount);
  scene->SetInt(0, A_SHOT, 0, ShotF::Start);
  scene->SetInt(kFrames - 1, A_SHOT, 0, ShotF::Stop);
  scene->SetInt(0, A_SHOT, 0, ShotF::HandHeld);
  scene->SetInt(factor, A_SHOT, 0, ShotF::HiRezFactor);
  scene->SetInt(li ? 1 : 0, A_SHOT, 0, ShotF::TrackerFilterType);
  scene->SetInt(li, A_SHOT, 0, ShotF::LiTracking);
  return cam;
}

}  // namespace benchshot
