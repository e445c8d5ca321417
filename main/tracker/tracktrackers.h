// Supervised tracking one frame at a time: TrackTrackers chooses the
// trackers to track into a frame, in which order and on which threads, and
// reports the auto-keys made; RunTrackerTask is its parallel body, which
// also refreshes zero-weighted trackers (frame -1).
//
// The caller opens and closes the undo hold around a call; nothing here
// opens one.
#pragma once

#include <cstdint>
#include <vector>

#include "core/parallel.h"
#include "tracker/matchframe.h"
#include "tracker/trackframe.h"
#include "ui/analytics.h"

class QilI;

// What tracking one tracker into one frame needs about the shots, looked
// up once per call and thread: the active shot's size and valid area, the
// stereo partner's shot (-1 none) with its valid area (empty without a
// partner), and the pattern search's per-thread scratch.
using TrackFrameContext = TrackFrameInfo;
// The context of the active shot at `frame`, with partnerShot's area.
void FillTrackFrameContext(QilI* scene, int frame, int partnerShot, TrackFrameContext* out);

// direction 0 forwards, 1 backwards, 2 either (no gate); frame < 0 the
// current frame; trackers (may be null) a list tracked as given, else the
// eligible trackers of the active object and its shown stereo partner.
// Returns the number of auto-keys made.
int TrackTrackers(QilI* scene, int direction, int frame, const Tab<int>* trackers);

class RunTrackerTask : public ParallelTask {
 public:
  // frame >= 0 tracks into it, one context per pool thread; frame -1
  // refreshes the zero-weighted trackers of the list (no contexts).
  RunTrackerTask(QilI* scene, int partnerShot, int frame, const Tab<int>* trackers);
  ~RunTrackerTask() override;
  RunTrackerTask(const RunTrackerTask&) = delete;
  RunTrackerTask& operator=(const RunTrackerTask&) = delete;
  void Run(int first, int count, int threadIndex) override;
  // The auto-keys of every thread.
  int KeyCount() const;

  QilI* scene;
  int frame;
  const Tab<int>* trackers;  // borrowed
  std::vector<int> counts;    // per pool thread
  std::vector<TrackFrameContext> contexts;  // per pool thread, frame >= 0 only
  // The other trackers before the pass, for prediction from the others;
  // set by TrackTrackers while the pass runs.
  OtherTrackers* beforeForward = nullptr;
  OtherTrackers* beforeBackward = nullptr;
  // When set (one byte per list entry), each worker marks the trackers it
  // tracked that the pass's ZWT refresh takes, so the caller does not read
  // every tracker again from other threads' caches.
  std::vector<char>* refreshZWT = nullptr;
};

// The step that tracks one tracker into one frame; every call of a run
// goes through it. TrackFrame unless a test puts its own in.
using TrackOneFn = int (*)(QilI* scene, int tracker, int frame, const TrackFrameArgs& args);
extern TrackOneFn TheTrackOneFrame;

// The statistics batch of planar tracking: cleared before the planar
// trackers of a call, filled by the planar tracker's own code, written as
// one "TrackPlanar" record after them when it holds anything.
extern AnalyticsFields ThePlanarTrackStats;

// The geometric-hierarchy objects' step of a frame (none until built).
using GeoHTrackFn = void (*)(QilI* scene, int frame, int direction);
extern GeoHTrackFn TheTrackGeoHObjects;

// Refreshes the zero-weighted trackers of the object (and, for a camera,
// of every object hanging under it) after its path, field of view or lens
// changed; nothing while the ZWT auto-calculation switch is off. Installed
// as TrackerAccess::UpdateObjectZWTs by InstallTrackTrackers.
void UpdateObjectZWTs(QilI* scene, int object);
void InstallTrackTrackers();
