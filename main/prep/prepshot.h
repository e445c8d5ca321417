// The preprocessor's geometry applied to a shot: the warp of one of its
// frames, the stabiliser's reference point, the stabilised output's bounds
// the auto-scale measures, and the shot's trackers moved through the warp.
#pragma once

#include "core/parallel.h"
#include "core/base/tab.h"

class QilI;
class FetchSpec;
class WarpMap;

// Builds the frame's full-stage spec and sets the warp up for it, with the
// frame's interlace field and the shot's reader size (1920 x 1080 without a
// reader; a shot without images gives an unusable map). frame is a field
// index for a shot of both fields. False when the map is unusable.
bool SetupShotWarp(QilI* scene, int shot, int frame, FetchSpec* spec, WarpMap* map);

// The stabiliser's rotation in a set-up warp as pan, tilt and roll in
// degrees (0, 0, 0 for an unusable map).
void StabilizerAngles(const WarpMap& map, double degrees[3]);

// The stabiliser's reference view centre at the frame, processed normalised,
// with its derivatives per radian of pan and tilt (each may be null); (0, 0)
// when no warp can be made.
void GetPrepReferencePoint(QilI* scene, int shot, int frame, double out[2], double dPan[2], double dTilt[2]);

// The stabiliser's measurement hook: the output frame's border mapped into
// the source (base normalised) and the source position of its centre; false
// when no warp can be made. Start-up installs it with InstallStabWarp.
bool PrepOutputBounds(QilI* scene, int shot, int frame, double box[4], double centre[2]);

// The frame's border traced through the frame's warp into the processed
// image: mode 0 the rectangle it fills on every side, otherwise its bounds,
// {x0, y0, x1, y1} processed normalised (empty, x0 > x1, for an unusable
// map). Start-up installs it for the lens grid (SetCorrectedRectHook).
void PrepCorrectedRect(QilI* scene, int shot, int frame, int mode, double rect[4]);

// Moves the tracked position and the hand key at one frame of each tracker
// through a prepared warp with the MapPoint flags: a valid position that
// maps keeps its flags, one that does not gets flags 1, and so does a
// record of a valid position on a disabled frame; a key exactly on the
// tracked position follows it, any other is mapped itself and stays when it
// cannot be. Each index writes only its own tracker's rows, so the ranges
// may run on the pool at once.
class ApplyGyroTask : public ParallelTask {
 public:
  ApplyGyroTask(QilI* scene, const Tab<int>& trackers, int mapFlags, int frame, const WarpMap& warp)
      : scene(scene), trackers(trackers), mapFlags(mapFlags), frame(frame), warp(warp) {}
  void Run(int first, int count, int threadIndex) override;

 private:
  QilI* scene;
  const Tab<int>& trackers;
  int mapFlags;
  int frame;
  const WarpMap& warp;
};

// Moves every tracker of the shot through the frame's warp, frame by frame
// over the shot's range, 16 trackers a quantum on ThePool. Each tracker row
// is snapshotted once (one undo restores all); the per-frame writes record
// nothing; locked trackers are unlocked for the moves and locked again.
// Runs inside the caller's hold.
void ApplyPrepToTrackers(QilI* scene, int shot, int mapFlags);
