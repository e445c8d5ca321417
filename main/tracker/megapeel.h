// The peel: the linked blip chains of one camera or moving object become
// trackers. Every chain is cleaned into a candidate trail (the trail scan,
// trailscan.cpp); trails are then chosen one at a time by how much each
// adds to an even coverage of a 12 x 8 grid over every frame step, until
// the object's tracker count is reached and every step has its wanted
// number of trackers; each chosen trail becomes a locked tracker.
//
// The caller owns the undo hold: the peel opens none.
#pragma once

#include <cstdint>
#include <vector>

class QilI;
struct Blip;

constexpr int kCoverageCols = 12, kCoverageRows = 8, kCoverageCells = kCoverageCols * kCoverageRows;

// The coverage cell of a normalised position; -1 outside the image. The
// factor 0.4995 keeps u = 1 and v = 1 in the last column and row.
int CoverageCell(float u, float v);

struct TrailSample {
  int32_t frame;
  int32_t blip;  // -1 for a sample that fills a skip frame
  float u, v;
};

struct Trail {
  int32_t firstBlip = -1;
  int32_t start = 0, end = 0, span = 0;
  float error = 0;
  std::vector<int32_t> cells;  // per sample, -1 none; sample i is frame start + i
};

struct CoverageGrid {
  uint16_t cells[kCoverageCells] = {};
  int32_t total = 0;
};

// The working record of one object during one peel.
struct PeelContext {
  QilI* scene = nullptr;
  int object = -1;
  int existing = 0;
  std::vector<Trail> chosen, candidates;
  std::vector<CoverageGrid> grids;  // per frame step f - first
  std::vector<double> weights;
  std::vector<int32_t> deficientBefore;
  // Per step f - first and cell, the cell's value times the step's weight,
  // as WeighFrames last left them, each step's row ending in a 0 for
  // samples outside the grid; and the value of a cell by its count.
  static constexpr int kStepStride = kCoverageCells + 1;
  std::vector<double> stepValues, reciprocals;
  // The weight of a step with n trackers over the wanted count, by n, for
  // the wanted count surplusFor.
  std::vector<double> surplusWeights;
  int surplusFor = 0;
  double cellValue0 = 3;
  // Per step f - first, a factor no value of the step's row grew beyond in
  // the last WeighFrames (infinite where the row's last values are not
  // known); and the value of count 0 that WeighFrames last used.
  std::vector<double> growth;
  double weighedCellValue0 = 0;
  int shot = -1;
  double smoothing = 0, invAspect = 1;
  int first = 0, last = -1, frames = 0;
  int minTrackLength = 0, maxTrackerCount = 0, minTrackersPerFrame = 1;
  double posSpike = 0.015, spike = 0.015, edge = 0.9;
  std::vector<float> motion;  // (du, dv) per absolute frame up to last
  // During the trail scan on the pool, per frame from first: the blips a
  // cut made the start of a chain, as they are cut.
  std::vector<std::vector<int32_t>> cutStarts;
  std::vector<int32_t> cutFrames;  // the frames of those starts, as cut
  std::vector<double> smoothWeights;
  // During the trail scan, per frame from first to last: the frame's blips
  // in place and their count, and whether it is skipped; read instead of
  // the scene while the lists stand. Empty when the scene is read.
  std::vector<Blip*> scanBlips;
  std::vector<int32_t> scanCounts;
  std::vector<uint8_t> scanSkipped;

  void Init(int object);
  void CountExistingCoverage();
  // The candidates from every chain of the object (the trail scan).
  void FindTrails();
  // Scans the chains that start at frame a, appending their trails.
  void ScanFrame(int a, std::vector<Trail>* out);
  void RefreshCellValues(int iteration);
  double CellValue(int count) const { return count == 0 ? cellValue0 : 1.0 / (count + 1); }
  // Step weights, the deficient counts, the step values and their growth;
  // returns the number of deficient steps. Without values the step values
  // are left as they were, for a caller that works out the few it reads
  // (reciprocals[count] * weights[step], the very same products).
  int WeighFrames(int iteration, bool values = true);
  // The step values of steps from to to - 1 under the last WeighFrames.
  void WriteStepValues(int from, int to);
  // The trail's worth under the step values of the last WeighFrames.
  double ScoreTrail(const Trail& trail) const;
  // ScoreTrail of the four trails from t, the very same sums.
  void ScoreTrails4(const Trail* t, double* scores) const;
  void ScoreTrails4(const Trail* const t[4], double* scores) const;
  bool SpansDeficient(const Trail& trail) const;
  void AddCoverage(const Trail& trail);
};

// The trail scan's tests on a path (step velocities against the mean blip
// motion); i the outermost step, d pointing inwards.
bool SpikeTest(const PeelContext& c, const std::vector<TrailSample>& path, int i, int d);
bool DropTest(const PeelContext& c, const std::vector<TrailSample>& path, int i, int d);
// Cuts the chain before sample k in the scene; the path keeps k samples.
// The blip that starts the rest is noted in the context's cut starts.
void CutTrail(PeelContext& c, std::vector<TrailSample>* path, int k);
// The smoothing error of a path (0 below three samples).
float TrailError(const PeelContext& c, const std::vector<TrailSample>& path);

// Peels the object.
void RunPeel(QilI* scene, int object);
