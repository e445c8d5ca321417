// The reprojection-error caches of one graph editor window.
//
// ErrorCurve keeps per-frame statistics (maximum and RMS error, pixels)
// over the solved trackers of one object, or only its selected ones;
// TkErrorCache keeps one error row per tracker asked for. Both are rebuilt
// when the scene changes (another scene, an accepted change, an open hold,
// another object, a range beyond the cached one) and fill their arrays in
// parallel pool tasks while the caller waits; each task writes only its own
// frames and reads the scene. Main thread callers only.
//
// A tracker contributes at a frame when its track has a valid position
// there, it has a solved world position and that projects in front of the
// camera. Ordinary footage: sqrt(((x - u) W / 2)^2 + ((y - v) / aspect W / 2)^2)
// pixels, W the image width. 360-degree footage: the angle between the two
// viewing directions, atan2(|a x b|, a . b), times W / (2 pi).
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/tab.h"

class Map3DUV;
class QilI;
struct ChannelData;
struct TrackerHist;

// The raw flags of a tracker's track record at a frame (0 past its end);
// (u, v) the stored position without the offset. fom may be null.
int TrackHistoryAt(QilI* scene, int tracker, int frame, double* u, double* v, double* fom);
// The angle in radians between the viewing directions of two normalised
// equirectangular positions (longitude u pi, latitude v pi / 2).
double SphereAngle(double u0, double v0, double u1, double v1);
// The error in pixels of track (x, y) against projection (u, v) on
// ordinary footage.
double FlatErrorPx(double x, double y, double u, double v, double aspect, int width);

// What the error of one tracker reads, taken once per build: the track
// records, and the world position when it is fixed (solved on a camera,
// not far); other trackers ask the scene at each frame.
struct TrackerErrorSource {
  int tracker = -1;
  const TrackerHist* track = nullptr;
  int frames = 0;
  bool offset = false;
  bool fixed = false;
  double world[3] = {0, 0, 0};
  void Init(QilI* scene, int t);
  // The squared error (pixels squared) at the frame under a mapping
  // prepared for it; false when the tracker does not contribute there.
  bool ErrorSq(QilI* scene, Map3DUV* uv, int frame, double aspect, int width, double* errSq) const;
};

class ErrorCurve {
 public:
  explicit ErrorCurve(QilI* scene) : scene(scene) {}

  // Fills out over first..last with status 1 and the maximum (wantMax) or
  // RMS error where a tracker counted, else status 0 and 0; nothing when
  // last < first or the set is empty.
  void SetData(int object, int first, int last, int selectedOnly, int wantMax, ChannelData* out);
  // Whether the arrays answer this request as they are.
  bool IsCurrent(int object, int first, int last, int selectedOnly);
  void Build(int object, int first, int last, int selectedOnly);
  void GetTrackers();
  void ColumnCalc(int frame);

  QilI* scene;
  int64_t sceneId = 0;
  int64_t objectId = 0;
  int object = -1;
  int selectedOnly = 0;
  int changeCount = -1;
  int first = 0, last = -1;
  int frames = 0;
  double aspect = 1;
  int width = 0;
  Tab<int> trackers;
  std::vector<TrackerErrorSource> sources;  // parallel to trackers
  std::vector<float> maxError, rmsError;
  std::vector<int> counted;
  int builds = 0;  // statistics
};

class TkErrorCache {
 public:
  explicit TkErrorCache(QilI* scene) : scene(scene) {}
  ~TkErrorCache() { Dump(); }

  // Fills out over first..last: max(0, e) with status 1 where the error e
  // is known, else 0 with status 0.
  void SetData(int tracker, int first, int last, ChannelData* out);
  void Dump();
  // One element of an entry's row: the error, or -1.
  void TrackerError(int entry, int frame);

  QilI* scene;
  int64_t sceneId = 0, objectId = 0;
  int object = -1;
  int changeCount = -1;
  int first = 0, last = -1, frames = 0;
  int width = 0;
  double aspect = 1;
  int is360 = 0;
  double pixelsPerRadian = 0;
  Tab<int> trackerRows;
  Tab<int64_t> trackerIds;
  Tab<float*> errors;  // malloc'd rows of `frames` floats
  int computed = 0;  // rows computed since the cache was made (statistics)

 private:
  bool IsCurrent(int objectRow, int first, int last);
  void Rebuild(int objectRow, int first, int last);
  TrackerErrorSource source;  // of the row being computed
};
