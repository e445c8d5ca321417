// Test fixture of the perspective view's command, drag, pick and framing
// tests: a new scene (one camera, active) and a window-less view of it,
// unlocked, with the mesh world transform of the mesh floor installed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "mesh/data/meshrow.h"
#include "persp/perspect.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"

extern void (*ThePerspMeshWorldTransform)(QilI* scene, int mesh, int frame, Transform* out);

class PerspViewTest : public ::testing::Test {
 protected:
  PerspViewTest() : scene(1) {}
  static void SetUpTestSuite() {
    InitApplication(0);
    if (!TheWFPrefs) WFPStore::Create();
  }
  // The view's camera (rows right, up, back, then the position), field of
  // view and client size.
  void MakeView(const double location[12], double fov, int width, int height) {
    NewScene(&cam, &scene);
    scene.activeObject = cam;
    ThePerspMeshWorldTransform = GetMeshWorldTransform;
    view = std::make_unique<Perspect>(nullptr, &scene, 13, nullptr);
    std::copy(location, location + 12, view->viewLocation);
    view->fov = fov;
    view->lockObject = -1;
    view->clientWidth = width, view->clientHeight = height;
  }
  // The camera unturned at (f, f, 0) on frames 0..last of both its paths:
  // it travels along (1, 1, 0).
  void KeyDiagonalTravel(int last) {
    for (int f = 0; f <= last; ++f) {
      OldTransformKey key{};
      key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, double(f), double(f), 0}};
      key.state = 2;
      scene.SetObjPose(cam, f, &key, kPathSeed);
      scene.SetObjPose(cam, f, &key, kPathSolved);
    }
  }
  void TearDown() override {
    if (scene.holding) scene.Cancel();
    ThePerspMeshWorldTransform = nullptr;
    ThePerspMeshSelection = {};
  }

  QilI scene;
  ObjRef cam;
  std::unique_ptr<Perspect> view;
};
