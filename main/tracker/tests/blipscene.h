// The scene the automatic-tracking tests start from: a new scene whose
// camera uses the motion configuration "test" (empty until a test adds
// values), its shot frames 0 .. 19 with the shots' images installed, and
// changes made without holds.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/parallel.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "prep/config/configtab.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/tests/synthdots.h"

// Base: ::testing::Test, or the window tests' fixture.
template <typename Base = ::testing::Test>
class BlipSceneTestOn : public Base {
protected:
  BlipSceneTestOn() : scene(1) {}
  static void SetUpTestSuite() {
    Base::SetUpTestSuite();
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
  }
  void SetUp() override {
    Base::SetUp();
    ConfigTable::Clear();
    cam = NewScene(&scene).row;
    scene.mondoDepth++;
    Frames(0, 20);
    scene.SetInt(static_cast<int>(ConfigCode("test")), A_OBJ, cam, ObjF::AutoTrackConfig);
  }
  void TearDown() override {
    scene.mondoDepth = 0;
    ConfigTable::Clear();
    Base::TearDown();
  }
  // A value of the camera's configuration.
  static void Value(const char* key, double value) { ConfigTable::Add(ConfigCode("test"), ConfigCode(key), value, nullptr); }
  void Frames(int shot, int n) {
    scene.SetInt(n, A_SHOT, shot, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, shot, ShotF::Start);
    scene.SetInt(n - 1, A_SHOT, shot, ShotF::Stop);
  }
  void Skip(int frame, int shot = 0) {
    if (scene.GetSafeType(A_SHOT, shot, ShotF::FrameBytes) != DT_LIS)
      scene.NewList(DT_CHAR, nullptr, 1, A_SHOT, shot, ShotF::FrameBytes);
    const char one = 1;
    scene.Set(DT_CHAR, &one, 1, A_SHOT, shot, ShotF::FrameBytes, frame);
  }
  // The frame's blip list becomes these blips.
  void Put(int frame, const std::vector<Blip>& blips, int shot = 0) {
    ListHdr* list = ListHdr::Create(static_cast<int>(blips.size()));
    for (size_t i = 0; i < blips.size(); ++i) std::memcpy(list->Elem(static_cast<int>(i)), &blips[i], sizeof(Blip));
    scene.PutNode(list, A_BLIP, shot, frame);
  }
  // A shown, enabled tracker of the camera at (ua, va) in frame a and
  // (ub, vb) in frame b.
  int Tracker(int a, double ua, double va, int b, double ub, double vb) {
    const int t = scene.CreateTracker(cam);
    scene.SetInt(1, A_TRACKER, t, TrkF::Show);
    scene.SetEnable(t, 0, true);
    scene.SetPos2D(t, a, 7, ua, va, true, 1);
    scene.SetPos2D(t, b, 7, ub, vb, true, 1);
    scene.RebuildObjectTrackerLists();
    return t;
  }
  QilI scene;
  int cam = 0;
};
using BlipSceneTest = BlipSceneTestOn<>;
