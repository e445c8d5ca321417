// WarpRun: one resampling of an image through a prepared warp map. Every
// pixel of the run rectangle asks the map where it comes from and filters
// the source there with one of four filters: bilinear, 2-Lanczos, 3-Lanczos
// or 2-Mitchell. 8- and 16-bit images go through 16-bit RGBA rows (8-bit
// bilinear through 8-bit B, G, R, A rows, see staged8), half and float
// images through float RGB rows with a separate alpha byte row.
//
// Positions are source pixels (pixel centres at integers). Taps outside the
// source read its nearest edge pixel, clamped to the source's bounds (a
// capsule's real pixels, not its black canvas); a sample whose taps all lie
// outside the source frame gets the fill colour. The kernel filters quantise
// positions to 1/64 pixel and take their weights from the tables of
// resampletab.h; the 16-bit inner product runs in the AVX2 or the 128-bit
// form by ProcessorFeatures(), with identical results.
//
// The run rectangle: the working rectangle of the base frame in apply mode;
// the whole padded frame for a map set up with PREP_PADDED; else the region
// of interest of the processed frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/win32.h"
#include "core/parallel.h"

class ImgBuffer;
class WarpMap;

struct WarpRun {
  // Takes the map's apply flag and interpolation and the source's size and
  // bounds; fills black and transparent.
  WarpRun(const WarpMap& map, ImgBuffer* source, int borrowed);
  ~WarpRun();
  WarpRun(const WarpRun&) = delete;
  WarpRun& operator=(const WarpRun&) = delete;

  const WarpMap& map;
  ImgBuffer* source;
  int32_t borrowed;  // the source belongs to someone else
  int32_t srcWidth, srcHeight;
  ImgBuffer* dest = nullptr;
  int32_t alpha = 0;  // the source has an alpha plane; so gets the destination
  int32_t apply;
  int32_t interpolation;  // 0 bilinear, 1 2-Lanczos, 2 3-Lanczos, 3 2-Mitchell; others bilinear
  uint16_t fill16[4] = {0, 0, 0, 0};
  float fillFloat[3] = {0, 0, 0};
  RECT srcBounds;  // where the source has pixels; edge taps clamp to it
  // The source's bounds read once, for the length of Execute, so that taps
  // are plain loads: 16-bit RGBA with the alpha (x 257) in the fourth
  // sample, or float RGB with the alpha bytes apart. Null otherwise; the
  // samplers then read the source's rows.
  uint16_t* staged16 = nullptr;
  // Bilinear runs of 8-bit sources stage B, G, R, A bytes (A 255 without
  // alpha) and blend them in 8-bit fixed point (Lerp8 of warpsample_pvt.h),
  // every sample within 0.53 of the exact blend; their 16-bit samplers give
  // those bytes x 257. `source8`: the source is 8-bit.
  uint8_t* staged8 = nullptr;
  int32_t source8 = 0;
  // Instead of a staged plane, a bilinear run of a 24-bit frame without
  // alpha reads the frame's own pixels (B, G, R, 3 bytes a pixel, A taken
  // as 255): `frame24` is the bounds' top-left pixel, `frame24Row` the bytes
  // from a row to the one below (negative: the frame is stored bottom-up).
  // Staging would copy the whole frame each run, which on many threads
  // costs as much memory traffic as the sampling.
  const uint8_t* frame24 = nullptr;
  ptrdiff_t frame24Row = 0;
  // The same for a run of a 48-bit frame without alpha (B, G, R words,
  // rows top-down), read as a staged plane with alpha 0 would be: bilinear
  // runs, and kernel filters with AVX2.
  const uint16_t* frame48 = nullptr;
  ptrdiff_t frame48Row = 0;
  float* stagedFloat = nullptr;
  uint8_t* stagedAlpha = nullptr;
  // The float planes are the source's own pixels (a whole float RGB frame
  // in one block is already the staged layout): nothing to copy or free.
  int32_t stagedInPlace = 0;

  // The run rectangle (x0, y0, x1, y1) and the size of the frame it lies in.
  static void GetRect(const WarpRun* run, int rect[4], int frame[2]);
  // The destination: a colour image of the rectangle's size and the source's
  // kind (float for half and float sources, at the source's white level),
  // with an alpha plane when `alpha`, the source's metadata, and wrapped in
  // a capsule of the frame when the rectangle is not the whole frame. Sets
  // `alpha` from the source.
  static void MakeDestination(WarpRun* run);
  // Fills the destination (parallel: on ThePool when it has workers) and
  // hands it over: the run forgets it. The source is staged meanwhile when
  // its bounds' copy can be had.
  static ImgBuffer* Execute(WarpRun* run, int parallel);
  // Rows rowBegin <= r < rowEnd of the rectangle (y = rect[1] + r). Exactly
  // one of row16 and rowFloat is given, by the destination's kind; every
  // scratch row holds the rectangle's width.
  // Reads the source's bounds into the staged planes of its kind (nothing
  // when the memory cannot be had), on the pool when parallel; Unstage
  // frees them.
  static void Stage(WarpRun* run, int parallel);
  static void Unstage(WarpRun* run);
  static void ProcessRows(const WarpRun* run, int rowBegin, int rowEnd, const int rect[4],
                          uint16_t* row16, float* rowFloat, uint8_t* alphaRow);

  // The samplers. 16-bit: R, G, B, A (A 65535 without `alpha`). Float:
  // R, G, B, and the alpha byte written only with `alpha`.
  static void Sample16Bilinear(const WarpRun* run, double x, double y, uint16_t out[4]);
  static void Sample16Lanczos2(const WarpRun* run, double x, double y, uint16_t out[4]);
  static void Sample16Lanczos3(const WarpRun* run, double x, double y, uint16_t out[4]);
  static void Sample16Mitchell2(const WarpRun* run, double x, double y, uint16_t out[4]);
  static void SampleFloatBilinear(const WarpRun* run, double x, double y, float out[3],
                                  uint8_t* alphaOut);
  static void SampleFloatLanczos2(const WarpRun* run, double x, double y, float out[3],
                                  uint8_t* alphaOut);
  static void SampleFloatLanczos3(const WarpRun* run, double x, double y, float out[3],
                                  uint8_t* alphaOut);
  static void SampleFloatMitchell2(const WarpRun* run, double x, double y, float out[3],
                                   uint8_t* alphaOut);
  // The run's sampler on n positions (x, y) = (pos[2i], pos[2i + 1]), a NaN
  // position getting the fill; its set-up is done once for the n.
  static void SampleRow16(const WarpRun* run, const double* pos, int n, uint16_t* out);
  // Bilinear on an 8-bit source: B, G, R, A bytes (A 255 without `alpha`).
  static void SampleRow8(const WarpRun* run, const double* pos, int n, uint8_t* out);
  static void SampleRowFloat(const WarpRun* run, const double* pos, int n, float* out,
                             uint8_t* alphaOut);
};

// The rows of one warp run for the pool: per thread a byte row and, by the
// destination's kind, a float or a 16-bit row of the rectangle's width.
class PrepWarpRunTask : public ParallelTask {
 public:
  PrepWarpRunTask(const WarpRun* run, const int rect[4], int threads);
  ~PrepWarpRunTask() override;
  PrepWarpRunTask(const PrepWarpRunTask&) = delete;
  PrepWarpRunTask& operator=(const PrepWarpRunTask&) = delete;

  void Run(int first, int count, int thread) override;

  const WarpRun* run;
  int rect[4];
  int isFloat;
  int threads;
  uint16_t** rows16;
  float** rowsFloat;
  uint8_t** alphaRows;
};

// Rows a pool quantum of a run of `rows` rows on `threads` threads holds:
// about four quanta a thread.
int WarpRunQuantum(int rows, int threads);
