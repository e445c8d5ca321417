// The two builds of the dense kernels: the plain scalar loops and the AVX
// vector code, which must agree bit for bit.
#pragma once

#include <cstdint>

#include "solver/densekern.h"

struct DenseKernels {
  void (*mulInto)(const MatView* C, const MatView* A, const MatView* B);
  void (*mulUpperInto)(const MatView* C, const MatView* A, const MatView* B);
  void (*subAtB)(const MatView* C, const MatView* A, const MatView* B);
  void (*subAtx)(const MatView* y, const MatView* A, const MatView* x);
  void (*subAtBLower)(const MatView* C, const MatView* A, const MatView* B);
};

extern const DenseKernels kDenseKernelsPlain;
extern const DenseKernels kDenseKernelsAvx;  // only with PF_AVX

// The table for a processor feature word (core/cpufeatures.h).
const DenseKernels& DenseKernelsFor(uint16_t features);

// MatSubAtBLowerBlocked over a given table.
void MatSubAtBLowerBlockedWith(const DenseKernels& k, const MatView* C, const MatView* A,
                               const MatView* B);

// Tile widths: the stack accumulator rows hold this many doubles.
constexpr int kSubTile = 96;
constexpr int kMulTile = 128;
