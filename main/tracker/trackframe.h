// Tracking one tracker into one frame over the scene: the per-frame
// decision (trackdecide.h) on the tracker's record, with its prediction,
// its reference key, the pattern search on the shot's frames, the mix with
// the key ahead, auto-keys, hand-animated spans and the ZWT refresh. The
// single place where a tracker is tracked: every run, re-track and tool
// calls it once per tracker and frame.
//
// Calls for different trackers may run at once on pool threads; two calls
// for one tracker must use different cache slots. Each write is made under
// the tracker write lock, never a search.
#pragma once

#include <vector>

#include "tracker/matchframe.h"
#include "tracker/predict.h"

class ParallelPool;
class QilI;

// What a call may be given beside the tracker and frame; all optional.
struct TrackFrameArgs {
  int* keyCounter = nullptr;      // +1 for every auto-key made
  TrackFrameInfo* info = nullptr;  // the driver's per-thread frame description
  int slot = 0;                   // pattern-cache slot (0 or 2; +1 for the key ahead)
  // Where the frames come from; null: the tracker's shot.
  const TrackImages* images = nullptr;
  // The other trackers as they were before the pass (prediction mode 2).
  OtherTrackers* before = nullptr;
  // Set by a parallel pass: the ZWT refresh is left to the driver, which
  // runs RefreshZWTsAfterPass once every tracker of the frame is done, so a
  // refresh never reads a partner that another worker is writing.
  bool deferZWT = false;
};

// The flag word written into the frame's record and returned.
int TrackFrame(QilI* scene, int tracker, int frame, const TrackFrameArgs& args = {});

// Would the predicted pattern at the frame come within 1.5 pixels of the
// border of the shot's valid area? False without a finite prediction.
bool IsNearImageEdge(QilI* scene, int tracker, int frame, const TrackImages* images = nullptr);

// Snaps a spot, symmetric or neural tracker onto its feature around a
// position: radius >= 0 searches that many image pixels each way, a
// negative radius the tracker's search size. Code 0 leaves the position
// untouched; nothing is written into the tracker.
int RefineFrame(QilI* scene, int tracker, int frame, double position[2], double* merit,
                double radius, const TrackImages* images = nullptr);

// Before a parallel pass into `frame`: grows each tracker's per-frame track
// to hold the frame, so no worker's write reallocates a list another
// worker is reading.
void PrepareTrackPass(QilI* scene, const int* trackers, int count, int frame);
// After it: the ZWT refresh of every zero-weighted tracker of the list, in
// list order (each needs the switch above zero, as TrackFrame does).
void RefreshZWTsAfterPass(QilI* scene, const int* trackers, int count);
// Whether RefreshZWTsAfterPass refreshes this tracker. A pass's worker may
// ask it of its own tracker once it is tracked, while it is in cache.
bool RefreshesZWTAfterPass(QilI* scene, int tracker);

// Makes TrackerAccess::TrackFrame and TrackerAccess::UpdateZWT reach the
// functions here (start-up calls it once).
void InstallTrackerSearch();

// The planar tracker's own step, installed at start-up; without it the
// tracker's stored flags stand. `newKeys` (may be null) goes up by one for
// each frame it keys.
using PlanarTrackFn = int (*)(QilI* scene, int tracker, int frame, int* newKeys);
extern PlanarTrackFn ThePlanarTrackFrame;

// The positions of a list of trackers at two frames, copied before a pass;
// with a pool, read on its threads (nothing may write the positions
// meanwhile; a tracker may appear in the list once).
class PassSnapshot : public OtherTrackers {
 public:
  PassSnapshot(QilI* scene, const int* trackers, int count, int frameA, int frameB,
               ParallelPool* pool = nullptr);
  bool Pos(int tracker, int frame, double* u, double* v) override;

 private:
  struct Entry {
    bool valid = false;
    double u = 0, v = 0;
  };
  int frames[2];
  std::vector<Entry> entries;  // by tracker row, two frames each
};
