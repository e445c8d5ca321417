// The far-point objective of a tripod start: every tracker seen on both
// start frames is placed on the mean of its two rays at the world size, and
// a guess of the rotation between the frames (and of the zoom ratio) is
// judged by how well those points reproject. FarMet minimises it within
// bounds. Rotations: R = Ry(pan)·Rx(tilt)·Rz(roll) carries first-frame
// camera coordinates into the second's; cameras look down -Z, Y up.
#pragma once

#include <vector>

#include "core/varmet.h"

// The trackers usable on both start frames, undistorted, normalised.
struct TripodPairs {
  double aspect = 1, invAspect = 1;
  double worldSize = 1;      // D: the distance the points are placed at
  std::vector<double> uv1;   // (u, v) on the first start frame, per pair
  std::vector<double> uv2;   // (u, v) on the second
  std::vector<double> pts;   // placed points, first-frame camera coordinates
  std::vector<int> tracker;  // index in the object's tracker list
  int Count() const { return static_cast<int>(tracker.size()); }
  void Add(int index, double u1, double v1, double u2, double v2);
};

struct TripodConfig {
  double fom = 0;
  double head = 0, alt = 0;            // always 0, kept for the log line
  double tilt = 0, pan = 0, roll = 0;  // radians
  double focal = 1;                    // F = 1 / tan(hfov / 2) of the first frame
  double zoom = 1;                     // Z: the second frame's focal is F·Z
};

// R = Ry(pan)·Rx(tilt)·Rz(roll), row by row.
void TripodRotation(double tilt, double pan, double roll, double R[9]);
// The inverse: tilt, pan, roll of a rotation (row by row).
void TripodAngles(const double R[9], double* tilt, double* pan, double* roll);

// The root-mean-square reprojection distance per observation (half-width
// units) of the configuration; fills pairs->pts. NaN without pairs.
double TripodFarFOM(TripodPairs* pairs, const TripodConfig& config);

class FarMet : public VarMet {
 public:
  // zoomFree: the zoom ratio is a fourth parameter in [0.5, 2]; otherwise
  // `zoom` holds.
  FarMet(TripodPairs* pairs, double focal, double zoom, bool zoomFree);
  double ParamLow(int i) override { return bounds[i]; }
  double ParamHigh(int i) override { return bounds[i + 4]; }
  double Evaluate() override;
  int ParamCount() const { return zoomFree ? 4 : 3; }
  // Minimises from the configuration's angles (and zoom); the best value is
  // fval, the configuration with it is returned.
  TripodConfig Run(const TripodConfig& start);

 private:
  TripodConfig Config() const;
  TripodPairs* pairs;
  double bounds[8];
  bool zoomFree;
  double focal, zoom;
};
