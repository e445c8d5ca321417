// Groovy: the lens solver of a calibration target. The camera's trackers are
// named after their target points ("Grid3x-2" is (3, -2, 0); a tracker locked
// on all three axes uses its lock position); every frame gets the best
// homography (flat target) or 3x4 projection (3-D target) from the target to
// the lens-corrected tracker positions, and the misfit left over all frames
// is the error the lens model's optimiser drives down.
//
// Runs on the thread of the script that made it; nothing is locked.
#pragma once
#include <vector>

#include "core/kernels.h"
#include "core/base/str.h"
#include "lens/lenssolver.h"

class QilI;
class Groovy;

struct GridTracker {
  Groovy* owner = nullptr;
  int row = 0;
  Str name;
  int frames = 0;
  int disabled = 0;                    // left out of every fit
  std::vector<unsigned char> usable;   // per frame
  std::vector<double> pos;             // per frame u, v (normalised image coordinates)
  double X = 0.0, Y = 0.0, Z = 0.0;    // target point
  double err = 0.0;                    // squared error in the last fitted frame
};

class Groovy : public QmLensSolver {
public:
  // The camera object's row; the range is its shot's first to last frame.
  Groovy(QilI* scene, int object);
  ~Groovy() override;

  void GetTrackers(std::vector<int>* rows) override;
  void RMSErr(double* pixels, double* normalised) override;

  // Builds the grid trackers and the per-frame counts afresh and shortens
  // the range to the last frame with enough trackers.
  void BuildTrackers();
  // Fits frame i (0 is the shot's first): its squared-error sum; the number
  // of trackers that entered it is added to *counter.
  double FrameFit(int i, double* counter);
  // The RMS misfit of frame i; 0 outside the range or without trackers.
  double FrameErr(double frame);
  void RemoveRolling(double readout);
  // Each tracker's RMS error over the fitted frames into its error field.
  void SetErrors();
  // The target points as the trackers' solved positions.
  void SaveTrk();

  int firstFrame = 0;
  int shotFrames = 0;  // the range at construction
  double gridaspadj = 0.0;
  int frameCount = 0;
  std::vector<int> perFrame;           // usable trackers per frame
  std::vector<double> trackerErrors;   // scratch of one frame's fit
  std::vector<double> frameSums;       // squared-error sum per frame
  std::vector<double> frameCounts;     // trackers per frame's sum
  std::vector<GridTracker*> trackers;
  int minTrackers = 10;
  int planar = 1;

private:
  void FreeTrackers();
  // Grown only, reused from frame to frame.
  std::vector<double> design, designCopy, rightVectors, singular, solution, svdScratch;
  std::vector<int> fitted;
};

// The grid point of a tracker name "Grid<x>x<y>" (decimal numbers; the name
// may go on after them); 0 when the name does not start so.
int ReadGridName(const char* name, double* x, double* y);
