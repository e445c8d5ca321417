// A small scene for the camera view's tests: one camera at the origin
// looking along -Z, its shot with a given image aspect, and a camera view
// without a window at a given client size.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "camview/camview.h"
#include "camview/map3d.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

class CamTest : public ::testing::Test {
 protected:
  CamTest() : scene(1) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
    SetAspect(16.0 / 9.0);
    SetPose(0, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}});
    scene.SetObjFOV(cam, 0, 1, 2 * std::atan(1.0));  // 90 degrees: focal factor 1
  }
  void TearDown() override { scene.mondoDepth--; }

  void SetAspect(double a) { scene.SetDouble(a, A_SHOT, 0, ShotF::ImageAspect); }
  void SetPose(int frame, const Transform& camToWorld) {
    OldTransformKey key{};
    key.xform = camToWorld;
    key.state = 2;
    scene.SetObjPose(cam, frame, &key, kPathSolved);
  }
  // A windowless view of the camera: image w x h in a client cw x ch.
  void MakeView(int w, int h, int cw, int ch) {
    view = std::make_unique<CamView>(&scene, nullptr, 0);
    view->clientW = cw;
    view->clientH = ch;
    view->UpdateImageGeometry(w, h);
  }

  // Square pixels, an image of n x n filling a client area of n x n.
  void SquareView(int n) {
    SetAspect(1.0);
    MakeView(n, n, n, n);
  }
  // The view's camera mapping at the frame.
  std::unique_ptr<Map3DCamView> MakeMap(int frame) {
    auto map = std::make_unique<Map3DCamView>(view.get());
    ObjRef c = cam;
    map->Setup(nullptr, frame, &c);
    return map;
  }

  QilI scene;
  ObjRef cam;
  std::unique_ptr<CamView> view;
};
