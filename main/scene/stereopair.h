// The two cameras of a stereo pair kept in a given relationship: six
// animated channels on the left shot's row (distance, direction, elevation,
// vergence, tilt, roll; angles in radians) with a mode each, and the
// dominance (field 83) that says which camera leads and how vergence is
// shared. Callers open the undo hold.
#pragma once

#include "core/transform.h"
#include "scene/objaxs.h"

class QilI;

// The six quantities of a pair's relationship, in channel order.
struct StereoRelation {
  double v[6];  // distance, direction, elevation, vergence, tilt, roll
};

// The rigid transform that maps the dominant camera's pose to the other
// camera's pose (the pose composition of core/transform.h, applied first).
void StereoTransform(Transform* out, const StereoRelation& r, int dominance);

// The relationship of the pair at a frame measured from the two cameras'
// poses (solved path, else seed): the inverse of StereoTransform. A camera
// without a pose at the frame measures all zeros and returns false.
// The same from the dominant camera's pose p and the other camera's q.
void StereoRelationOfPoses(const Transform& p, const Transform& q, int dominance, StereoRelation* out);
bool MeasureStereoRelation(QilI* scene, int shot, int frame, StereoRelation* out);

// Whether the pair's interocular distance is given and so fixes the scene's
// scale: cam must be the left camera of a pair whose distance mode is Known
// (1) or Varying (3). frame >= 0: the measured pair at the frame, in
// Varying mode with a distance key there; ratio (when given) receives the
// distance channel's value over the measured distance. A measured distance
// of 0 gives 0. frame < 0: in Varying mode some frame must have a distance
// key. 0 for every case not covered.
int GetStereoScaleRatio(QilI* scene, ObjRef cam, int frame, double* ratio);

// The distance from the rig's reference point (the dominant camera, or for
// the centred dominances 2 and 3 the middle of the baseline) to the point
// where the two viewing axes come closest, negative when that point lies
// behind the dominant camera; 0 for parallel axes.
double StereoConvergenceDistance(int dominance, const StereoRelation& g);

// Rebuilds one camera's path (direction > 0 the right, < 0 the left, 0 both
// about their middle) over first..last so the pair has the channels'
// relationship. paths: bit 0 the seed paths, bit 1 the solved paths.
// modeFilter < 0 takes every quantity from its channel; 0 a quantity whose
// mode is not 0; > 0 only those whose mode is 1; the others are measured.
// A shot outside a stereo pair changes nothing.
void UpdateStereoPair(QilI* scene, int shot, int first, int last, int direction, int paths, int modeFilter);
