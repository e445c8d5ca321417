// Synthetic match-move problems with known ground truth, a development
// tool: a camera path (dolly, pan, zoom, tripod), 3-D points in front of
// it, a focal length and k1/k2 radial distortion, 2-D tracks with Gaussian
// noise and gaps. The problem is held in the bundle-adjuster file's terms
// (solver/tests/bundlefile.h) and can be written with the truth and the
// tracks as text beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "solver/tests/bundlefile.h"

// kTraverse: a sideways track of 0.2 units a frame past points spread along
// it, so each point is seen on about a hundred frames whatever the length.
// kLattice: the camera, never turning, steps a quarter unit at a time over a
// grid of positions in one plane (rows of eight, back and forth), and every
// point sits on a 1/16 lattice at a depth of 8, 16 or 32. With a power-of-two
// image size, the focal half the width, no distortion and no noise, every
// projection is a short binary fraction, so the markers (and the
// observations made from them) are exact: the true solution has no error.
enum class SynthPath { kDolly, kPan, kZoom, kTripod, kTraverse, kLattice };

struct SynthOptions {
  SynthPath path = SynthPath::kDolly;
  int frames = 30;
  int points = 60;
  int width = 1920, height = 1080;
  double focal = 1500;  // pixels, at the first frame
  double k1 = -0.05, k2 = 0.01;
  double noise = 0.5;  // pixels, standard deviation on x and y
  double gap = 0.02;   // chance per frame that a track starts a gap of 1 to 5 frames
  int seenOn = 0;      // frames a track may span from a random first frame; 0: the whole shot
  uint32_t seed = 1;
};

struct SynthProblem {
  BundleProblem truth;    // the true cameras and points; no markers
  BundleProblem problem;  // the same with the noisy, gappy markers
  std::vector<double> focal;  // per camera: the true focal (varies on a zoom path)
  std::vector<double> residual;  // per marker: x, y of marker minus true projection
};

// The problem file holds one focal: a zoom path's problem carries the first
// frame's, its truth the focal of every frame.
SynthProblem MakeSynthProblem(const SynthOptions& o);

// The exact lattice shot the solver tests share: 24 frames, 50 points,
// 2048 x 1024 with the focal at half the width, no distortion, no noise
// and no gaps, so every marker is an exact float.
inline SynthOptions LatticeShotOptions() {
  SynthOptions o;
  o.path = SynthPath::kLattice;
  o.frames = 24;
  o.points = 50;
  o.width = 2048;
  o.height = 1024;
  o.focal = 1024;
  o.k1 = o.k2 = 0;
  o.noise = 0;
  o.gap = 0;
  return o;
}
// The pixel position of X through camera c of p with focal `focal`; false
// behind the camera.
bool SynthProject(const BundleProblem& p, const BundleProblem::Camera& c, double focal,
                  const double* X, double* px);
// The square root of the mean of dx² + dy² over the markers' residuals.
double SynthRMS(const SynthProblem& s);

// <stem>.bundle (the problem), <stem>.truth.txt and <stem>.tracks.txt.
bool WriteSynthProblem(const SynthProblem& s, const std::string& stem, std::string* error);
