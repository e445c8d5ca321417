// Grid rectification: the tracked intersections of one photographed flat
// chart (trackers named "Grid<column>x<row>") or the pairs of a point file
// become a smooth grid-to-image mesh, optionally a rational-polynomial fit
// (RectiFit) and a tilt correction, a planned undistorted output, and two
// 32-bit float maps: undistort (output pixel -> source position) and
// redistort (source pixel -> output position).
//
// Coordinates: grid (gx, gy), chart columns and rows; normalised image
// (u * aspect, v) with u, v in -1..1; pixels from the top-left edge, pixel
// column i centred at i + 0.5.
//
// One run is one object: construct, Run once, destroy. The scene is only
// read. Only the map computation runs on the pool; the progress count is
// guarded by the object's recursive mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class QilI;
class Str;
class ImgBuffer;

// The occupancy bitmap and index table are dense over the grid range; a
// tracker named for a far-off cell, or a synthetic grid filled at a tiny
// spacing, must not size them.
inline constexpr int kMaxGridCellsPerAxis = 4096;

// What a run reports its progress to and learns a cancel from (the script's
// cancellable object). Calls come from pool threads, never under a lock.
class RectifyCancel {
public:
  virtual ~RectifyCancel() = default;
  virtual bool Cancelled() = 0;
  virtual void SetStatus(const char* text) = 0;
  // The dialog's progress bar position, 0..100.
  virtual void SetProgress(int barPosition) = 0;
};

// One grid row (key = grid y, positions along it grid x) or column (key =
// grid x, positions grid y): two natural splines of image x and y.
struct GridLine {
  double key = 0;
  std::vector<double> params, xs, ys, xs2, ys2;

  void Clear() { params.clear(), xs.clear(), ys.clear(), xs2.clear(), ys2.clear(); }
  int Count() const { return static_cast<int>(params.size()); }
  // Inserts before the first sample whose position is greater; a sample at
  // a position already present replaces it (equal knots break the spline).
  void Insert(double position, double x, double y);
  // The second derivatives, with 2 or more samples.
  void Prepare();
  // Value and slope of both splines at p (linear beyond the ends).
  void Eval(double p, double* x, double* y, double* dx, double* dy) const;
};

// Lines in ascending key order; owns them.
struct GridLineSet {
  std::vector<GridLine> lines;
  GridLine& FindOrAdd(int key);
};

// The scratch pair of one mesh evaluation; one per evaluating thread. A
// curve built for the same position of the same mesh is reused (the
// undistort map keeps its cross row for a whole image row).
struct CrossCurves {
  GridLine column, row;
  const void* mesh = nullptr;
  uint64_t generation = 0;
  bool columnBuilt = false, rowBuilt = false;
};

struct RectifyOptions {
  int onePass = 0;     // "o"
  int sharpness = 0;   // "s"
  int multiple16 = 0;  // "m"
  double border = 0.1;  // "b" / 100
  int padding = 4;     // "p", pixels
  int squarePixels = 0;  // "q"
  int sameAspect = 0;  // "a"
  int alpha = 0;       // "A"; exactly 2 also fills unmapped pixels with 0
  int clamp = 0;       // "c"
  std::string compression;  // "C", the writer's settings text
  int fixedW = 0, fixedH = 0;  // "x"
  int tilt = 0;        // "T"
  double spacing = 1.0;     // "S", chart units
  double distance = 100.0;  // "D", same unit
  int fitFlags = 0;    // "f"
  std::string pointFile;  // "F"
  int firstFrame = 0, lastFrame = -1;  // "r"
  int synthRows = 18;  // "g"
  int weightMode = 0;  // "w"
  double weightOffset = 1.0;  // "W"
  int window[4] = {-1000, -1000, 1000, 1000};  // "G": x0, y0, x1, y1
};

class RectifyGrid {
public:
  // Reads the shot's aspect, image size and plate width; cancel may be null.
  RectifyGrid(QilI* scene, int shotRow, RectifyCancel* cancel);
  RectifyGrid(const RectifyGrid&) = delete;
  RectifyGrid& operator=(const RectifyGrid&) = delete;

  // The whole run; 1 with the report in *message, the output size and the
  // new plate width; 0 with the error text.
  int Run(int frame, const char* undistortPath, const char* redistortPath, const char* options, int outSize[2],
          double* plateWidthOut, Str* message);

  // Steps, public for the tests.
  int ParseArgs(const char* text, std::string* message);
  // Sets the source size (and the values derived from it).
  void SetSource(int width, int height, double imageAspect);
  int GatherGridTrackers();
  int ReadPointFile();
  // False (meshError set) when the grid is too large for the tables.
  bool BuildMesh();
  void ClearPoints();
  void AddPoint(double gx, double gy, double x, double y);
  int BuildCross(GridLine* cross, bool throughRows, double p) const;
  int GridToImage(CrossCurves* cc, double* pixel, double* detail, int* inside, double gx, double gy) const;
  // Newton inversion of the mesh from *g; 0 when a mapping fails.
  int InvertMesh(CrossCurves* cc, double wantX, double wantY, double g[2], int* inside) const;
  int PlanOutput(std::string* message);
  void UpdatePlateWidth();
  // The computed maps (the caller releases them); null when the buffer
  // could not be made. Unfinished when cancelled.
  ImgBuffer* MakeUndistortMap();
  ImgBuffer* MakeRedistortMap();
  int WriteUndistortMap(const char* path, std::string* message);
  int WriteRedistortMap(const char* path, std::string* message);
  void StepProgress(int kind);
  int RectiFit();
  // Replaces the points by the cells the fitted model maps into the image,
  // flood-filled from cell (0, 0); the mesh is the caller's to rebuild.
  void FillSyntheticGrid();
  void BuildFitSystem();
  void ReportFitErrors(int stage);
  void ReportFitScale();
  int CorrectTilt();
  void ReachAlong(const double start[2], const double dir[2], double out[2]);
  void Report(std::string* out);
  bool Cancelled() const { return cancel && cancel->Cancelled(); }
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));

  bool Occupied(int x, int y) const;
  int CellIndex(int x, int y) const;  // -1 for none or outside

  // identity
  QilI* scene;
  RectifyCancel* cancel;
  int cameraRow = -1, shotRow, frame = 0;
  // source image
  int sourceWidth = 0, sourceHeight = 0;
  double aspect = 16.0 / 9.0, inverseAspect = 9.0 / 16.0, pixelAspect = 1, plateWidth = 0;
  double margin = 1.25;
  // grid range
  int gridMinX = 1073741824, gridMinY = 1073741824, gridMaxX = -1073741824, gridMaxY = -1073741824;
  // mesh
  GridLineSet columns, rows;
  std::vector<float> gridPoints, imagePoints;  // pairs
  int bitMinX = 0, bitMinY = 0, bitMaxX = -1, bitMaxY = -1, bytesPerRow = 0;
  std::vector<uint8_t> bitmap;
  std::vector<int> cellIndex;
  std::string meshError;
  uint64_t meshGeneration = 1;  // changes with every build or clear of the mesh
  bool fromFile = false;
  RectifyOptions opt;
  // output
  int outWidth = 0, outHeight = 0;
  double outAspect = 1, outPixelAspect = 1;
  double liveX0 = 0, liveY0 = 0, liveX1 = 0, liveY1 = 0;
  int livePx0 = 0, livePy0 = 0, livePx1 = 0, livePy1 = 0;
  double newPlateWidth = 0;
  // RectiFit: 2n x 65 system, solution, weights; normalisation; errors
  std::vector<double> fitA, fitB, fitX, baseWeight, curWeight;
  int fitRows = 0, fitPasses = 0;
  double fitCx = 0, fitCy = 0, fitSx = 1, fitSy = 1;
  double fitRms = 0, fitMax = 0, fitPercent = 0, fitPercentile = 0;
  // report
  std::string report;
  // pixel mapping
  double gridPerPixel[2] = {1, 1}, gridAtPixel0[2] = {0, 0}, pixelsPerGrid[2] = {1, 1}, pixelAtGrid0[2] = {0, 0};
  // progress
  std::recursive_mutex progressLock;
  int threshold = 0, done = 0, total = 0;
  double startTime = 0;
};

// The fit model at (h, l) with the enabled terms of flags: X, Y and the
// slopes dX/dh, dY/dl. Coefficients as the 65-vector a0..a27, b0..b27, d0..d8.
void EvalRectiFitModel(const double* x, int flags, double h, double l, double* X, double* Y, double* dXdh,
                       double* dYdl);
