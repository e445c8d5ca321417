// The texture-coordinate layout of a mesh drawn into a 24-bit BMP file.
// Stand-in for the GeoH unwrap image until its vertex colours come from the
// GeoH weights: every edge is drawn white.
#pragma once

class QilI;

// Sides outside 1 .. this are refused rather than allocated.
constexpr int kUnwrapMaxSide = 32768;

// A width x height image, black, with each shown edge of every face drawn
// between its vertices' pixels (column floor(u·width), row floor((1 - v)·
// height) from the first stored row); faces naming a vertex the mesh lacks
// are skipped. 1 when written; 0 for a mesh without texture coordinates
// (no file is made), a side out of range, or a file that could not be
// written.
int WriteGeoHUnwrapImage(QilI* scene, int mesh, const char* path, int width, int height);
