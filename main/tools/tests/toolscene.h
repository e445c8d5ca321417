// A scene with one camera on one shot of `frames` frames (0 .. frames - 1),
// writes allowed outside a hold, for the tools' tests.
#pragma once

#include <gtest/gtest.h>

#include "prefs/wfpstore.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

class ToolSceneTest : public ::testing::Test {
 protected:
  explicit ToolSceneTest(int frames) : scene(1), frames(frames) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
  }
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;
    scene.SetInt(frames, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(frames - 1, A_SHOT, 0, ShotF::Stop);
  }
  void TearDown() override { scene.mondoDepth--; }
  // An enabled tracker of the camera valid on frames first .. last at
  // (0.01 f, 0.02 f) with merit 0.5.
  int Tracker(int first, int last) {
    const int t = scene.CreateTracker(cam.row);
    scene.SyncCache();
    scene.SetEnable(t, 0, true);
    for (int f = first; f <= last; ++f) scene.SetPos2D(t, f, 15, 0.01 * f, 0.02 * f, true, 0.5);
    scene.RebuildObjectTrackerLists();
    return t;
  }

  QilI scene;
  ObjRef cam;
  int frames;
};
