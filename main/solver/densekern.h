// The dense kernels of the bundle step: products of dense blocks, their
// subtraction from blocks of the normal equations and the reduced system,
// and the multiplication of a Cholesky panel by the inverse transpose of its
// diagonal factor.
//
// Every sum over the inner index k is formed in increasing k, one product at
// a time (formed, then added) from 0, and a subtracting kernel subtracts the
// finished sum from the element once. So each output element equals the one
// of the plain scalar loop in that order, bit for bit, whatever the vector
// width (the vector code needs -ffp-contract=off, or a*b+c becomes an FMA).
//
// Operands are views into row-major buffers; the kernels check no shapes,
// keep no state and allocate nothing (MatSubAtBLowerBlocked excepted, once
// per call), so any number of threads may run them on disjoint outputs.
// Inner counts are used as 32-bit counts.
#pragma once

#include <cstdint>

class Matrix;

// A view of a dense row-major block of doubles; owns nothing. Element (i, j)
// lies at data[i * stride + j].
struct MatView {
  double* data;
  int64_t m;       // rows
  int64_t n;       // columns
  int64_t stride;  // elements from one row's start to the next
};

// The whole of a Matrix (stride = its n).
MatView ViewOf(Matrix& M);
// Rows r0 .. r0 + rows - 1 and columns c0 .. c0 + cols - 1 of a view.
MatView SubView(const MatView& V, int64_t r0, int64_t c0, int64_t rows, int64_t cols);

// C = A B, C overwritten: C is C.m x B.n, A is C.m x B.m. With B.m = 0 the
// rows of C become 0; an empty C or a B without columns leaves C untouched.
void MatMulInto(const MatView* C, const MatView* A, const MatView* B);
// C = A U with U the upper triangle (diagonal included) of the square B,
// n = A.n columns; B's strict lower part is never read.
void MatMulUpperInto(const MatView* C, const MatView* A, const MatView* B);
// C -= Aᵀ B: C is p x q, A is k x p, B is k x q, k = A.m.
void MatSubAtB(const MatView* C, const MatView* A, const MatView* B);
// y -= Aᵀ x: A is k x p; x holds k entries and y p entries, each x.stride
// and y.stride apart.
void MatSubAtx(const MatView* y, const MatView* A, const MatView* x);
// The lower triangle with diagonal of the square C -= Aᵀ B; C's strict upper
// part is untouched. A and B are k x p.
void MatSubAtBLower(const MatView* C, const MatView* A, const MatView* B);
// The same result as MatSubAtBLower, in 96 x 96 output blocks.
void MatSubAtBLowerBlocked(const MatView* C, const MatView* A, const MatView* B);
