// Stand-in for the tracker accessor until the 2-D tracker is built: the
// selection cache it owns in the scene interface object and the calls the
// scene objects make on it. The tracker rows themselves are not made here.
#pragma once

#include <mutex>

#include "core/tab.h"

struct ObjRef;

class QilI;

// A tracker's 2-D position at a frame, normalised (-1..1, v down), from its
// per-frame track (the entry at the frame's index, when it carries that
// frame); false when it has none there.
bool TrackerPos2D(QilI* scene, int tracker, int frame, double* u, double* v);
// A tracker's solver weight at a frame: 1 until weights are read here.
double TrackerWeight(QilI* scene, int tracker, int frame);

class TrackerAccess {
 public:
  TrackerAccess() = default;
  ~TrackerAccess() = default;

  // Flags the selection cache stale and raises the selection serial.
  void SelectionChanged();
  // Brings the per-tracker cache in line with the tracker table.
  void SyncCache();
  // Recomputes the zero-weighted trackers of an object: none exist yet.
  void UpdateObjectZWTs(ObjRef o);
  // The solved world position of a tracker at a frame; false when it has
  // none, as every tracker until solving exists.
  bool GetWorldPos3D(int tracker, int frame, struct Vector* out);

  Tab<int> selected;  // cached selected tracker rows, ascending
  Tab<int> cacheRows;
  int dirty = 1;
  int selectionSerial = 0;
  std::recursive_mutex selectionLock;
};
