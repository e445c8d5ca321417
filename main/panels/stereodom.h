// The dominant camera of a stereo pair. A change that moves dominance to
// the other camera may flip-flop the links: each camera's and moving
// object's solver mode is exchanged with its stereo partner's, and the
// trackers' constraints move to their stereo opposites in the other eye.
// Runs inside the caller's undo hold.
#pragma once

#include <vector>

#include "core/base/win32.h"
#include "scene/types/datatypes.h"

class QilI;

// One tracker's constraints, in memory while they move.
struct StereoConstraint {
  Vector lockPos{};
  double distance = 0;
  int tracker = -1;
  int partner = -1;
  int lockBits = 0;  // bits 0 to 3 of the lock word
  int flag = 0;      // bit 4 of the lock word
  int polarity = 0;
  int seed = 0;
};

// The new dominance (0 "Left", 1 "Right", 2 "Center-Left", 3
// "Center-Right") of the pair whose left shot is leftShot; asks, parented
// by owner, when the dominant camera changes. False when cancelled
// (nothing changed).
bool SetStereoDominance(QilI* scene, HWND owner, int leftShot, int dominance);
// Appends the object's constrained or linked trackers: those whose partner
// belongs to another object to linked, the others to unlinked, each row to
// rows.
void CollectStereoConstraints(QilI* scene, int object, std::vector<StereoConstraint>* linked,
                              std::vector<StereoConstraint>* unlinked, std::vector<int>* rows);
void WriteStereoConstraints(QilI* scene, const std::vector<StereoConstraint>& list);
