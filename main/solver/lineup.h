// Align Scene: turns an object's checklines (lines drawn over the shot at its
// checkline frame, each parallel to a world axis, on one, or on one with a
// known length) into a camera placement. Thousands of starting placements
// over heading, elevation and roll are each refined by the bounded
// variable-metric minimiser, in parallel; the best survivor (or, asking
// each, the one the user accepts) moves the object's whole solution.
//
// World conventions: Z is up; transforms map row vectors, A then B is A·B.
// The camera looks along its -z axis; image u runs -1..1 across, v -1..1
// down.
#pragma once

#include "core/parallel.h"
#include "core/base/tab.h"
#include "core/transform.h"
#include "core/varmet.h"
#include "core/base/win32.h"
#include "scene/objaxs.h"

class QilI;

// Flag word bits of a checkline.
enum : int { kLineAxisMask = 3, kLineOnAxis = 0x100, kLineHasLength = 0x200 };

struct LineupCheckLine {
  double u1, v1, u2, v2;  // endpoints, lens distortion removed
  int flags;
  int number;  // in the object's lists
};

struct LineupPossibility {
  Tab<LineupCheckLine> lines;
  double aspect = 1;
  double fov = 0.7853981633974483;
  int solveFov = 0;
  double checkLength = 0;
  int lengthLine = -1;
  double heading = 0, elevation = 0, roll = 0;  // start, radians
  Transform pose{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};  // camera to world
  double error = -1;  // -1: not fitted
};

struct Lineup {
  QilI* scene = nullptr;
  HWND parent = nullptr;
  int object = -1;
  int camera = -1;
  int shot = -1;
  int checkFrame = 0;
  Tab<LineupCheckLine> lines;
  double aspect = 1;
  double fov = 0.7853981633974483;
  int solveFov = 0;
  double checkLength = 0;
  int lengthLine = -1;
  int lineCounts[4] = {0, 0, 0, 0};
  int onAxisCounts[3] = {0, 0, 0};
  int elevationStep = 16, headingStep = 15, rollStep = 20;
  Tab<LineupPossibility*> possibilities;
  Transform chosenPose{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  double chosenFov = 0.7853981633974483;
  double chosenError = 0;
  int solutionIndex = 0;
  int possibilityCount = 0;
  // Set by the caller that has views: refreshes them after a move; asks
  // "Is this the desired solution?" with the program's own dialog (Yes, No
  // or Cancel as IDYES, IDNO, IDCANCEL). Null: no refresh, a message box.
  void (*refresh)(QilI* scene) = nullptr;
  int (*ask)(HWND parent, const char* text) = nullptr;

  Lineup() = default;
  Lineup(const Lineup&) = delete;
  Lineup& operator=(const Lineup&) = delete;
  ~Lineup();
};

// Reads the camera, shot, aspect and the oriented lines of the object's
// checklines, undistorted with the camera's lens and field of view at the
// checkline frame. The caller sets scene, object and checkFrame first.
void LineupCollect(Lineup& lu);

// 1 when a solution was accepted (inside one undo step "Align Scene"), 0
// otherwise with the scene as it was. askEach: the user is asked about each
// solution in turn.
int AlignScene(Lineup& lu, HWND parent, int askEach);

// Appends the possibilities of the start grid (heading outermost).
void LineupAddPossibilities(Lineup& lu);
// Fits every possibility (on the pool when there is one).
void LineupFitAll(Lineup& lu);
// Sorts by error, drops the unfitted ones, turns the errors into hpix with
// the image width and drops those of 24 hpix or more.
void LineupKeepSurvivors(Lineup& lu, double width);

// rot(a, b, c) of the placements: heading a, elevation b, roll c.
Transform LineupRot(double a, double b, double c);

class LineupVarMet : public VarMet {
 public:
  explicit LineupVarMet(LineupPossibility* p);
  double ParamLow(int i) override;
  double ParamHigh(int i) override;
  double Evaluate() override;
  // The distances of the line ends from their projected axes (two a line),
  // whose RMS Evaluate gives.
  void Residuals(double* out);
  // Refines a minimised fit by Gauss-Newton steps, keeping it when better.
  void Polish();
  int MaxIterations() override { return 50; }
  int Restarts() override { return 6; }

  // Refines the possibility; 1 when the result is valid (then stored).
  int Fit();
  // The pose T and the projection for the current parameters.
  void UpdatePose();

  LineupPossibility* poss;
  double aspect, invAspect;
  int solveFov;
  Transform perm, unit, startRot;
  double focal;
  Transform pose, inverse;
};

class LineupTaskWorker : public ParallelTask {
 public:
  explicit LineupTaskWorker(Lineup* lu) : lu_(lu) {}
  void Run(int first, int count, int threadIndex) override;

 private:
  Lineup* lu_;
};
