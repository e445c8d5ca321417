// The warp map's row projection shared with its AVX2 form.
#pragma once

// A last row (0, 0, 1) makes the depth (0 x + 0 y) + 1 exactly 1 for
// finite x and y, and a division by 1 changes nothing: the projection is
// the affine part alone, bit for bit.
inline bool ProjectsAffinely(const double m[9]) { return m[6] == 0 && m[7] == 0 && m[8] == 1; }

// Project(m, x, y) times k1, then k2, for the first pixels x = (x0 + i) sx + cx
// of a row of n, four at a time; answers how many it did (a multiple of four).
int ProjectRowAvx2(const double m[9], int x0, double sx, double cx, double y, int n, double k1,
                   double k2, double* out);

// The lens stage's last steps, (p unitInv) h + c for each coordinate, over
// the first points of a row of n interleaved pairs in place, four at a time;
// answers how many it did.
int LensToBaseRowAvx2(double unitInv, double hx, double hy, double cx, double cy, int n,
                      double* xy);
