// A small scene for the tests that read through a phase: the new scene's
// camera and shot, with tracker rows made here (the tracker's own row maker
// is not built yet) holding the fields the solve reads.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "scene/datatypes.h"
#include "scene/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

struct CrankScene {
  QilI scene{1};
  ObjRef cam;
  std::vector<std::string> lines;  // solver output, one entry a line

  CrankScene() {
    cam = NewScene(&scene);
    scene.mondoDepth++;  // the tests write outside a hold
    scene.outputListener = [this](const char* line) { lines.push_back(line); };
  }
  // Whether some output line holds `part`.
  bool Printed(const std::string& part) const {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  ~CrankScene() { scene.mondoDepth--; }

  void SetShotRange(int start, int stop) {
    scene.SetInt(start, A_SHOT, 0, ShotF::Start);
    scene.SetInt(stop, A_SHOT, 0, ShotF::Stop);
    scene.SetInt(stop + 1, A_SHOT, 0, ShotF::FrameCount);
  }

  // A tracker of `owner` tracked (valid) on frames first to last at (u, v).
  int AddTracker(ObjRef owner, int first, int last, double u = 0.1, double v = -0.2) {
    const int r = scene.GetCount(A_TRACKER);
    scene.NewNodeTab(A_TRACKER, r);
    Str name;
    name.Printf("Tracker%d", r + 1);
    scene.SetString(name.Text(), A_TRACKER, r, TrkF::Name);
    scene.SetInt(owner.row, A_TRACKER, r, TrkF::Owner);
    scene.SetInt(-1, A_TRACKER, r, TrkF::Opposite);
    const Vector zero{0, 0, 0};
    scene.Set(DT_VECTOR, &zero, sizeof zero, A_TRACKER, r, TrkF::LockPos);
    const TrackerHist none{0, 0, 0, 0};
    scene.NewList(DT_TRACKERHIST, &none, sizeof none, A_TRACKER, r, TrkF::Track);
    // Enabled over the tracked frames.
    const uint32_t words[2] = {kEnableOn | static_cast<uint32_t>(first), static_cast<uint32_t>(last + 1)};
    scene.NewList(DT_ENABLE, &words[1], 4, A_TRACKER, r, TrkF::Enable);
    for (int i = 0; i < 2; ++i) scene.Set(DT_ENABLE, &words[i], 4, A_TRACKER, r, TrkF::Enable, i);
    for (int f = first; f <= last; ++f) {
      TrackerHist e{4, static_cast<float>(u), static_cast<float>(v), 1};
      scene.Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, r, TrkF::Track, f);
    }
    scene.SetInt(r, A_OBJ, owner.row, ObjF::Trackers,
                 scene.GetSafeCount(A_OBJ, owner.row, ObjF::Trackers));
    return r;
  }
};
