// Auto-place: gives a solved camera a coordinate system of its own. It finds
// the dominant plane among the camera's solved trackers (random triples,
// each refitted to its inliers and scored), makes it the ground (or a wall),
// turns the in-plane axes onto rows of features, puts the origin where the
// points are densest, sizes the scene from its distance constraints or the
// spread of the plane, moves the whole solution and locks the plane's
// trackers where they now are, so later solves keep the system.
//
// Every read and write of tracker and object values goes through the phase;
// the scene's structure (tracker lists, hosts, owners) is read directly.
// The trials are scored on the pool; every random draw happens on the
// calling thread, in one sequence, so the result does not depend on the
// thread count.
#pragma once

#include <atomic>

#include "core/matrix.h"
#include "core/parallel.h"
#include "core/base/tab.h"
#include "core/base/win32.h"
#include "scene/objaxs.h"

class Phase;

struct AutoPlacePoint {
  double x, y, z;  // solved position
  int tracker;     // row
};

struct PlaneTrial {
  int i0 = 0, i1 = 0, i2 = 0;  // indices into the points, i0 < i1 < i2
  int inliers = 0;
  double nx = 0, ny = 0, nz = 0, d = 0;  // the plane n·p = d
  double rms = 0;
  double score = 0;
};

// The working state of one assignment: set up empty (phase set), used for one
// AssignAutomaticCoords call and destroyed.
struct AutoCoordSys {
  Phase* phase = nullptr;
  int camera = -1;
  int requested = -1;
  int selectedOnly = 0;
  int usable = 0;  // G
  Tab<AutoPlacePoint> points;  // selected first
  int selectedCount = 0;
  int population = 0;  // n: the points trials are drawn from
  int bestTrial = -1;
  Tab<int> members;  // plane members, indices into points
  int memberCount = 0;
  double origin[3] = {0, 0, 0};
  double normal[3] = {0, 0, 0};
  double offset = 0;  // the plane is normal·p = offset
  double axisU[3] = {0, 0, 0};
  double cameraPos[3] = {0, 0, 0};
  double threshold = 0;  // τ
  double yrng = 0;
  double maxPenalty = 0;
  double logRatioSum = 0;
  int distanceCount = 0;
  Tab<PlaneTrial> trials;
  // The size factor applied (1 when the plane had no members).
  double sizeFactor = 1;
};

// 1 on success, 0 on a refusal or failure (shown in a message box with the
// given parent; silent with none). An eye of a stereo pair is replaced by the
// pair's dominant eye, also in `object`.
int AssignAutomaticCoords(AutoCoordSys& acs, ObjRef& object, HWND parent, int selectedOnly);

// The trial count for a population of n: n(n-1)(n-2) up to 60, else
// max(60, n(n-2)).
int PlaneTrialCount(int n);

// Scores one trial against the first `population` points; A and b are work
// storage reused from call to call, x the 4 x 1 solution.
void EvaluatePlaneTrial(const AutoCoordSys& acs, PlaneTrial& trial, Matrix& A, Matrix& b, Matrix& x);

// The in-plane overlap of the points at angle theta (radians): u, v, h are
// the in-plane and height coordinates, `order` the point indices sorted by h.
double AngleOverlap(const double* u, const double* v, const double* h, const int* order, int count,
                    double theta, double yrng, double hrng);

// An in-plane angle in degrees brought into (-45, 45] (a quarter turn of the
// axes is the same frame): 60 gives -30, 100 gives 10, 45 stays.
double NormaliseInPlaneAngle(double degrees);

// Moves the origin along the unit direction d to where the points are densest
// (window half-width w).
void FindOneOrigin(AutoCoordSys& acs, const double* d, double w);

// Trial order: higher score first, then lower RMS.
bool CompareTrials(const PlaneTrial& a, const PlaneTrial& b);

// One pool thread's least-squares scratch. Every trial rewrites the
// headers, so each thread's sit on cache lines of their own.
struct alignas(64) PlaneTrialScratch {
  Matrix a, b, x;
};

// Draws and scores the trials over a range of blocks of `block` trials.
// The calling thread (thread 0) draws every trial, in order, the first time
// it runs a block, handing them out block by block as they are drawn; a
// block is scored once it is drawn. So the draws stay on the calling thread
// in one sequence while the other threads already score. A task made with
// the trials drawn beforehand only scores.
class PlaneTrialTask : public ParallelTask {
 public:
  PlaneTrialTask(AutoCoordSys* acs, int threads, int block, bool drawn);
  ~PlaneTrialTask() override;
  void Run(int first, int count, int threadIndex) override;
  // The range's length in blocks.
  int Blocks() const { return (total_ + block_ - 1) / block_; }

 private:
  void DrawAll();

  AutoCoordSys* acs_;
  int threads_;
  int block_;
  int total_;
  PlaneTrialScratch* scratch_;
  // Trials drawn so far; written by the calling thread only, waited on by
  // the others.
  alignas(64) std::atomic<int> drawn_;
  // Set before the waiters are woken when drawing failed: the trials past
  // the last drawn block hold no triples to score.
  std::atomic<bool> failed_{false};
};
