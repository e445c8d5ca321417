// Stand-in for the tracker accessor until the 2-D tracker is built: the
// selection cache it owns in the scene interface object and the calls the
// scene objects make on it. The tracker rows themselves are not made here.
#pragma once

#include <mutex>

#include "core/tab.h"

struct ObjRef;

class QilI;

// A tracker's 2-D position at a frame, normalised (-1..1, v down), from its
// per-frame track; false unless the entry there holds a valid position.
bool TrackerPos2D(QilI* scene, int tracker, int frame, double* u, double* v);
// A tracker's solver weight at a frame: 1 without a weight channel.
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
  // The tracker's 2-D position at a frame from its per-frame track (field
  // 3: 16-byte entries, a flags word then u, v and the figure of merit);
  // returns the flags, bit value 4 a valid position. The animated offset
  // is not applied yet.
  int GetPos2D(int tracker, int frame, double* u, double* v);
  // The solver weight at a frame (field 29); 1 without a weight channel.
  double GetWeight(int tracker, int frame);

  Tab<int> selected;  // cached selected tracker rows, ascending
  Tab<int> cacheRows;
  int dirty = 1;
  int selectionSerial = 0;
  std::recursive_mutex selectionLock;
};
