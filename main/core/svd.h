// The one dense singular value decomposition of the program: A = U diag(w) Vᵀ
// by Householder reduction to upper bidiagonal form and implicitly shifted QR
// on the bidiagonal (Golub and Reinsch, Numer. Math. 14 (1970) 403-420).
//
// Both entry points need m >= n (asserted). The singular values come back
// non-negative and unsorted, in the order the iteration leaves them. Both are
// re-entrant: all state lives in the arguments and in work memory of the call
// (about m + 40n doubles, the columns variant also a row-major copy of its
// matrix and V, and at most 8 MiB of recorded rotations on large problems).
// The inner loops take the processor's vector path when ProcessorFeatures() has
// PF_AVX, else a plain twin with the same results.
#pragma once

// Result of SingularValueDecomposeCols when the cancel flag was found set.
constexpr int kSvdCancelled = 999999;

// The columns variant watches its cancel flag only from this many elements
// (m * n) up, so small problems never pay for the check.
constexpr int kSvdCancelMinElements = 160000;

// a: m rows of n doubles, row-major; overwritten with U (m x n, column j is
// the left singular vector of w[j]). v: n x n, row-major, receives V (not its
// transpose). w: n doubles. scratch: n doubles for the superdiagonal, or null
// to allocate and free one here.
// Returns -1 when every singular value converged, else the index k of the
// value that needed a 100th sweep; w[k + 1 .. n - 1] are then final and the
// rest, U and V are intermediate. Sweeps 31 to 99 of one value each write
// "its %d\n" to the debug log.
int SingularValueDecompose(double* a, double* v, int m, int n, double* w, double* scratch);

// The same decomposition on column storage: a is n runs of m doubles (column
// after column) and is overwritten with U in that layout, so left singular
// vector j is the j-th run; v receives n runs of n doubles, run j being the
// right singular vector of w[j]. Gives bit for bit the results of
// SingularValueDecompose on the same matrix.
// cancel (may be null) is an int another thread may set to non-zero; it is
// read, without a lock, only when m * n >= kSvdCancelMinElements, before
// every stage step. Returns -1 on success, the non-converged index as above,
// or kSvdCancelled when the flag was found set (outputs then partial).
int SingularValueDecomposeCols(double* a, double* v, int m, int n, double* w, const int* cancel);
