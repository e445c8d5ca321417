// One attempt to track a planar tracker into one frame: the run record that
// holds the tracker's settings, the shot's geometry, the reference and
// target images with their masks and kernels, the search set-up and the
// result. It lives on its creator's stack; its destructor frees every image
// and kernel it holds.
//
// Image coordinates are normalised: x from -1 (left edge) to +1 (right
// edge), y from -1 (top) to +1 (bottom); pixel column c of a W-wide frame
// is at (2c + 1) / W - 1. Corners are TL, TR, BL, BR; a homogeneous corner
// (x, y, w) stands for (x / w, y / w).
#pragma once

#include <cstdint>

#include "planar/pose/planarpose.h"
#include "planar/zimage.h"

class QilI;
class ImgBuffer;

// Where the run reads frames: the shot's images unless a test puts its own
// source in (both members or neither).
struct PlanarFrameSource {
  // A frame of the shot with one reference for the caller, or null.
  ImgBuffer* (*frame)(QilI* scene, int shot, int frame) = nullptr;
  // The shot's frame size; false without images.
  bool (*size)(QilI* scene, int shot, int* width, int* height) = nullptr;
};
void SetPlanarFrameSource(const PlanarFrameSource& source);
ImgBuffer* PlanarGetFrame(QilI* scene, int shot, int frame);
bool PlanarShotSize(QilI* scene, int shot, int* width, int* height);

// The grid of one searched degree of freedom.
struct PlanarGridAxis {
  int32_t count = 1;
  double step = 0;
};

// Grid points above this are coarsened away (the steps doubled on the
// longest axis until the product fits).
constexpr int64_t kPlanarMaxGridPoints = 100000;

struct PlanarRun {
  PlanarRun() = default;
  ~PlanarRun();
  PlanarRun(const PlanarRun&) = delete;
  PlanarRun& operator=(const PlanarRun&) = delete;

  // Settings of the tracker and its shot; false when the shot has no frame
  // size (nothing can be tracked).
  bool Init(QilI* scene, int tracker);

  // The 2-D search set-up at the frame; false without a frame to track
  // from or a prediction.
  bool SetupSearch2D(int frame);
  // The 3-D set-up: the search pose in `pose`.
  bool SetupSearch3D(int frame, PlanarPose* pose);
  // Every corner (x, y, w; divided by w when homogeneous and w is not 0)
  // inside the keyed search quad, or no search key at the frame.
  bool CornersInSearch(const double corners[12], int homogeneous) const;

  // Accumulation steps of the set-up (range and box: xmin, ymin, xmax,
  // ymax; half: half the search size).
  void GrowCentreRange(double range[4], double s, double a) const;
  void GrowCentreRangeAspect(double range[4], double s, double a, double e) const;
  void GrowTargetBox(const double half[2], double s, double a, double e);

  // The grid point's offset from the search centre, angle and scale.
  void GridPoint(int64_t i, double* du, double* dv, double* angle, double* scale) const;
  int64_t GridPoints() const { return (int64_t)gridU * gridV * gridR * gridS; }

  // Images (planarprep.cpp).
  bool PrepareReference(int frame);
  bool PrepareTarget(int frame);

  // The fits; fom gets the figure of merit.
  bool Track2D(int frame, double* fom);
  bool Track3D(int frame, double* fom);

  // The corners at (s, a, e) about `centre`: cornerOffset moved and
  // stretched, w = 1.
  void MovedCorners(const double centre[2], double s, double a, double e, double out[12]) const;

  QilI* scene = nullptr;
  int tracker = -1;
  int motionType = 0;
  int is3D = 0;
  int channel = 0;
  int lighting = 0;
  int detail = 0;
  int autoMask = 0;
  int alphaPolarity = 0;
  int camera = -1;
  int shot = -1;
  int width = 0, height = 0;
  double aspect = 1;
  double pixelAspect = 1;
  double invAspect = 1;
  int margin = 4;
  double centre[2] = {0.5, 0.5};
  int blurH = 0, blurV = 0;
  float* kernH = nullptr;
  float* kernV = nullptr;
  ZImage* maskHigh = nullptr;
  ZRect maskHighRect = {0, 0, -1, -1};
  ZImage* maskLow = nullptr;
  ZRect maskLowRect = {0, 0, -1, -1};
  int refFrame = -1;
  double refCorners[12] = {};
  double refPoints[8] = {};
  double refPos[2] = {};
  ZImage* refImage = nullptr;
  ZImage* refLowSource = nullptr;
  PlanarPose refPose;
  ZImage* patternHigh = nullptr;
  ZImage* patternLow = nullptr;
  int frame = -1;
  ZImage* target = nullptr;
  ZImage* targetLow = nullptr;
  int hasSearchKey = 0;
  double searchQuad[10] = {};
  double scaleRange = 1;
  double rotTol = 0;
  double aspectTol = 0;
  double searchCentre[2] = {};
  double searchSize[2] = {};
  double targetBox[4] = {};
  double cornerOffset[8] = {};
  int32_t gridU = 1, gridV = 1;
  double stepU = 0, stepV = 0;
  int32_t gridR = 1;
  double stepR = 0;
  int32_t gridS = 1;
  double stepS = 0;
  double resultCorners[12] = {};
  double resultPos[2] = {};

 private:
  bool SearchKeyAt(int frame) const;
  // Search quad, target box and centre range from the keyed search corners.
  void UseSearchKey(int frame);
  // Those of the keyed corners, or the predicted position moved by shift
  // with the tracker's search size and the target box holding the start
  // under the tolerances (aspect stretch e); false without a prediction.
  bool SetupSearchRegion(int frame, const double shift[2], double e);
  void SetupGrid();
};

// The low resolution level of a w x h pattern: factor 1 (none: the full
// level), 2 (half) or 4 (quarter) by the smaller side, with its size.
struct PlanarLevel {
  int factor = 1;
  int w = 0, h = 0;
};
PlanarLevel PlanarLowLevel(int w, int h);
// The blur widths of a level factor on a picture of pixel aspect pa.
void PlanarLevelWidths(int factor, double pa, double* horizontal, double* vertical);

// The centre of four corners at the nominal centre (cu, cv); homogeneous
// corners are blended in w too and divided by it (a zero w gives (0, 0)).
void PlanarCornersCentre(const double corners[12], int homogeneous, const double nominal[2], double out[2]);

// An offset (ox, oy) turned by angle a and scaled by s on a picture of
// image aspect A.
void PlanarMoveOffset(double ox, double oy, double s, double a, double A, double* rx, double* ry);

// The grid of one axis: half the searched extent over the step; searched
// (2 rint(k) + 1 points) only when minSteps < k.
PlanarGridAxis PlanarPositionAxis(double extent, double step, double minSteps);
// Rotation and scale: the step is the tolerance over the count's half.
PlanarGridAxis PlanarRangeAxis(double range, double step, double minSteps);
// Doubles the steps of the axis with most points until the grid has at most
// kPlanarMaxGridPoints; a position axis keeps its own step unit. axes: u, v,
// rotation, scale.
void PlanarCoarsenGrid(PlanarGridAxis axes[4]);
