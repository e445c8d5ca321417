// The warp map's row projection shared with its AVX2 form.
#pragma once

// Project(m, x, y) for the first pixels x = (x0 + i) sx + cx of a row of n,
// four at a time; answers how many it did (a multiple of four).
int ProjectRowAvx2(const double m[9], int x0, double sx, double cx, double y, int n, double* out);
