// The pinning solve: places a mesh relative to the camera at its pin frame
// so that its pinned points project onto their marks in the image. A bounded
// least-squares fit with the variable-metric minimiser, whose parameters are
// chosen from the pin flags and from how many equations the pins give, so
// that nothing the pins cannot determine is ever fitted.
//
// Image coordinates: u from -1 at the left to +1 at the right, v from -1 at
// the top to +1 at the bottom; the camera looks along its -z axis; points
// are row vectors (p·R + t). It touches no scene data: the caller fills it,
// solves and reads the answer out.
#pragma once

#include "core/base/tab.h"
#include "core/transform.h"
#include "core/varmet.h"

// Pin flag bits.
enum : int {
  kPinRollFree = 1,
  kPinTiltsFree = 2,
  kPinFovFree = 8,
  kPinScaleX = 16,
  kPinScaleY = 32,
  kPinScaleZ = 64,
};

struct PinPoint {
  double x, y, z;  // mesh coordinates
};
struct PinMark {
  double u, v;  // image
};

class Ruveve : public VarMet {
 public:
  ~Ruveve() override = default;

  double ParamLow(int i) override { return low[i]; }
  double ParamHigh(int i) override { return high[i]; }
  int DerivMode(int i) override { return 2; }
  double Evaluate() override;
  double DerivStep() override { return 1e-5; }

  // Chooses the parameters, minimises from the start placement and evaluates
  // once more at the result. The minimiser's result (non-zero on success);
  // 0 without a solve when the start placement has the mesh origin in the
  // camera's z = 0 plane, where its direction cannot be expressed.
  int Solve();
  int ParamCount() const { return addresses.Count(); }

  // Filled by the caller.
  int pinFlags = 0;
  double aspect = 1;
  Tab<PinPoint> points;
  Tab<PinMark> marks;
  Transform start{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};  // mesh to camera
  double fov = 1;  // horizontal, radians

  // The answer (and the working state).
  int pinCount = 0;
  Transform current{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  double startDistance = 0;
  Tab<double> low, high;
  Tab<double*> addresses;
  int fovFree = 0, scalesFree = 0;
  double fKept = 1, fUsed = 1, fa = -1, minusOne = -1;
  double sx = 1, sy = 1, sz = 1, s = 1;
  double dx = 0, dy = 0, dz = -1, k = 1;
  double tiltA = 0, tiltB = 0, roll = 0;

 private:
  void ChooseParams();
  void AddParam(double* field, double lo, double hi);
};
