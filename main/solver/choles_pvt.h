// What the two Cholesky solvers of the bundle step share.
#pragma once

#include <cstdint>

class Matrix;

// Factorises the w x w diagonal block at blk (row stride s) in place into
// its lower Cholesky factor L and sets U (resized to w x w) to L⁻ᵀ; col is
// scratch for w doubles. Returns -1, or the local index of the first pivot
// <= 0 (the block is then left as far as it got and U is not built).
int32_t CholFactorTile(double* blk, int64_t s, int w, double* col, Matrix* U);
