// Cholesky solve of the tiled reduced system of the bundle step: A is cut
// into consecutive tiles and a map says which off-diagonal tile blocks may
// be non-zero, so the factorisation touches only those (and the fill-in it
// creates), tile column by tile column, as pool jobs.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "solver/choles.h"

// FastCholAxb's result when the stop flag was raised.
constexpr int32_t kFastCholStopped = 999999;

// Solves A x = b (A m x m; x and b m x 1). A's lower triangle with diagonal
// is overwritten by the factor L (the strict upper part is never touched),
// so the caller rebuilds A before another solve. Tile k covers rows and
// columns tileStart[k] .. tileStart[k + 1] - 1 (nTile + 1 entries, at least
// one tile when m > 0). tileMap is nTile x nTile bytes, row-major; byte
// (r, c), r > c, is 0 when block (r, c) is known to be zero; the call
// writes 1 into every zero byte whose block it fills in, so afterwards the
// map describes L. Returns -1 when x holds the solution, the row of the
// first pivot <= 0 (logged; x and diagOut untouched), kFastCholStopped when
// *abortFlag is set (checked before each tile column and at the end), and 0
// for m = 0. diagOut, when given, receives L's diagonal (n x 1). work and
// abortFlag may be null. Results do not depend on the thread count.
int32_t FastCholAxb(Matrix& A, Matrix& x, const Matrix& b, uint32_t nTile, const int32_t* tileStart,
                    uint8_t* tileMap, Matrix* diagOut, CholWorkspace* work, int* abortFlag);
