// A small scene for the channel tree's tests: one camera on a shot of
// frames 0 to 99 (aspect 16:9, 1920 pixels wide), at the origin looking
// along -Z with a 90-degree field of view, a graph editor record of view 1,
// and a tracking step that records its calls instead of searching.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "graph/chanroot.h"
#include "graph/errorcurve.h"
#include "graph/keylist.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

class ChanScene : public ::testing::Test {
 public:
  // The (tracker, frame) pairs tracked since the test began.
  static std::vector<std::pair<int, int>>& tracked() {
    static std::vector<std::pair<int, int>> calls;
    return calls;
  }

 protected:
  ChanScene() : scene(1) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;
    SetShotRange(0, 0, 99);
    scene.SetDouble(16.0 / 9.0, A_SHOT, 0, ShotF::ImageAspect);
    for (int f = 0; f <= 99; ++f) {
      SetPose(cam, f, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}});
      scene.SetObjFOV(cam, f, 1, 2 * std::atan(1.0));
    }
    tracked().clear();
    saved = TheTrackerSearch;
    TheTrackerSearch.trackFrame = RecordTrack;
    TheTrackerSearch.updateZWT = nullptr;
    editor.db = &scene;
  }
  void TearDown() override {
    TheTrackerSearch = saved;
    scene.mondoDepth--;
  }

  void SetShotRange(int shot, int first, int last) {
    scene.SetInt(last + 1, A_SHOT, shot, ShotF::FrameCount);
    scene.SetInt(first, A_SHOT, shot, ShotF::Start);
    scene.SetInt(last, A_SHOT, shot, ShotF::Stop);
  }
  void SetPose(ObjRef o, int frame, const Transform& toWorld) {
    OldTransformKey key{};
    key.xform = toWorld;
    key.state = 2;
    scene.SetObjPose(o, frame, &key, kPathSolved);
  }
  // A tracker of `object` with valid records (u = 0.01 f, v = 0) over
  // [from, to], enabled there (forward).
  int Tracked(int from, int to, ObjRef object = ObjRef{-1}) {
    const int t = scene.CreateTracker(object.row >= 0 ? object.row : cam.row);
    scene.SyncCache();
    if (from <= to) {
      scene.SetEnable(t, from, true);
      if (to + 1 <= scene.GetInt(A_SHOT, 0, ShotF::Stop)) scene.SetEnable(t, to + 1, false);
      for (int f = from; f <= to; ++f) scene.SetPos2D(t, f, 7, 0.01 * f, 0, true, 0.5);
    }
    return t;
  }
  // Solved at a fixed world position (state 1).
  void Solve(int t, double x, double y, double z) {
    const Vector p{x, y, z};
    scene.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
    scene.SetInt(1, A_TRACKER, t, TrkF::SolveState);
  }
  int Int(int t, int field) { return scene.GetInt(A_TRACKER, t, field); }

  // Records (tracker, frame) and answers the stored flags.
  static int RecordTrack(QilI* q, int t, int f, int*, TrackFrameInfo*, int) {
    std::lock_guard<std::recursive_mutex> hold(q->writeLock);
    tracked().push_back({t, f});
    return q->GetKeyFlags(t, f);
  }

  QilI scene;
  ObjRef cam;
  TrackerSearchHooks saved;
  GreditScene clip;
  GreditCore editor{&clip, 1, 0};
};
