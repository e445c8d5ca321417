// What the two Cholesky solvers of the bundle step share.
#pragma once

#include <cstdint>

class Matrix;
struct MatView;

// Factorises the w x w diagonal block at blk (row stride s) in place into
// its lower Cholesky factor L and sets U (resized to w x w) to L⁻ᵀ; col is
// scratch for w doubles. Returns -1, or the local index of the first pivot
// <= 0 (the block is then left as far as it got and U is not built).
int32_t CholFactorTile(double* blk, int64_t s, int w, double* col, Matrix* U);

// dst (V.n x V.m, stride V.m) = the transpose of V.
void CholTranspose(double* dst, const MatView& V);
// C -= Lr Lcᵀ (Lr and Lc with the same column count k), through transposed
// copies in lrT (k x Lr.m) and lcT (k x Lc.m) so the kernel sums along rows.
void CholSubPanelProduct(const MatView& C, const MatView& Lr, const MatView& Lc, double* lrT,
                         double* lcT);
