// The hold-region preparation: at each transition of a camera into or out
// of a hold region (a stretch where the camera only rotates), the camera's
// trackers are truncated, made far, cloned to far or some of them
// converted, so each tracker is near where the camera translates and far
// where it only turns. The tool window (panels/holdtoolui.h) and the
// summary panel run it; the caller opens the undo hold and accepts it when
// Prepare answers 1, else cancels it.
#pragma once

#include <vector>

#include "core/base/tab.h"
#include "core/base/win32.h"

class QilI;

// The seven settings (scene table 0, fields 27-33), new-scene defaults.
struct HoldSettings {
  int mode = 2;            // 0 truncate, 1 make far, 2 clone to far, 3 convert some
  int allTrackers = 1;     // 0 only the selected trackers
  int allTransitions = 1;  // 0 only the transition nearest the current frame (within 10)
  int minimumLength = 6;   // valid frames a tail needs before or after a transition
  int farOverlap = 3;      // frames far trackers reach out of the hold region
  int combineFar = 0;      // clone mode: one far clone per tracker over all regions
  double fraction = 0.3;   // convert-some mode: the part converted
};

// A change of the hold flag: `frame` the last non-hold frame on the side
// the transition is on, `direction` +1 when the region lies later, `end`
// the first non-hold frame past the region (or the first outside the shot).
struct HoldTransition {
  int frame, direction, end;
};

struct HoldTool {
  QilI* scene = nullptr;
  HWND tooltips = nullptr;
  HoldSettings settings;
  // One run.
  HWND messageWindow = nullptr;
  int camera = -1;
  int first = 0, last = -1, transitionFrames = 0;
  std::vector<uint8_t> hold;  // per frame, index = frame
  std::vector<HoldTransition> transitions;
  Tab<int> trackers;
  std::vector<int> farClone;  // per tracker of the run, -1 none
  int lastCloned[2] = {-1, -1};

  // Reads the settings; camera -1.
  void Init(QilI* scene);
  // 1 when the preparation ran, 0 when there was nothing to do (after its
  // message box, owned by messageWindow).
  int Prepare(HWND messageWindow, int camera, int currentFrame);
  // Disables tracker t over [a .. c] (walking in direction d; nothing when
  // c lies behind a) and restarts it cleanly next to the range.
  void ClearRange(int t, int a, int d, int c);
};

HoldSettings ReadHoldSettings(QilI* scene);
// The transitions of the per-frame hold flags over [first, last].
std::vector<HoldTransition> FindHoldTransitions(const std::vector<uint8_t>& hold, int first, int last);
