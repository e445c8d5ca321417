// Stand-in for the card-plane fit of the placing and card modes: a
// least-squares plane that keeps every point. The robust fit (points seen
// from the eye, outliers dropped) replaces it.
#pragma once

#include <vector>

// The plane n . p = offset through three or more points (x, y, z each):
// its unit normal and offset and a keep flag per point; false when the
// points span no plane. `eye` is where the points are seen from.
bool FitCardPlane(const std::vector<double>& points, const double eye[3], double normal[3], double* offset,
                  std::vector<char>* keep);
