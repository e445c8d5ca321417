// The 360-VR camera resection optimiser. A 360-VR camera sees every
// direction, so its pose at a frame follows from the directions in which it
// sees trackers with solved positions, without a lens: for a trial position
// the directions towards the points are fitted by the nearest rotation onto
// the observed directions, and the misfit is the cost a bounded minimiser
// (VarMet) lowers; VRChurchTask runs the minimiser from many starts on the
// pool and keeps each thread's best.
#pragma once

#include "core/matrix.h"
#include "core/parallel.h"
#include "core/varmet.h"

// One worker's optimiser. Parameters: the camera position in the
// normalised frame (P stored as (P − centre) / scale), each in [-1, 1],
// central differences.
class VRChurchOpt : public VarMet {
 public:
  ~VRChurchOpt() override = default;
  double ParamLow(int) override { return -1; }
  double ParamHigh(int) override { return 1; }
  int DerivMode(int) override { return 2; }
  // sqrt(3·Σ|o_i − R·a_i|² / n) at the trial position, plus 2 when the
  // nearest orthogonal fit R is a reflection; 4 when the pseudo-inverse
  // fails, 2 when the decomposition does. Leaves R in `rot`.
  double Evaluate() override;

  // Fills the data: n trackers with their positions (scene units), observed
  // unit directions in camera space and far flags; centres the positions of
  // the trackers that are not far on their mean and scales them by the
  // inverse of the largest distance from it (0 when every point coincides);
  // far trackers keep their direction.
  void Load(int n, const double* points, const double* observed, const unsigned char* far);
  int NearCount() const { return count - farCount; }

  int count = 0, farCount = 0;
  Tab<double> obsDir;  // 3 per tracker
  Tab<double> pts;     // 3 per tracker, normalised frame
  Tab<unsigned char> isFar;
  double centre[3] = {0, 0, 0};
  double scale = 0;
  double rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // world directions to camera directions
  Matrix A, pinvA, O, M, U, D, V;
};

// Per worker thread: its optimiser and its best result.
struct VRChurchSlot {
  VRChurchOpt* opt = nullptr;
  double rot[9] = {};
  double pos[3] = {};  // scene units
  double cost = 2.0;
  int start = -1;
};

class VRChurchTask : public ParallelTask {
 public:
  // Runs the thread's optimiser from starts first .. first + count − 1
  // (when it has more than two trackers that are not far) and keeps the
  // lowest converged cost; an equal cost keeps the earlier start.
  void Run(int first, int count, int threadIndex) override;

  const double* starts = nullptr;  // 3 per start, normalised frame
  VRChurchSlot* slots = nullptr;   // one per worker thread
};
