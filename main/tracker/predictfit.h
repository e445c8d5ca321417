// The steady-camera prediction of a tracker's position: a least-squares
// fit of a parabola in time through up to 8 earlier valid positions,
// evaluated at the frame being predicted.
#pragma once

// One valid position behind the frame: k the frame offset from it
// (negative for a forward tracker), (u, v) normalised, offset included.
struct PredictionSample {
  int k;
  double u, v;
};

constexpr int kMaxPredictionSamples = 8;

// Samples nearest first, n of them (1 to kMaxPredictionSamples). Each is a
// row (t^2, t, 1) with t = k / 8; two samples get the extra row (1, 0, 0)
// = 0, a straight line. The prediction is the constant coefficient of each
// fit (SVD, relative threshold 1e-6), clamped to [-2, 2]; one sample, or a
// failed solve, gives the nearest sample. False only when n < 1.
bool FitSteadyPrediction(const PredictionSample* samples, int n, double out[2]);
