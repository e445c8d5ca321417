// Time warps of a re-projection run: which source frame feeds each output
// (destination) frame. One strategy per time mode ("-1=Same|0=1:1|1=Scaled|
// 2=Absolute|3=Relative|4=Distance|5=Same direction|6=Disjoint leading|
// 7=Disjoint following"); the run makes it with MakeTimeWarp, then asks
// SourceFrame once for every destination frame in ascending order, after
// refreshing the settings' frameControl and distance for that frame. The
// search-based strategies carry their nearest frame from one destination
// frame to the next and look only 30 source frames either side of it.
#pragma once

#include <cstdint>

#include "core/base/tab.h"
#include "core/transform.h"
#include "duzeruzur/settings/vssettings.h"
#include "scene/types/datatypes.h"

class QilI;

class VSTimeWarp {
public:
  virtual ~VSTimeWarp() = default;
  // Binds the strategy to the run's scene and settings (borrowed; read
  // live). False when the source or viewing object does not exist.
  virtual bool Setup(QilI* scene, DuzeRuzurSettings* settings);
  int DestFirst() const { return destFirst; }
  int DestLast() const { return destLast; }
  virtual int SourceFrame(int d) = 0;
  virtual bool IsSearchBased() const { return false; }

  // clamp(x): lowered to sourceLast, then raised to sourceFirst.
  int Clamp(int x) const;

  QilI* scene = nullptr;
  DuzeRuzurSettings* settings = nullptr;
  int sourceObjRow = -1, sourceCamRow = -1, sourceShotRow = -1;
  int sourceFirst = -1, sourceLast = -1;
  double sourceAspect = 0;
  int viewObjRow = -1, viewCamRow = -1, viewShotRow = -1;
  int destFirst = -1, destLast = -1;
  double viewAspect = 0;
};

class VSTimeWarpSame : public VSTimeWarp {
public:
  int SourceFrame(int d) override;
};
class VSTimeWarp1to1 : public VSTimeWarp {
public:
  int SourceFrame(int d) override;
};
class VSTimeWarpScaled : public VSTimeWarp {
public:
  int SourceFrame(int d) override;
};
class VSTimeWarpAbs : public VSTimeWarp {
public:
  int SourceFrame(int d) override;
};
class VSTimeWarpRel : public VSTimeWarp {
public:
  int SourceFrame(int d) override;
};

// The source frame nearest the viewing camera's position, then the first
// one farther than the settings' distance ahead (distance > 0) or behind.
class VSTimeWarpDistance : public VSTimeWarp {
public:
  bool Setup(QilI* scene, DuzeRuzurSettings* settings) override;
  int SourceFrame(int d) override;
  bool IsSearchBased() const override { return true; }

  Tab<Vector> viewPositions, sourcePositions;
  int current = -1;
};

// The source frame whose camera sees the scene most nearly as the viewing
// camera does.
class VSTimeWarpSameDirection : public VSTimeWarp {
public:
  bool Setup(QilI* scene, DuzeRuzurSettings* settings) override;
  int SourceFrame(int d) override;
  bool IsSearchBased() const override { return true; }
  // DirectionScore of source index i against destination index j.
  double Score(int i, int j) const;

  Tab<Transform> viewPoses, sourcePoses;
  Tab<double> viewFOVs, sourceFOVs;
  int current = -1;
};

// How differently a source camera (pose, field of view, image aspect) sees
// the scene from a viewing camera, smaller is better: the squared viewing-
// image positions of 11 x (2L + 1) rays of the source image, 1e6 for each
// ray behind the viewing camera.
double DirectionScore(const Transform& sourcePose, double sourceFov, double sourceAspect, const Transform& viewPose,
                      double viewFov, double viewAspect);

// Deletes *slot, makes the strategy of the settings' time mode into it and
// sets it up. A mode outside -1 .. 7 makes none (null) and answers false.
bool MakeTimeWarp(VSTimeWarp** slot, QilI* scene, DuzeRuzurSettings* settings);
