// A solved camera for "Add many more trackers": the blip scene's camera
// moving along x (0.2 per frame) and y (0.05) looking down -z with a fixed
// field of view, the image positions of points seen by it, and linked blip
// chains of those points.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/types/datatypes.h"
#include "tracker/blipaxs.h"
#include "tracker/fruitful.h"
#include "tracker/tests/blipscene.h"

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kAspect = 16.0 / 9.0;
inline constexpr double kFocal = 2.0;  // 1 / tan(fov / 2)

template <typename Base = ::testing::Test>
class HarvestSceneTestOn : public BlipSceneTestOn<Base> {
protected:
  using BlipSceneTestOn<Base>::scene;
  using BlipSceneTestOn<Base>::cam;
  using BlipSceneTestOn<Base>::Skip;
  void SetUp() override {
    BlipSceneTestOn<Base>::SetUp();
    ForgetHarvestSettings();
    scene.SetDouble(kAspect, A_SHOT, 0, ShotF::ImageAspect);
    scene.SetDouble(10.0, A_OBJ, cam, ObjF::WorldSize);
    scene.playStart = 0;
    scene.playStop = 19;
    for (int f = 0; f < 20; ++f) {
      OldTransformKey pose{};
      pose.xform.m[0] = pose.xform.m[4] = pose.xform.m[8] = 1;
      pose.xform.m[9] = 0.2 * f;  // the camera moves along x, looking down -z
      pose.xform.m[10] = 0.05 * f;
      pose.state = 1;
      scene.SetObjPose(ObjRef{cam}, f, &pose, kPathSolved);
      scene.SetObjSolvedFOV(ObjRef{cam}, f, 1, 2 * std::atan(1 / kFocal));
    }
  }
  void TearDown() override {
    ForgetHarvestSettings();
    BlipSceneTestOn<Base>::TearDown();
  }
  bool Spherical() { return (scene.GetInt(A_SHOT, 0, ShotF::VrMode) & 1) != 0; }
  // The image position of X at frame f, computed independently of the tool.
  void Seen(const double X[3], int f, double* x, double* y) {
    const double q[3] = {X[0] - 0.2 * f, X[1] - 0.05 * f, X[2]};
    if (Spherical()) {
      *x = std::atan2(q[0], -q[2]) / kPi;
      *y = -std::atan2(q[1], std::hypot(q[0], q[2])) / (kPi / 2);
      return;
    }
    *x = kFocal * q[0] / -q[2];
    *y = -kAspect * kFocal * q[1] / -q[2];
  }
  BlipTrail Trail(const double X[3], int from, int to) {
    BlipTrail t;
    for (int f = from; f <= to; ++f) {
      TrailPoint p{0, 0, f};
      Seen(X, f, &p.x, &p.y);
      t.points.push_back(p);
    }
    t.head = 0;
    return t;
  }
  // A linked chain of blips of X over the frames; returns the head index.
  int Chain(const double X[3], const std::vector<int>& frames, int16_t obj, int64_t trk = -1,
            uint16_t type = 1, uint16_t amplitude = 5000) {
    std::vector<int> idx;
    for (int f : frames) {
      double x, y;
      Seen(X, f, &x, &y);
      Blip b = kDefaultBlip;
      b.u = static_cast<float>(x), b.v = static_cast<float>(y);
      b.type = type, b.amplitude = amplitude, b.obj = obj, b.trk = trk;
      idx.push_back(scene.AddBlip(0, f, b));
    }
    for (size_t k = 0; k + 1 < frames.size(); ++k) {
      Blip a = ReadBlip(&scene, 0, frames[k], idx[k]);
      a.following = idx[k + 1];
      scene.Set(DT_BLIP, &a, sizeof a, A_BLIP, 0, frames[k], idx[k]);
      Blip b = ReadBlip(&scene, 0, frames[k + 1], idx[k + 1]);
      b.previous = idx[k];
      scene.Set(DT_BLIP, &b, sizeof b, A_BLIP, 0, frames[k + 1], idx[k + 1]);
    }
    return idx[0];
  }
  static std::vector<int> Range(int a, int b) {
    std::vector<int> v;
    for (int f = a; f <= b; ++f) v.push_back(f);
    return v;
  }
  void Prepare(Harvester* h, const std::vector<double>& lasso = {}, int lassoFrame = 0) {
    h->Init(&scene, cam, lassoFrame, lasso);
    h->settings = DefaultHarvestSettings(&scene);
    h->MeasureSolvedCloud();
  }
};

