// Eigenvalues and eigenvectors of a real symmetric matrix by cyclic Jacobi
// rotations (Rutishauser's variant, with the diagonal kept in a separate
// accumulator per sweep). Its callers diagonalise the 4 x 4 matrix of
// Horn's absolute-orientation method and take the eigenvector of the
// largest eigenvalue as the rotation quaternion.
#pragma once

#include "core/matrix.h"

// A: square n x n; only its upper triangle with the diagonal is read, and
// its strictly upper triangle is overwritten (the rotations zero it; the
// diagonal and lower triangle stay). d is resized to n x 1 and receives the
// eigenvalues, unsorted; V is resized to n x n and receives the eigenvectors
// as columns (column k belongs to d[k]). Returns true when the rotations
// converged, false when 50 sweeps did not do it (d and V then hold the state
// after the 50th sweep). A non-square A asserts.
bool SymEigen(Matrix& A, Matrix& d, Matrix& V);
