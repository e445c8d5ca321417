// The two-dimensional interpolation kernels of every resampler wider than
// bilinear, precomputed once at start-up: Lanczos-2 and Mitchell-Netravali
// (B = C = 1/3) with 4 x 4 taps at offsets -1 .. 2, Lanczos-3 with 6 x 6
// taps at -2 .. 3. Each kernel comes twice: int16 weights in 14-bit fixed
// point (16384 = 1) and floats.
//
// Entry (i, j) for the vertical phase i and horizontal phase j (0 .. 63, in
// 64ths of a pixel) starts at element (64 i + j) x E: the products
// k(row distance) x k(column distance), row by row from the top offset,
// each row from the left. E is 16 for 4 x 4 and 40 for Lanczos-3 (36
// weights, then 4 zeros). Float entries sum to 1 (within float rounding),
// int16 entries to exactly 16384.
//
// Without AVX2 (ProcessorFeatures()) every group of 8 int16 values of an entry
// is stored as the values at 0, 2, 4, 6, 1, 3, 5, 7, the order the 128-bit
// multiply-add blend reads; the readers pick their blend by the same flag.
// Float tables are never reordered. Written by the start-up sequence after
// the processor features were read; read-only afterwards.
#pragma once

#include <cstdint>

#include "core/resamplelayout.h"

alignas(32) extern int16_t Lanczos2Table16[kTable4Size];
alignas(32) extern float Lanczos2TableF[kTable4Size];
alignas(32) extern int16_t Lanczos3Table16[kTable6Size];
alignas(32) extern float Lanczos3TableF[kTable6Size];
alignas(32) extern int16_t MitchellTable16[kTable4Size];
alignas(32) extern float MitchellTableF[kTable4Size];

// Called once, in this order, by the start-up sequence.
void BuildLanczos2Tables();
void BuildLanczos3Tables();
void BuildMitchellTables();

enum class ResampleKernel { kLanczos2, kLanczos3, kMitchell };
// Builds one table pair into the given arrays (kTable4Size or kTable6Size
// elements), in the 128-bit blend's order when `pairedOrder`; either
// output may be null.
void BuildResampleTable(ResampleKernel kernel, bool pairedOrder, int16_t* table16, float* tableF);

// The int16 table of a kernel in the given order: the start-up table when it
// was built in that order, else a table built in that order on first need
// (code run with PF_AVX2 cleared after start-up reads the paired order).
const int16_t* ResampleTable16(ResampleKernel kernel, bool pairedOrder);
