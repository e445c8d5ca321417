// The image stabiliser's rotation paths of a shot: the actual path measured
// from 2-D trackers (shot field 56), the reference path smoothed or pegged
// from it (field 57), and the auto-scale that keeps stabilised frames
// covered. Angles are (pan, tilt, roll) in radians for
// R = Ry(pan) · Rx(tilt) · Rz(roll), x right, y up, looking along -z.
// Callers open the undo hold.
#pragma once

#include "core/base/tab.h"
#include "scene/types/datatypes.h"

class QilI;

// The measurement of the stabilised output through the preprocessor's warp
// (frame fetch description and warp map), which lies above the scene
// objects. Start-up installs it; without it auto-scale changes nothing but
// its reset to scale 1.
struct StabWarpHook {
  // The bounds (x0, y0, x1, y1) of the output frame's border and the source
  // position of its centre, in normalised source coordinates; false when no
  // warp can be prepared.
  bool (*outputBounds)(QilI* scene, int shot, int frame, double box[4], double centre[2]) = nullptr;
};
void InstallStabWarp(const StabWarpHook& hook);

// The camera of a shot: the object row hosting itself on that shot, or -1.
int ShotCameraRow(QilI* scene, int shot);

void MakeStabilizeActual(QilI* scene, int shot);
void UpdateShotStabilizer(QilI* scene, int shot);
void ImportShotStabFOV(QilI* scene, int shot);
// which 0 the actual path, 1 the reference.
void ClearShotStabPath(QilI* scene, int which, int shot);
// path[f] for f in first..last goes to element f of a new list of last + 1
// elements (earlier ones (0, 0, 0)) at field 56 + which.
void PutShotStabPath(QilI* scene, int which, int shot, const Tab<Vector>& path, int first, int last);
double GetShotStabFOV(QilI* scene, int shot, int frame);
// m: a rotation stored column by column (possibly scaled). Divides by the
// first column's length s when |s - 1| > 1e-10, writes (pan, tilt, roll),
// stores s through scale when given; returns s.
double RotationToPanTiltRoll(double* m, Vector* out, double* scale);

// The low-pass filters of the reference path over a sequence of samples.
class StabPathFilter {
public:
  double rate = 24;  // frames (fields) per second
  // One cut-off frequency (cycles per second) for the whole sequence.
  void FilterConstant(const Tab<double>& in, Tab<double>* out, double frequency) const;
  // A cut-off per sample.
  void FilterVariable(const Tab<double>& in, const Tab<double>& frequencies, Tab<double>* out) const;
};

void AutoScaleShotStabilizer(QilI* scene, int shot);
