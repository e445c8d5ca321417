// A scene with one camera on a 100-frame, 16:9 shot, for the planar
// accessor tests; planar trackers are made on it with their corners.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "planar/pose/planarpose.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneaxs.h"
#include "tracker/access/trackeraxs.h"

// Keys the corners of planar tracker t at f to those of the pose (their
// image positions in uv) and writes them as the frame's homogeneous records
// with a tracked 2-D record at the pose's centre.
inline void PutPlanarPose(QilI& scene, int t, int f, const PlanarPose& p, double aspect, double uv[8]) {
  double rec[12];
  PlanarCornersFromPose(p, rec, uv, aspect);
  Vector v[4];
  for (int c = 0; c < 4; ++c) {
    scene.SetPlanarCornerKey(c, t, f, Point{uv[2 * c], uv[2 * c + 1]});
    v[c] = Vector{rec[3 * c], rec[3 * c + 1], rec[3 * c + 2]};
  }
  scene.PutPlanarCorners(t, f, v);
  scene.SetPos2D(t, f, kTrkValid | kTrkKey, p.x, aspect * p.y, true, 0);
}

class PlanarScene : public ::testing::Test {
 protected:
  PlanarScene() : scene(1) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
    scene.SetDouble(16.0 / 9, A_SHOT, 0, ShotF::ImageAspect);
    posted.clear();
    SetLockoutHooks(LockoutHooks{[] { return 100.0; }, [] {},
                                 [](QilI*, const char* text) { posted.emplace_back(text); }});
  }
  void TearDown() override {
    ResetLockoutHooks();
    scene.mondoDepth--;
  }
  int Planar(int motion) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetInt(4, A_TRACKER, t, TrkF::Kind);
    scene.SetInt(motion, A_TRACKER, t, TrkF::PlanarMotion);
    scene.SetEnable(t, 0, true);
    return t;
  }
  // Keys all four corners at f and writes them as the frame's records
  // (w 1) with a tracked 2-D record.
  void KeyQuad(int t, int f, const double* uv) {
    Vector rec[4];
    for (int c = 0; c < 4; ++c) {
      scene.SetPlanarCornerKey(c, t, f, Point{uv[2 * c], uv[2 * c + 1]});
      rec[c] = Vector{uv[2 * c], uv[2 * c + 1], 1};
    }
    scene.PutPlanarCorners(t, f, rec);
    scene.SetPos2D(t, f, kTrkValid | kTrkKey, 0, 0, true, 0);
  }
  std::vector<int> KeyFrames(int t, int c = 0) {
    std::vector<int> out;
    for (int i = 0; i < scene.GetSafeCount(A_TRACKER, t, TrkF::PlanarCornerKeys + c); ++i) {
      GenKey k;
      scene.Get(DT_GENKEY, &k, sizeof k, A_TRACKER, t, TrkF::PlanarCornerKeys + c, i);
      out.push_back(k.frame);
    }
    return out;
  }
  static inline std::vector<std::string> posted;
  QilI scene;
  ObjRef cam;
};
