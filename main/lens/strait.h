// Strait: lens calibration from lines that are straight in the world. A
// script collects, for one camera or moving object, lines of image points
// along straight edges. A straight 3-D line and the camera centre span a
// plane, so once the lens model turns each point into a viewing ray, the
// rays of one line must lie in one plane: the error is how far (in the
// image) each point lies from the best plane of its line's rays, and the
// base's lens, centre and tilt fits drive it down.
//
// Points are normalised image coordinates (u, v each -1 .. 1). Everything
// runs on the calling script's thread except RMSErr's per-line work, which
// spreads over the pool; the lines and the lens state are only read then.
#pragma once
#include <vector>

#include "core/alignedarray.h"
#include "core/varmet.h"
#include "lens/lenssolver.h"

class QilI;
class Strait;

struct StraitLine {
  Strait* owner = nullptr;
  std::vector<double> points;  // u, v pairs in the order they were added
  int Count() const { return static_cast<int>(points.size() / 2); }
};

// The closest point to an observed image point along one plane: a
// one-parameter search over the angle theta (radians, -1 .. 1) of the
// direction cos(theta) a + sin(theta) b, whose image is compared with the
// observed point in half image widths, squared.
class StraitClose : public VarMet {
public:
  explicit StraitClose(Strait* owner) : owner(owner) {}
  double ParamLow(int) override { return -1.0; }
  double ParamHigh(int) override { return 1.0; }
  int DerivMode(int) override { return 2; }
  double DerivStep() override { return 2.5e-7; }
  double Evaluate() override;

  Strait* owner;
  double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};  // unit vectors spanning the plane
  double p[2] = {0, 0};                       // the observed point
};

// Scratch of one pool thread, reused for every line it measures; grown only.
// Every part sits on cache lines of its own, so threads never share one.
struct alignas(64) StraitWork {
  explicit StraitWork(Strait* owner) : close(owner) {}
  AlignedArray<double> rays;     // n x 3, one unit ray per row
  AlignedArray<double> decomp;   // the copy the decomposition overwrites
  double rightVectors[9] = {0};  // V, row-major: column j belongs to singular value j
  double singular[3] = {0};
  double svdScratch[3] = {0};
  double normal[3] = {0};
  StraitClose close;
};

class Strait : public QmLensSolver {
public:
  // The object's row; one work area per pool thread at this moment.
  Strait(QilI* scene, int object);
  ~Strait() override;

  // The object's tracker list in stored order.
  void GetTrackers(std::vector<int>* rows) override;
  // sqrt(sum of line errors / their degrees of freedom): pixels of the
  // shot's width, and half image widths. 0 without lines of three points or
  // without a lens model.
  void RMSErr(double* pixels, double* normalised) override;

  // The error sum of one line (squared half widths) in `work`; adds its
  // degrees of freedom (points - 2) to *dof. 0 and nothing added for fewer
  // than three points or a decomposition that did not converge. Needs a
  // lens model.
  double LineError(const StraitLine& line, StraitWork& work, double* dof);
  // The RMS of line i in half image widths (first work area); 0 for a line
  // of fewer than three points. i must be a line's index.
  double LineRMS(int i);

  void AddLine();
  // Appends to the last line; dropped when there is none.
  void AddPoint(double u, double v);
  // Removes the last line when it has at most two points.
  void CullLine();
  int LineCount() const { return static_cast<int>(lines.size()); }
  int WorkCount() const { return static_cast<int>(works.size()); }

  std::vector<StraitLine*> lines;
  AlignedArray<double> lineErrors, lineDofs;  // per line, written by RMSErr
  std::vector<StraitWork*> works;
};
