// Stereo estimation: the starting solution of a stereo pair (a left object
// and its right partner) from one frame, where both cameras of the rig see
// the scene at once. A grid of rig configurations (baseline direction and
// elevation, the secondary camera's vergence, tilt and roll, the field of
// view and the ratio of the two focal values) is fitted against the
// crosslinked tracker pairs by a bounded minimiser, on the pool; the best
// one seeds every pair with one triangulated position, both cameras' fields
// of view and both poses at the seeding frame. The baseline is 1.
#pragma once

#include <vector>

#include "core/base/str.h"

struct Crank;
struct CrankObject;
struct CrankTracker;

// fom (lower is better), distance, direction, elevation, vergence, tilt,
// roll (radians), focal (1/tan(FOV/2) of the camera whose field of view was
// tried) and ratio (the other camera's focal over it).
struct DualSeedConfig {
  double v[9] = {1e30, 1, 0, 0, 0, 0, 0, 1, 1};
  double& fom() { return v[0]; }
};

struct DualSeedPair {
  double left[2], right[2];  // image positions on the seeding frame
  CrankTracker* lt;
  CrankTracker* rt;
  int far;
};

struct DualSeedObs {
  double left[2], right[2];
  int far;
};

struct DualSeedContext {
  Crank* crank = nullptr;
  int leftObj = -1, rightObj = -1;
  CrankObject* L = nullptr;
  CrankObject* Q = nullptr;
  Str name;
  double aspect = 1, invAspect = 1;
  double worldSize = 1;
  int slow = 0;
  int F1 = 0, F2 = 0;
  int identiFOV = 0;
  int dominance = 0;
  int listRight = 0;  // the tried fields of view are the right camera's
  int ratioFree = 0;
  double dirRange[3] = {-10, 10, 5}, elevRange[3] = {-8, 8, 4};  // degrees
  int fixedMask = 0;  // 2 direction, 4 elevation fixed
  // Vergence, tilt and roll held at these values (radians) where heldAxes
  // has their bit (8, 0x10, 0x20).
  int heldAxes = 0;
  double heldValue[6] = {};
  int moving = 0;  // L is a moving object: the rig comes from its cameras
  std::vector<double> fovs;  // degrees
  std::vector<DualSeedPair> pairs;
  std::vector<DualSeedObs> obs;
  std::vector<DualSeedConfig> configs;
};

// 1 when the pair (left object objRow and its right partner) received a
// starting solution; 0 otherwise, the reason in the solver output (none when
// the object is no left side of a pair, or without a seed pair).
int DualSeed(Crank* crank, int objRow);
// The configuration error: the RMS image residual (vertical residuals over
// the aspect) of the observations triangulated through the rig.
double DualConfigError(const DualSeedContext& c, const DualSeedConfig& k);
// Fits one configuration in place and sets its fom.
void EvaluateDualConfig(const DualSeedContext& c, DualSeedConfig* k);
// A point through the rig from the dominant camera's and the secondary's
// image positions; false for a pair of parallel rays (then the far rule).
void DualTriangulate(const DualSeedContext& c, const DualSeedConfig& k, const double* left,
                     const double* right, int far, double* out);
// The secondary camera's world pose (camera to world rotation and centre)
// in the rig frame, where the dominant camera sits at the origin.
void DualSecondaryPose(const DualSeedContext& c, const DualSeedConfig& k, double* rot,
                       double* centre);
