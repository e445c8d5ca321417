// The radial maps' row kernels, shared between calimap.cpp and its AVX2
// twin: each distorts the first points of a row of n interleaved (x, y)
// pairs in place, four at a time, through the point form's operations in
// its order, and answers how many it did (a multiple of four); the plain
// loop does the rest.
#pragma once

int QuadRowAvx2(double k2, double a, int n, double* xy);
int CubeRowAvx2(double k2, double k3, double a, int n, double* xy);
int QuartRowAvx2(double k2, double k3, double k4, double a, int n, double* xy);
int QuartOnlyRowAvx2(double k2, double k4, double a, int n, double* xy);
int VScaleRowAvx2(double invVs, int n, double* xy);
int FullRowAvx2(double k2, double k3, double k4, double invVs, double e, double a, int n,
                double* xy);
// neg and pos: the quadratic and quartic terms for a negative and a
// non-negative signed squared radius.
int NegEccRowAvx2(double invVs, double e, const double neg[2], const double pos[2], double a,
                  int n, double* xy);
