// The tracker view's planar paint case shared by its benchmark and its
// bit-identity test: a 390 x 335 quad of a 960 x 540 frame rectified into a
// 512 x 512 view with a sharp minus square over a quarter of the plane, and
// painted over the checkerboard as the view does.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/globals.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "planar/planarmasks.h"
#include "planar/planarrun.h"
#include "planar/zimage.h"
#include "planar/zmask.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"
#include "tracker/panels/trackvuplanar.h"

namespace planarpaintcase {

constexpr int kW = 960, kH = 540, kView = 512;
// The quad: 390 x 335 pixels from (200, 100).
constexpr double kX0 = 200, kY0 = 100, kX1 = 590, kY1 = 435;

// The frame's B, G, R bytes, top row first.
inline const std::vector<uint8_t>& PictureBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> m(static_cast<size_t>(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* p = &m[(static_cast<size_t>(y) * kW + x) * 3];
        p[0] = static_cast<uint8_t>((x * 7 + y * 3) & 255);
        p[1] = static_cast<uint8_t>((x ^ y) & 255);
        p[2] = static_cast<uint8_t>((x * y) >> 6 & 255);
      }
    return m;
  }();
  return bytes;
}

inline ImgBuffer* Frame(QilI*, int, int) {
  static ImgBuffer* frame = nullptr;
  if (!frame) {
    frame = NewGeneric24(kW, kH, nullptr, 1);
    for (int y = 0; y < kH; ++y) frame->PutRow8(0, y, kW, &PictureBytes()[static_cast<size_t>(y) * kW * 3]);
    frame->AddRef();  // the cache's own
  }
  frame->AddRef();
  return frame;
}
inline bool Size(QilI*, int, int* w, int* h) {
  *w = kW, *h = kH;
  return true;
}

inline double U(double px, int n) { return (2 * px + 1) / n - 1; }

// The scene of one planar tracker over the quad; installs the frame source,
// which Teardown removes.
class Case {
public:
  Case() : scene(1) {
    if (!TheWFPrefs) WFPStore::Create();
    SetPlanarFrameSource({Frame, Size});
    cam = NewScene(&scene);
    scene.mondoDepth++;
    scene.SetInt(1, A_SHOT, 0, ShotF::FrameCount);
    scene.SetDouble(static_cast<double>(kW) / kH, A_SHOT, 0, ShotF::ImageAspect);
    t = scene.CreateTracker(cam.row);
    scene.SetInt(4, A_TRACKER, t, TrkF::Kind);
    scene.SetEnable(t, 0, true);
    const double q[8] = {kX0, kY0, kX1, kY0, kX0, kY1, kX1, kY1};
    for (int c = 0; c < 4; ++c) scene.SetPlanarCornerKey(c, t, 0, Point{U(q[2 * c], kW), U(q[2 * c + 1], kH)});
    scene.TrackFrame(t, 0);
    const Point mask[4] = {{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}};
    for (int k = 0; k < 4; ++k) {
      scene.SetMaskVertex(t, k, mask[k]);
      scene.SetMaskVertexFlags(t, k, k == 0 ? 7 : 1);  // a sharp minus square
    }
  }
  ~Case() {
    scene.mondoDepth--;
    SetPlanarFrameSource({});
  }
  Case(const Case&) = delete;
  Case& operator=(const Case&) = delete;

  // The view's picture; false without a pattern.
  bool Paint(std::vector<uint8_t>* dib) {
    int w = 0, h = 0;
    return PlanarViewPicture(&scene, t, 0, kView, kView, 1, 0x505050, 0x686868, dib, &w, &h);
  }

  QilI scene;
  ObjRef cam;
  int t = -1;
};

}  // namespace planarpaintcase
