// A 3-D planar tracker for the perspective view's tests: its corners at a
// frame are those of a pose, keyed and written as homogeneous records, with
// a tracked 2-D record, and a stored world height of 1.
#pragma once

#include "planar/pose/planarpose.h"
#include "planar/tests/planarscene.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

inline int MakePlanarTrackerAt(QilI& scene, ObjRef owner, int frame, const PlanarPose& p, double aspect, double uv[8]) {
  const int t = scene.CreateTracker(owner.row);
  scene.SetInt(4, A_TRACKER, t, TrkF::Kind);
  scene.SetInt(1, A_TRACKER, t, TrkF::PlanarMotion);
  scene.SetEnable(t, frame, true);
  PutPlanarPose(scene, t, frame, p, aspect, uv);
  scene.SetDouble(1, A_TRACKER, t, TrkF::Planar3DHeight);
  return t;
}
