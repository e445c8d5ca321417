// A scene for the tracker operations: one camera on a shot of frames 0 to
// `last`, and a tracking step that records each call instead of searching
// (so a test sees which frames an operation re-tracks, in order) and writes
// the flags a successful search would.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/transform.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

struct TrackCall {
  int tracker, frame, slot;
  bool operator==(const TrackCall& o) const {
    return tracker == o.tracker && frame == o.frame && slot == o.slot;
  }
};

class OpsScene : public ::testing::Test {
 protected:
  OpsScene() : scene(1) {}
  void SetUp() override {
    if (!TheWFPrefs) WFPStore::Create();
    cam = NewScene(&scene);
    scene.mondoDepth++;
    SetShotRange(0, 99);
    calls().clear();
    saved = TheTrackerSearch;
    TheTrackerSearch.trackFrame = RecordTrack;
    TheTrackerSearch.updateZWT = nullptr;
  }
  void TearDown() override {
    TheTrackerSearch = saved;
    scene.mondoDepth--;
  }
  void SetShotRange(int first, int last) {
    scene.SetInt(last + 1, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(first, A_SHOT, 0, ShotF::Start);
    scene.SetInt(last, A_SHOT, 0, ShotF::Stop);
  }
  // A tracker of the camera, valid (flags 7) at x = 0.01 f, y = 0 over
  // [from, to] and enabled there.
  int Tracked(int from, int to, int direction = 0) {
    int t = scene.CreateTracker(cam.row);
    scene.SyncCache();
    scene.SetDirection(t, direction);
    if (direction == 0) {
      scene.SetEnable(t, from, true);
      if (to + 1 <= scene.GetInt(A_SHOT, 0, ShotF::Stop)) scene.SetEnable(t, to + 1, false);
      if (from > 0) scene.SetEnable(t, from - 1, false);
    } else {
      scene.SetEnable(t, to, true);
      if (from > 0) scene.SetEnable(t, from - 1, false);
      scene.SetEnable(t, to + 1, false);
    }
    for (int f = from; f <= to; ++f) scene.SetPos2D(t, f, 7, 0.01 * f, 0, true, 0.5);
    return t;
  }
  Vector Vec(int t, int field) {
    Vector p;
    scene.Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, field);
    return p;
  }
  int Int(int t, int field) { return scene.GetInt(A_TRACKER, t, field); }
  std::vector<int> Frames() {
    std::vector<int> out;
    for (const TrackCall& c : calls()) out.push_back(c.frame);
    return out;
  }
  static std::vector<TrackCall>& calls() {
    static std::vector<TrackCall> list;
    return list;
  }
  // The recorded step: a frame where the tracker is enabled becomes valid
  // where it stands (a key's position when keyed), else visited only.
  static int RecordTrack(QilI* q, int t, int f, int*, TrackFrameInfo*, int slot) {
    std::lock_guard<std::recursive_mutex> hold(q->writeLock);
    calls().push_back({t, f, slot});
    double u = 0, v = 0;
    q->GetPos2D(t, f, &u, &v, nullptr, true);
    int flags = 1;
    int k = q->FindKey(t, f);
    if (k >= 0) {
      q->GetKey(t, k, &u, &v, true);
      flags = 15;
    }
    if (q->IsEnabled(t, f))
      flags |= 6;
    else
      flags = 1;
    q->SetPos2D(t, f, flags, u, v, true, 0);
    return flags;
  }

  QilI scene;
  ObjRef cam;
  TrackerSearchHooks saved;
};
