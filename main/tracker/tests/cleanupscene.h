// A solved scene for the clean-up and coalescing tests: one camera over
// frames 0 .. 9 of a 1920-pixel-wide shot (aspect 1.5), moving along x by
// 0.2 a frame without turning, looking down -Z with a 90-degree field of
// view; automatic trackers placed where their solved points project, plus errors.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "core/transform.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

// On any test base (a window test for the dialogs).
template <typename Base = ::testing::Test>
class CleanupSceneOn : public Base {
protected:
  static constexpr double kAspect = 1.5;
  static constexpr double kHalfWidth = 960;  // the shot's default images
  static constexpr int kFrames = 10;

  CleanupSceneOn() : scene(1) {}
  static void SetUpTestSuite() {
    Base::SetUpTestSuite();
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
  }
  void SetUp() override {
    Base::SetUp();
    cam = NewScene(&scene);
    scene.mondoDepth++;
    scene.SetInt(kFrames, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(kFrames - 1, A_SHOT, 0, ShotF::Stop);
    scene.SetDouble(kAspect, A_SHOT, 0, ShotF::ImageAspect);
    for (int f = 0; f < kFrames; ++f) Pose(f, true);
  }
  void TearDown() override {
    scene.mondoDepth = 0;
    Base::TearDown();
  }

  static double CamX(int f) { return 0.2 * f; }
  void Pose(int f, bool valid) {
    OldTransformKey pose{};
    pose.xform.m[0] = pose.xform.m[4] = pose.xform.m[8] = 1;
    pose.xform.m[9] = CamX(f);
    pose.state = valid ? 1 : 0;
    scene.SetObjPose(cam, f, &pose, kPathSolved);
    scene.SetObjSolvedFOV(cam, f, 1, M_PI / 2);
  }
  // Where X projects at f (x, y before the lens).
  static void Projected(const double X[3], int f, bool far, double* u, double* v) {
    const double d[3] = {X[0] - (far ? 0 : CamX(f)), X[1], X[2]};
    *u = d[0] / -d[2];
    *v = -kAspect * d[1] / -d[2];
  }
  // A solved tracker of the camera at X tracked on frames first .. last,
  // `bad` of them (the first ones) off by `error` hpix horizontally.
  int Solved(const double X[3], int first = 0, int last = kFrames - 1, int bad = 0, double error = 0,
             bool far = false) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetEnable(t, 0, true);
    for (int f = first; f <= last; ++f) {
      double u, v;
      Projected(X, f, far, &u, &v);
      if (f - first < bad) u += error / kHalfWidth;
      scene.SetPos2D(t, f, 7, u, v, true, 0);
    }
    scene.SetSolvedPos3D(t, Vector{X[0], X[1], X[2]}, 1);
    scene.SetInt(far ? 1 : 0, A_TRACKER, t, TrkF::IsFar);
    scene.SetDouble(0.0, A_TRACKER, t, TrkF::Error);
    scene.SetInt(0, A_TRACKER, t, TrkF::BlipSource);  // an automatic tracker
    scene.RebuildObjectTrackerLists();
    return t;
  }

  QilI scene;
  ObjRef cam;
};

using CleanupScene = CleanupSceneOn<>;
