// The flex solver: places a flex's chain of R 3-D control points so that
// their projections lie on the flex's 2-D curves in every usable frame of
// the cameras the curves are drawn on, while the chain stays smooth, evenly
// spaced and held at its start and end points.
//
// Units: every position is divided by the flex scale s (the geometric mean
// of the curves' cameras' world sizes). Transforms map row vectors
// (p' = p·R + t). Camera space looks along -Z, +X right, +Y up; a point
// (X, Y, Z) projects to w = -Z, u = f·X / w, v = -f·a·Y / w, f the focal
// factor 1 / tan(fov / 2) and a the image aspect. Image distances are
// measured in isotropic coordinates (u, v / a), the image width 2 units.
// Trace lines go to the debug trace through DebugLog.
#pragma once

#include <memory>
#include <vector>

#include "core/transform.h"
#include "curves/solve/pentasolve.h"
#include "scene/types/datatypes.h"

class QilI;

// Point counts of a solved flex: fewer than the least leaves the flex as it
// is, more than the most is cut to it.
constexpr int kMinFlexPoints = 2;
constexpr int kMaxFlexPoints = 4096;

// One frame's undistorted curve polyline, about a sample per pixel.
struct CurveSamples {
  std::vector<Point> at;    // isotropic image coordinates, in curve order
  std::vector<float> seg;   // seg[k]: distance from sample k to k + 1; the last 0
  int Count() const { return static_cast<int>(at.size()); }
};

// The last nearest sample of a point in a frame: -1 none.
struct CurveMatch {
  int index = -1;
  Point at{0, 0};
};

struct FlexPointStats {
  double residualSq = 0;
  int residuals = 0;
  double imageSq = 0;
  int images = 0;
};

// One curve of the flex over its camera's shot range.
struct FlexCurveData {
  int curve = -1;
  int host = -1;  // flex's host object, -1 none
  int camera = -1;
  int hosted = 0;
  int shot = -1;
  int first = 0, last = -1, frames = 0;
  double aspect = 1, invAspect = 1;
  double scale = 1;
  int width = 0;  // image width in pixels
  // Per frame v (absolute frame first + v).
  std::vector<char> usable;
  std::vector<double> focal;
  std::vector<Transform> camera2flex;  // camera in the flex's frame, translation in solver units
  std::vector<Transform> projection;   // flex frame to (u·w, v·w, w)
  std::vector<CurveSamples> samples;   // empty where not usable
  // Per usable frame: R matches, one per point.
  std::vector<std::vector<CurveMatch>> matches;
};

class FlexSolver {
 public:
  explicit FlexSolver(QilI* scene) : scene(scene) {}

  // Gathers cameras, projections, samples, the re-spaced start and the
  // weights; leaves CurveCount() 0 when there is nothing to solve (no
  // curves, a point count below 2, fewer than two distinct seed points).
  void Setup(int flex);
  int CurveCount() const { return static_cast<int>(curves.size()); }
  // The natural splines through the points over t_i = i / (R - 1).
  void UpdateSpline();
  Vector SplineAt(double t) const;
  // Iterates from the set-up points and writes the flex's error (hpix).
  void Solve();
  // One iteration: 1 to go on, 0 once the step size has run out.
  int Iterate();
  // Replaces the flex's solved points by the points times s.
  void WriteBack();

  // One evaluation of the points: the statistics and the normal equations.
  void BuildEquations();
  // The RMS residual and the RMS image distance of the last evaluation.
  void Errors(double* error, double* imageError) const;

  QilI* scene;
  int flex = -1;
  double scale = 1, invScale = 1;
  int pointCount = 0;
  std::vector<Vector> points, secondDerivs, backup, step;
  std::vector<double> params;
  std::vector<std::unique_ptr<FlexCurveData>> curves;
  double stepSize = 0;
  int successes = 0;
  double bestError = 0, bestImageError = 0;
  int iteration = 0;
  std::vector<FlexPointStats> stats;
  BlockPenta equations;
  Vector start{0, 0, 0}, end{0, 0, 0};
  int startMode = 1, endMode = 1;
  double stretchWeight = 0, stiffnessWeight = 0, endWeight = 0;

 private:
  std::unique_ptr<FlexCurveData> SetupCurve(int curve, int host);
  void SetupFrame(FlexCurveData* c, int v);
  void StartPoints();
  Vector Tangent(int i) const;
  void DataTerms(int i);
  void EndTerm(int i, const Vector& target, int mode);
  void StretchTerm(int i);
  void StiffnessTerm(int i);
};

// Solves one flex (a row of table 11), or every flex in table order with
// -1. Every change goes through the scene, inside the caller's hold.
void SolveFlexes(QilI* scene, int flex);
