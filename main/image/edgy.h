// Edge and corner detection on a 16-bit grey frame, in 16-bit fixed point:
// separable Gaussian-derivative gradients, non-maximum seeds, edge chains
// followed with sub-pixel refinement, a line fitted to each chain end, and
// corners where one chain's extended end meets another chain.
//
// One EdgeDetector lives for one run; nothing is kept between frames.
#pragma once

#include <cstdint>

#include "core/base/tab.h"
#include "core/base/win32.h"

// The shot's edge settings; fractions are of the full 16-bit signed range.
struct EdgeSettings {
  int size = 3;             // kernel size, made odd
  double threshold = 0.02;  // least gradient magnitude
  double contrast = 0.1;    // contrast a seed or chain pixel needs
  int minLength = 10;       // fewest points of a kept chain
  int intersect = 10;       // largest gap bridged to form a corner, pixels
  int intersectMargin = 5;  // added to intersect for the search grid
  int cutoff = 2;           // points skipped at each chain end
  int usable = 8;           // points used by each end fit
  double curvature = 30;    // largest change of direction along a chain, degrees
  double sharpness = 20;    // smallest angle between a corner's edges, degrees
  double saturated = 0.25;  // magnitude at full brightness in the gradient display
};

struct EdgePoint {
  float x, y;
};

struct EdgeChainEnd {
  EdgePoint end;      // on the fitted line, at the chain's extreme
  EdgePoint inner;    // one unit back along the line
  uint8_t direction;  // of the gradient across the end, 1/256 turns
  float magnitude;    // mean magnitude over the fitted points
};

struct EdgeChain {
  Tab<EdgePoint> points;  // in order along the edge
  EdgeChainEnd a, b;      // a at the first point, b at the last
};

struct EdgeCorner {
  int chains[2];          // lower chain index first
  uint8_t directions[2];  // each chain's direction at the corner
  EdgePoint point;
  float strength;
};

// The fixed-point taps of one kernel for the requested size s: the size is
// replaced by the tap count. derivative selects x·exp(−x²) over exp(−x²);
// storeFormat 0 (8-bit sources) gets the shorter radius.
void MakeEdgeKernel(int* size, bool derivative, int storeFormat, Tab<int16_t>* taps);

class EdgeDetector {
 public:
  // pixelAspect: shot height × aspect ÷ width, which stretches the vertical
  // kernel; storeFormat: the shot's store format.
  EdgeDetector(const EdgeSettings& settings, int width, int height, double pixelAspect,
               int storeFormat);
  ~EdgeDetector();
  EdgeDetector(const EdgeDetector&) = delete;
  EdgeDetector& operator=(const EdgeDetector&) = delete;

  // Gradient magnitude and direction of the grey image (rows top-down,
  // `stride` samples apart). A frame no larger than the kernels has no
  // gradient: both images stay zero.
  void ComputeGradients(const uint16_t* pixels, int stride);
  // Chains, end fits, the search grid, corners and their merge.
  void TraceEdges();
  void FitChainEnds();
  void FindCorners();
  void MergeCorners();
  // Everything after the gradient.
  void Detect();

  // Bottom-up 24-bit pictures of the frame's size (rows padded to 4 bytes,
  // blue, green, red); the caller frees *pixels with free(). 0 when memory
  // runs out.
  int DrawGradient(BITMAPINFOHEADER* header, uint8_t** pixels);
  int DrawEdgeChains(BITMAPINFOHEADER* header, uint8_t** pixels);

  // 32-byte blip records of the corners (blip list layout of the tracker):
  // appended to out.
  void StoreCornerBlips(Tab<uint8_t>* out) const;

  int Magnitude(int x, int y) const { return magnitude[static_cast<size_t>(y) * width + x]; }
  int Direction(int x, int y) const { return direction[static_cast<size_t>(y) * width + x]; }
  bool Used(int x, int y) const { return used[static_cast<size_t>(y) * width + x] != 0; }

  int width, height;
  int kx, ky;                 // kernel lengths after building
  int hx, hy;                 // (k + 1) ÷ 2
  bool plainKernels = false;  // the plain twins even where vectors exist (tests)
  EdgeSettings settings;
  int thresholdLevel;  // threshold in magnitude units
  int curvatureTurns;  // 1/256 turns
  int sharpnessTurns;
  Tab<int16_t> smoothX, derivX, smoothY, derivY;
  uint16_t* magnitude = nullptr;
  uint8_t* direction = nullptr;
  uint8_t* used = nullptr;
  Tab<EdgeChain*> chains;
  Tab<EdgeCorner> corners;
  float cosTable[256], sinTable[256];

 private:
  void FollowEdge(int x, int y, int dir, int b, int ox, int oy, EdgeChain* chain);
  bool PassesContrast(int x, int y, int m, int ox, int oy) const;
  bool IsSeed(int x, int y) const;
  int UsedNeighbours(int x, int y) const;
  void FitChainEnd(const EdgeChain* chain, int i0, int i1, EdgePoint extreme,
                   EdgeChainEnd* end) const;
  void FindCornerAtEnd(int q, const EdgeChainEnd& end, const Tab<int>& cell);
  int MakePicture(BITMAPINFOHEADER* header, uint8_t** pixels, int* rowBytes) const;
};
