// The lens grid analysis: a shot of a flat calibration grid, one tracker per
// grid point, becomes one lens fused from every usable frame.
//
// Positions are (u * aspect, v) with u, v in -1..1 across the image. Every
// frame of the run has a trial (LensGridTrial): its own lens and grid pose,
// first estimated from the frame alone (lensgridestim.cpp), then refined in
// stages that average the lens over the frames one group at a time
// (lensgridfuse.cpp). The state below is the run's whole working set; the
// numeric steps read only it, so tests build it without a scene.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class ParallelPool;
class QilI;

// The analysis's answer to the Shot menu.
struct LensGridResult {
  bool ok = false;
  double error = 0;  // remaining prediction error, horizontal pixels
  double u = 0, v = 0;  // lens centre in the source, u and v units
  int width = 0, height = 0;  // the image size after the run
  // Why the lens preset could not be written, when it could not: the run
  // still succeeds (the grid's results are good) and says this beside them.
  std::string presetError;
};

struct LensGridOptions {
  int object = 0;          // camera or moving object whose trackers form the grid
  int workflow = 1;        // 1 one-pass (zoomed corrected plates), 2 two-pass (padded)
  int higherOrder = 0;     // 1: quartic term and the rational model
  int writePreset = 0;     // 1: write a lens preset (the menu sets it to higherOrder)
  int noCentre = 0;        // 1: the lens centre is the image centre, never fitted
  int referenceFrame = 0;  // the scene's current frame
  std::string presetName, presetPath;
};

// One grid point: its tracker and grid cell (-1000 unassigned).
struct GridSlot {
  double weight = 1.0;
  int tracker = -1;
  int col = kGridUnassigned, row = kGridUnassigned;
  static constexpr int kGridUnassigned = -1000;
};

// One frame's lens and grid pose, in the order the optimisers read them.
struct LensGridTrial {
  int index = 0, frame = 0;
  int its = 0, res = 0;  // optimiser counters, cleared when printed
  double errorBefore = 0, error = 0;  // RMS residual, (u * aspect, v) units
  double k = 0, c = 0, q = 0, p = 0;  // numerator: r^2, r^3, r^4, r^5
  double d2 = 0, d3 = 0, d4 = 0, d5 = 0, d6 = 0;  // denominator: r^2 .. r^6
  double u0 = 0, v0 = 0;  // lens centre
  double xs = 0, ys = 0;  // grid spacing per column and per row
  double rc = 0;          // log of the perspective strength
  double zo = 0, xg = 0, yg = 0, rx = 0, ry = 0, rz = 0;  // per-frame pose
};

// The parameter groups by mask bit; the per-frame pose has none.
enum : int {
  kGridCentre = 1, kGridXs = 2, kGridYs = 4, kGridRc = 8,
  kGridK = 16, kGridC = 32, kGridQ = 64, kGridRational = 128, kGridAllCommon = 255,
};

struct LensGridState {
  QilI* scene = nullptr;
  LensGridOptions opt;
  int shot = 0;
  double aspect = 1.0;
  int width = 1920, height = 1080;
  int firstFrame = 0, lastFrame = 0;
  double w[7] = {};  // w[n] = b^(n/2), b = 1 / (aspect^2 + 1): the corner's radius powers

  int minCol = 1 << 30, maxCol = -(1 << 30), minRow = 1 << 30, maxRow = -(1 << 30);
  std::vector<GridSlot> slots;
  double gridScale = 1.0;  // sqrt(slots) / 2, divides grid indices in the line fits

  // frames[i]'s observation of slot j at [i * slots + j]: valid byte and
  // (u * aspect, v).
  std::vector<int> frames;
  std::vector<uint8_t> valid;
  std::vector<double> pos;
  std::vector<LensGridTrial> trials;

  ParallelPool* pool = nullptr;  // null: every step runs trial by trial
  int blockSize = 0;             // 0: sequential
  std::atomic<double> progress{0.0};
  std::atomic<int> cancel{0};
  double finalError = 0;  // horizontal pixels
  std::string message;
  std::string presetError;  // the preset write that failed; the run goes on

  void SetAspect(double a);
  // The slot's observation in frame-list entry fi; null when not valid.
  const double* Obs(int fi, int slot) const {
    const size_t at = static_cast<size_t>(fi) * slots.size() + slot;
    return valid[at] ? &pos[2 * at] : nullptr;
  }
  // The frame-list entry of a frame number, -1 when not listed.
  int FrameIndex(int frame) const;
  bool Cancelled() const { return cancel.load(std::memory_order_relaxed) != 0; }
  // Horizontal pixels of an error in (u * aspect, v) units.
  double ToHpix(double e) const { return e * width / (2 * aspect); }
};

// ---- the model (lensgridmodel.cpp) ----

// F(r) = (1 + k r^2 + c r^3 + q r^4 + p r^5) / (1 + d2 r^2 + ... + d6 r^6),
// and the denominator; (1, 0) at r = 0.
double GridRadialFactor(const LensGridTrial& lens, double r, double r2, double* denominator = nullptr);
// The predicted observation of grid cell (col, row) with `lens`'s k .. rc
// and `pose`'s zo .. rz.
void GridPredict(const LensGridTrial& lens, const LensGridTrial& pose, double col, double row, double out[2]);
// RMS residual over every trial and every slot valid at its frame, with
// lens's k .. rc and each trial's pose; NaN without a residual. With
// `curve` each residual writes an ERRCURVE line. *count: the trials seen.
double GridModelError(const LensGridState& st, const LensGridTrial& lens, bool curve, int* count = nullptr);
// The trial's print line (tag as given); clears its and res.
void PrintGridTrial(const LensGridState& st, LensGridTrial* t, const char* tag);

// ---- grid coordinates (lensgridcoords.cpp) ----

// Where the walks read tracker names and write "Grid<c>x<r>".
struct GridNamer {
  virtual ~GridNamer() = default;
  virtual std::string Name(int tracker) = 0;
  virtual void SetName(int tracker, const char* name) = 0;
};
// A fill pass's proposal of a cell for a slot.
struct GridCandidate {
  double deviation;  // from the place its neighbours predict
  int slot, col, row;
};
// The proposals that take their cells, in list order: of two for one cell
// only the smaller deviation (the earlier on a tie), so that no two points
// share a grid position.
std::vector<GridCandidate> WinningGridCandidates(const std::vector<GridCandidate>& list);
// Gives every slot reached from the centre slot a grid cell: (0, 0) at the
// centre, columns along +u, rows along +v; or the user's "%d,%d" names when
// the centre tracker bears one (with readGridNames, also the "GridCxR" names
// an earlier run wrote, so that run's numbering is kept). refValid/refPos
// are per slot at the reference frame ((u * aspect, v)). Updates st->slots
// and the bounds.
void AssignGridCoordinates(LensGridState* st, int centreSlot, const std::vector<uint8_t>& refValid,
                           const std::vector<double>& refPos, GridNamer* namer, bool readGridNames = false);

// ---- per-frame estimate (lensgridestim.cpp) ----

struct GridLineFit {
  double a4 = 0, a3 = 0, a2 = 0, a1 = 0, a0 = 0;
  double rms = 0, centre = 0, value = 0, spacing = 0, slope = 0, intercept = 0;
};
// The first slot of cell (col, row) valid in frame-list entry fi.
const double* FindGridPoint(const LensGridState& st, int fi, int col, int row);
// Mode 0 the central row, 1 the central column; false when not fitted.
bool FitGridLine(const LensGridState& st, int mode, int fi, GridLineFit* out);
// The bow of cell (col, row) against its line's chord along (dc, dr);
// false when not measurable.
bool MeasureLineBow(const LensGridState& st, int col, int row, int dc, int dr, int fi, double* bow);
// The straight line between two cells' lines: its grid and image point.
bool InterpolateStraightLine(const LensGridState& st, const int c1[2], const int c2[2], int dc, int dr, int fi,
                             double grid[2], double image[2]);
void EstimateFrameLens(const LensGridState& st, LensGridTrial* t);

// ---- staged fusion (lensgridfuse.cpp) ----

// Runs fn on every trial: through the pool in blocks, or in order while the
// cancel flag is clear.
void ForEachGridTrial(LensGridState* st, void (*fn)(LensGridState* st, LensGridTrial* t, void* ctx), void* ctx);
void SetCommonParams(LensGridState* st, const LensGridTrial& lens, int mask);
// Means over the finite trials, then SetCommonParams. False when no trial
// is finite (the message says so); fewer than two trials change nothing.
bool AverageCommonParams(LensGridState* st, int mask);
void RunGridStage(LensGridState* st, int mask);
void TweakFramePoses(LensGridState* st);
void MasterOptimize(LensGridState* st);
// From the initial estimates through the pre-optimisation, the stages and
// the master passes; false when cancelled or averaging failed.
bool FuseLensGrid(LensGridState* st);
