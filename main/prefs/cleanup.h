// The seven settings of the tracker cleanup tool, carried between the
// preferences (the user's defaults, ids 277 to 283) and the tool.
#pragma once

#include "prefs/prefids.h"

class Scene;
class WFPrefs;

struct CleanupParams {
  double badFrameThres = 2.0;   // half-pixels (or a percentage)
  double badFraction = 0.3;     // of the frames; shown as a percentage
  double totalErrThres = 2.0;   // half-pixels
  int minFrames = 6;
  double minShift = 5.0;        // half-pixels of perspective shift
  int fixes = -326;             // bit mask 0xFFFFFEBA; bits belong to the tool
  int showing = 0;              // bit mask

  // Writes the settings into the map's source; opens (and accepts, "Save
  // cleanup settings") its own transaction when none is open. Locked
  // groups are skipped.
  void SaveToPrefs(WFPrefs* prefs) const;
  void LoadFromPrefs(WFPrefs* prefs);

  // The settings kept in the scene: fields 86 to 92 of the scene-settings
  // table, and 93 set to 1 once they are stored. Saving makes recorded
  // changes, so the caller has a scene hold open (or suppresses records).
  // Loading does not consult field 93. Both are built with the scene
  // source (qm_scenesource), above the scene database.
  void SaveToScene(Scene* scene) const;
  void LoadFromScene(Scene* scene);
};
