// Histograms of a frame for the colour-curve editor: luma, red, green and
// blue counted into up to 1024 bins on the thread pool, smoothed with a
// cosine-weighted window, and an isolated spike clipped so that the rest
// stays visible at the editor's scale.
//
// Workers count into 16-bit bins of their own slot and merge a bin into
// the shared counts only once it passes 40000, and once at the end.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class ImgBuffer;
class ParallelPool;

struct KurveHist {
  double lo = 0, hi = 1, step = 0;
  int32_t n = 0;
  float minSeen = 1.0f, maxSeen = 0.0f;  // finite samples only
  std::vector<int32_t> bins;
  int32_t peak = 0;
  std::recursive_mutex lock;  // bins and peak while workers merge

  // n empty bins over [lo, hi].
  void Reset(double lo, double hi, int n);
};

enum { kKurveY = 0, kKurveR = 1, kKurveG = 2, kKurveB = 3, kKurveGathered = 4 };

// The range and bin count a gather uses: 16-bit, half and float frames the
// shot's input range [x0, x1] in min(1024, plotWidth) bins, 8-bit frames
// (and no frame) [0, 1] in 256. False when the frame is not to be counted:
// a float frame with a plot of 40 points or less, or x1 not above x0.
bool KurveHistRange(ImgBuffer* image, double x0, double x1, int plotWidth, double* lo, double* hi, int* n);

// Resets the four histograms to [lo, hi] in n bins and counts the image
// into them (nothing without an image). The pool may be null.
void CountKurveHists(ImgBuffer* image, double lo, double hi, int n, KurveHist* hists, ParallelPool* pool);

// "Auto-set max input": the largest sample of the four, at least 1.
double KurveMaxInput(const KurveHist* hists);

// Smooths in place with an odd cosine window no wider than width; the end
// bins keep their counts. Recomputes peak.
void SmoothKurveHist(KurveHist* h, int width);
// Clips a lone spike to 1.2 times the highest count away from it.
void SaturateKurveHist(KurveHist* h, int width);
// The editor's post-processing of the four: histMode 2 smooths with the
// kernel, any other mode with 3 when the kernel is above 4.
void FinishKurveHists(KurveHist* hists, int histMode, int kernel, int saturation);
