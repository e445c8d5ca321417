// The robust plane of the "Add Card" mode (and the view's other plane
// tools): a search over triples of 3-D points for the plane with the most
// points within a tolerance, each candidate refitted by least squares to its
// inliers, the triples run on the worker pool.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/types/datatypes.h"

class ParallelPool;

// The inlier tolerance for points seen from camera: 0.02 (0.04 wider) of
// the widest spread of the points across the central line of sight, taken
// at their median distance.
double CardPlaneTolerance(const std::vector<Vector>& points, const Vector& camera, bool wider);

// The plane n·X = d (unit n) through points a, b, c of the list refitted to
// every point within tolerance of it: the number of those inliers (flags
// one byte per point, 1 inlier), or 0 for a triple without a plane or a
// failed solve. quality: the inliers' RMS distance with four or more,
// minus the triangle's area with three (smaller is better).
int EvaluateCardTriple(const int triple[3], const std::vector<Vector>& points, Vector* n, double* d, double* quality,
                       std::vector<uint8_t>* flags, double tolerance);

// The plane of the most points within the tolerance (equal counts: the
// better quality): every triple for four to six points, 100 random ones
// (from the program's generator) for more, the single one for three. False
// for fewer than three points or when no triple gives a plane; flags always
// get one byte per point.
bool FitCardPlane(const std::vector<Vector>& points, Vector* n, double* d, std::vector<uint8_t>* flags,
                  const Vector& camera, bool widerTolerance, ParallelPool* pool);
