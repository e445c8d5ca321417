// Generated shots for the end-to-end tests and benchmarks of an Automatic
// solve: a camera path at 1920 x 1080 past random points, tracks projected
// from the truth with Gaussian noise, gaps and erratic jumps as asked, put
// into a scene (a 360-VR shot sees points on every side as directions, its
// noise an angle of noisePx · 2π/1920 a tangent axis); the solve through the solve entry measured against the truth
// after a similarity fit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "solver/tests/crankscene.h"

struct Shot {
  const char* name = "dolly";
  bool pan = false;       // a turning camera that moves little
  double travel = 6;      // length of the camera path
  int frames = 30;
  int points = 60;
  double fovDeg = 50;
  int lensMode = 1;       // 0 Known, 1 Fixed Unknown, 2 Zooming Unknown
  double zoom = 0;        // focal grows by this fraction over the shot
  double noisePx = 0.3;
  double gap = 0;         // chance per frame that a track starts a gap of 1 to 5 frames
  double erratic = 0;     // fraction of tracks with jumps of 20 px on some frames
  double outlier = 0;     // fraction of tracks that follow a point sliding 2 along x
  bool autoRun = false;   // the automatic run: initial solve, tracker clean-up, refine
  double wild = 0;        // share of the markers placed 1e6 px to the right
  int decimate = 1;
  bool vr = false;        // an equirectangular 360-VR shot: points all round, no lens
  bool tripod = false;    // the camera turns on the spot, solved in Tripod mode
  double screenLocked = 0;  // fraction of tracks (the last ones) held still on the image
  // Above 0: after the solve, Clean up trackers deletes the trackers whose
  // solved error reaches this many hpix, and the camera is refined.
  double cleanupHpix = 0;
  // After the solve, Clean up trackers with the scene's own settings (a new
  // scene's are the preferences' defaults), and the camera is refined.
  bool cleanupAsSet = false;
  bool automatic = false;  // trackers made by the auto-tracker (so with autoRun)
  // Above 0: from this frame on, one tracker (the first whose two points
  // stay well inside the image) follows a point half as far again from the
  // camera, 9 px right and 6.3 px down (11 px) of its own on that frame.
  int jumpAt = 0;
  uint32_t seed = 7;
};

struct Truth {
  std::vector<double> centre;  // 3 per frame
  std::vector<double> fov;     // degrees, per frame
  std::vector<double> rot;     // 9 per frame, world to camera
  std::vector<double> points;  // 3 per tracker
  std::vector<int> rows;
  int markers = 0;             // on solve frames
  int jumper = -1;             // the generated point whose tracker jumps
};

struct Outcome {
  std::vector<std::string> lines;
  std::vector<double> values;
  int result = 0;
  int solveFrames = 0, solvedFrames = 0;
  double ate = 0, pathLength = 0, fovErrDeg = 0, pointErr = 0, rmsHpix = 0, floor = 0;
  double turnErrDeg = 0;  // the largest error of a frame's turn from the first solved one
  double focalErr = 0;    // the largest relative error of the focal length
  int trackersLeft = 0, outliersLeft = 0;  // of the generated ones, after a clean-up
  int lockedLeft = 0;                      // screen-locked ones left
  std::vector<int> pointsLeft;             // the generated points whose trackers are left
  int jumper = -1;                         // as in Truth
  std::vector<std::string> firstLines;     // the first solve's output
  // After the first solve: the largest FOV error (degrees) and each
  // generated tracker's written-back error in hpix (-1 unsolved).
  double firstFovErrDeg = 0;
  std::vector<double> firstErrHpix;
};

// Puts the shot into the scene (its camera in Automatic) and returns the truth.
Truth MakeShot(CrankScene& s, const Shot& shot, uint32_t seed);
// The least-squares similarity taking points a onto b (3 a row): the RMS of
// the fitted distances, the fitted points in `fitted`.
double SimilarityFit(const std::vector<double>& a, const std::vector<double>& b,
                     std::vector<double>* fitted);
// Generates the shot with its seed, solves it and measures it.
Outcome SolveShot(const Shot& shot);
