// Cholesky solve of the bundle step's symmetric system A x = b, A = L Lᵀ,
// with the buffers that it keeps from call to call.
//
// Two paths, by the process pool (ThePool): without one, or with a pool of
// no threads, a sequential right-looking factorisation with full diagonal
// pivoting; with one, the diagonal is sorted once (pre-pivoting) and a
// blocked right-looking factorisation in 48-wide blocks runs as pool jobs
// without further pivoting. The two pivot differently, so their results may
// differ in the last bits; the pool path's arithmetic is fixed by the
// algorithm, not the schedule, so it repeats exactly at any thread count.
#pragma once

#include <cstdint>

#include "core/matrix.h"

struct CholDiagPair {
  double diag;
  int32_t index;
};

// Owned by its solve context: zero the record (all fields 0) and give it
// one Matrix per pool thread (InitThreads) when it is set up; Release frees
// everything. Buffers only grow, so solves of one size allocate nothing.
struct CholWorkspace {
  int32_t capacity;  // order the factor, pivot and vec were last sized for
  double* factor;    // capacity² doubles, stride = the order of the call
  int32_t* pivot;    // row i of the factor is row pivot[i] of A
  double* vec;       // the solve vector
  int32_t threadMatCount;
  Matrix* threadMats;  // per pool thread: the blocked path's scratch panels
  double* scratch;     // pre-pivot rows, 2m + 128 doubles per thread
  CholDiagPair* diagPairs;
  int32_t diagPairsCap;

  // One zeroed Matrix per thread (none for threads <= 0); the record must be
  // zeroed or released before.
  static void InitThreads(CholWorkspace* work, int threads);
  // Frees every buffer and zeroes the record.
  static void Release(CholWorkspace* work);
};

// Solves A x = b (A m x m; x and b m x 1) from A's lower triangle with
// diagonal; A is never modified. Returns the number of zero pivots, 0 when x
// holds the solution: the sequential path stops at the first largest
// remaining diagonal <= 0 and returns the columns left; the pool path
// returns m for any non-positive pivot, and m + 1 without solving when
// *abortFlag became non-zero (checked before each block column). On a non-zero
// result x and diagOut are untouched. diagOut, when given, receives L's
// diagonal in factor order (n x 1). work and abortFlag may be null; without
// a workspace every buffer lives for the call only. The stop flag is read
// atomically (another thread raises it). Wrong shapes assert.
int32_t CholAxb(const Matrix& A, Matrix& x, const Matrix& b, Matrix* diagOut, CholWorkspace* work,
                int* abortFlag);

// qsort order of the pre-pivot records: the larger diagonal first; equal
// ones by the smaller index first.
int CompareDiagDesc(const void* p, const void* q);
