// Automatic estimation: the first piece of a solution for an object in
// Automatic mode. From the two starting frames F and S (solver/initframe.h)
// a brute-force search over configurations of the second camera (heading
// and altitude of its unit offset from the first, three turning angles, a
// field of view and, for zoom lenses, a focal ratio), each optimised
// locally, finds the relative placement; the trackers seen on both frames
// are triangulated and become the object's first solved trackers, with a
// posed first frame and, for an unknown lens, its field of view.
//
// The first camera sits at the origin looking down -z (x right, y up). The
// second camera's centre is P = (cos h cos t, sin t, sin h cos t) with level
// motion and (cos h cos t, sin h cos t, sin t) with a vertical hint; its
// orientation Rw = Ry(ang1)·Rx(ang0)·Rz(ang2) maps world offsets from P to
// its camera coordinates.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/vrrelpose.h"

struct Crank;
struct CrankObject;

struct AutoSeedConfig {
  double fom = 1e30;
  double head = 0, alt = 0;        // radians
  double ang[3] = {0, 0, 0};       // tilt, pan, roll of the second camera
  double focal = 1;                // 1 / tan(FOV / 2) of the first frame
  double ratio = 1;                // the second frame's focal over the first's
};

struct AutoSeedContext {
  Crank* crank = nullptr;
  int obj = -1;
  int F = -1, S = -1;
  int level = 1;    // the second camera moves in the horizontal plane
  int zooming = 0;  // the ratio is solved
  int isVR = 0;
  double aspect = 1;
  const int* stop = nullptr;
  // The seed set: per tracker u, v on F then on S, far flag, index in the
  // object's tracker list, and its triangulated position.
  std::vector<double> uv;
  std::vector<uint8_t> far;
  std::vector<int> index;
  std::vector<double> pts;
  // A 360-VR shot's pairs as equirectangular rays, filled from uv and far
  // by PrepareVR; its configuration error is the relative-pose figure.
  VRRelPoseData vr;
  int Count() const { return static_cast<int>(index.size()); }
  void PrepareVR();
};

// The search grid, (start, end, step) in degrees, by direction hint (0 Auto,
// 1 Left, 2 Right, 3 Upwards, 4 Downwards, 5 Push In, 6 Pull Back), the
// slow-but-sure setting and a 360-VR shot; the fields of view to try.
void AutoSeedHeadingRange(int hint, int slowSure, int isVR, double out[3]);
void AutoSeedAltitudeRange(int slowSure, int isVR, double out[3]);
std::vector<double> AutoSeedFovList(int slowSure);
// Every configuration of the grids, heading outermost, field of view
// innermost.
std::vector<AutoSeedConfig> AutoSeedConfigs(const double head[3], const double alt[3],
                                            const std::vector<double>& fovs, double ratio);
// The second camera's unit centre, in the first camera's axes (a 360-VR
// shot's heading 0 is straight ahead, -z, rather than +x).
void AutoSeedSecondPosition(const AutoSeedContext& c, const AutoSeedConfig& k, double P[3]);

// The RMS reprojection error of K over the seed set (for a 360-VR shot the
// relative-pose figure of its rays); leaves the seed set's triangulated
// positions in c.pts.
double ConfigError(AutoSeedContext& c, const AutoSeedConfig& k);
// Optimises K in place: its angles (and ratio), then, when that comes out
// at 0.025 or better, heading and altitude too. Sets K's fom.
void EvaluateConfig(AutoSeedContext& c, AutoSeedConfig* k);
// The search over `configs` on the pool (or in order on the caller), with
// the lowest fom winning and, between equal ones, the earliest; fom -1 when
// a stop request ended it.
AutoSeedConfig AutoSeedSearch(AutoSeedContext& c, const std::vector<AutoSeedConfig>& configs);

// Sets back to unsolved the seeded trackers that say least about depth:
// those whose direction is nearly square to the camera's motion P, then
// those beyond min(4·W, 80). At least 12 and at least half of the set stay;
// a locked or linked tracker always stays.
void AutoSeedTrimSet(CrankObject* o, const AutoSeedContext& c, const double* P, double W);

// The automatic estimation of object `obj`: 1 when it received a starting
// solution; 0 when it could not start (no trackers, no starting frames,
// fewer than four trackers shared by them) or the search was stopped.
int AutoSeed(Crank* crank, int obj);
