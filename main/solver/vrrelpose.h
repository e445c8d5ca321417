// The figure of merit of a candidate relative pose of two 360-VR frames for
// the automatic estimation: every pair of rays triangulated, and the angles
// between the triangulated points and the observed rays measured.
#pragma once

#include <cstdint>
#include <vector>

// The pairs of one frame pair. Rays come from equirectangular (x, y).
struct VRRelPoseData {
  int altAxis = 0;           // 0: the sine of the altitude goes to the up axis
  std::vector<double> t1st;  // x, y per pair on the first frame
  std::vector<double> t2nd;  // x, y per pair on the second frame
  std::vector<uint8_t> isFar;
  std::vector<double> pts;  // written: 3 per pair, first camera's coordinates
  int Count() const { return static_cast<int>(isFar.size()); }
};

// 1 when p points away from the unit ray d (p·d <= 0 once p is made unit),
// else the squared sine of the angle between them.
double RayAngleError(const double* p, const double* d);

// pose: fom, head, alt, three angles (radians), as the search keeps them;
// fom is not read. The second camera sits at the unit baseline T of head
// and alt, and sees a direction e of the first camera as Rᵀ·e. Returns
// sqrt(Σ errors / pairs) and fills pts (a Far pair: the unit mean
// direction). With no pairs it returns a figure every real pose beats.
double EvalRelPoseVR(VRRelPoseData* data, const double* pose, int allFar);
