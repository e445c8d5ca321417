// A small scene for the tests that read through a phase: the new scene's
// camera and shot, with the program's preferences loaded and its shot
// images installed, as at start-up, and tracker rows made by the program's
// own row maker.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

struct CrankScene {
  QilI scene{1};
  ObjRef cam;
  std::vector<std::string> lines;  // solver output, one entry a line

  CrankScene() {
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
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
    const int r = scene.CreateTracker(owner.row);
    // Enabled over the tracked frames.
    const uint32_t words[2] = {kEnableOn | static_cast<uint32_t>(first), static_cast<uint32_t>(last + 1)};
    for (int i = 0; i < 2; ++i) scene.Set(DT_ENABLE, &words[i], 4, A_TRACKER, r, TrkF::Enable, i);
    for (int f = first; f <= last; ++f) {
      TrackerHist e{4, static_cast<float>(u), static_cast<float>(v), 1};
      scene.Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, r, TrkF::Track, f);
    }
    return r;
  }
};
