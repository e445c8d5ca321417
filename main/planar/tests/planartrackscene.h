// A planar scene whose shot serves frames made by a function (grey levels
// 0..255 in float frames), counting the frames read, for the tracking run's
// tests; trackers are placed and keyed on it.
#pragma once

#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "planar/planarrun.h"
#include "planar/tests/planarscene.h"
#include "tracker/access/trackeraxs.h"

struct PlanarTestShot {
  int width = 320, height = 180;
  // Grey level of frame f at pixel (x, y); unset frames are not served.
  std::function<double(int f, double x, double y)> grey;
  std::atomic<int> reads{0};
  // Alpha of frame f at (x, y), 0..255; unset: no alpha plane.
  std::function<int(int f, int x, int y)> alpha;
  static inline PlanarTestShot* current = nullptr;

  static ImgBuffer* Frame(QilI*, int, int f) {
    PlanarTestShot* s = current;
    ++s->reads;
    if (!s->grey || f < 0) return nullptr;
    ImgBuffer* b = NewGenericFloat(s->width, s->height, nullptr, 1, 1.0f);
    std::vector<float> row(3 * s->width);
    for (int y = 0; y < s->height; ++y) {
      for (int x = 0; x < s->width; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = (float)s->grey(f, x, y);
      b->PutRowFloat(0, y, s->width, row.data());
    }
    if (s->alpha) {
      b->AllocAlpha(kAlphaPlane);
      std::vector<uint8_t> a(s->width);
      for (int y = 0; y < s->height; ++y) {
        for (int x = 0; x < s->width; ++x) a[x] = (uint8_t)s->alpha(f, x, y);
        b->PutAlphaRow(0, y, s->width, a.data());
      }
    }
    b->AddRef();
    return b;
  }
  static bool Size(QilI*, int, int* w, int* h) {
    *w = current->width, *h = current->height;
    return true;
  }
};

// A smooth picture: blobs of several sizes, exact at any sub-pixel place.
inline double PlanarBlobs(double x, double y) {
  double v = 40;
  for (int i = 0; i < 24; ++i) {
    const double cx = std::fmod(37.0 * i * i + 11.0 * i, 300.0) + 10, cy = std::fmod(23.0 * i * i + 7.0 * i, 160.0) + 10;
    const double r = 4 + (i % 5) * 2;
    v += ((i % 3) ? 90.0 : -60.0) * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (r * r));
  }
  return v;
}

class PlanarTrackScene : public PlanarScene {
 protected:
  void SetUp() override {
    PlanarScene::SetUp();
    PlanarTestShot::current = &shot;
    SetPlanarFrameSource({PlanarTestShot::Frame, PlanarTestShot::Size});
    scene.SetDouble((double)shot.width / shot.height, A_SHOT, 0, ShotF::ImageAspect);
  }
  void TearDown() override {
    SetPlanarFrameSource({});
    PlanarTestShot::current = nullptr;
    PlanarScene::TearDown();
  }
  // Image (u, v) of pixel (x, y).
  double U(double x) const { return (2 * x + 1) / shot.width - 1; }
  double V(double y) const { return (2 * y + 1) / shot.height - 1; }
  // A 2-D tracker keyed at frame `key` on the pixel rectangle, searching
  // `search` pixels each way.
  int Rect2D(int motion, int key, double x0, double y0, double x1, double y1, double search = 6) {
    const int t = Planar(motion);
    scene.SetInt(2, A_TRACKER, t, TrkF::Channel);
    const double uv[8] = {U(x0), V(y0), U(x1), V(y0), U(x0), V(y1), U(x1), V(y1)};
    KeyQuad(t, key, uv);
    const double centre[2] = {(uv[0] + uv[6]) / 2, (uv[1] + uv[7]) / 2};
    scene.SetPos2D(t, key, kTrkValid | kTrkKey | kTrkEnabled | kTrkVisited, centre[0], centre[1], true, 0);
    scene.SetSearchSize(t, key, 2 * search * 2.0 / shot.width, 2 * search * 2.0 / shot.height);
    return t;
  }
  PlanarTestShot shot;
};
