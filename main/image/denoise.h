// Denoising of a colour image: the u minimising Σ (u − f)² + λ·|∇u|² over
// the samples, found by damped Jacobi relaxation of
// (1 + 4λ)·u − λ·(sum of the four neighbours) = f.
#pragma once

#include "core/parallel.h"

class ImgBuffer;

// The denoised image of src at the given strength λ, or null when working
// memory runs out (src is then untouched). With inPlace the answer is src
// itself (owning its pixels); otherwise a new buffer of the same kind and
// size carrying src's metadata and alpha. parallel spreads each iteration
// over the process pool's threads; the result is the same either way.
ImgBuffer* DenoiseImage(ImgBuffer* src, bool inPlace, bool parallel, double strength);

// When a run stops: the largest change of an iteration below tolerance, or
// the iteration count reaching its limit; finer sample kinds go further.
struct DenoiseStopRule {
  double tolerance;
  int iterations;
};
DenoiseStopRule DenoiseStopRuleFor(ImgBuffer* src);

// One relaxation iteration over rows of the current image into the next.
// Rows are laid out as the working images of DenoiseImage: `stride` floats
// apart, samples from float 8 of each row (source rows from float 0).
class DenoiseTask : public ParallelTask {
 public:
  DenoiseTask(const float* src, const float* cur, float* next, int stride, int samples, int height,
              double strength, double damping, int threads);
  ~DenoiseTask() override;
  DenoiseTask(const DenoiseTask&) = delete;
  DenoiseTask& operator=(const DenoiseTask&) = delete;

  void Run(int first, int count, int threadIndex) override;
  // False when the per-thread table could not be had.
  bool Ok() const { return maxima != nullptr; }
  // The largest change any thread saw.
  double Largest() const;

  const float* src;
  const float* cur;
  float* next;
  int stride;
  int samples;
  int height;
  double strength;
  double damping;
  double* maxima;  // one per thread, each in its own 64-byte block
  int threads;
};
