// Plane coordinates (s, t) of a planar tracker's rectangle to image
// coordinates (u, v) of the frame and back, through its four corner
// records, and the pixel size of the rectangle's rectified image. Pure
// functions; callable from any thread.
//
// Corner records: twelve doubles, (u, v, w) for TL, TR, BL, BR. A 2-D quad
// ignores w; a 3-D quad is homogeneous: the image point of a blend is its
// (u, v) times the reciprocal of its w, where w exactly 0 has reciprocal 0.
// (s, t) run from 0 at TL towards TR and BL.
#pragma once

// The image point of (s, t): the bilinear blend of the corners.
void ZPlaneToImage(const double* st, const double* corners, int is3D, double* uv);

// The (s, t) whose image point is (u, v): bisection on the quad's sides,
// then up to five Newton steps. Points outside the quad give values outside
// [0, 1].
void ZImageToPlane(const double* uv, const double* corners, int is3D, double* st);

// The rectified pixel size of the quad in a width x height frame of image
// aspect `aspect`, size factor `scale`: the longer of each pair of opposite
// edges, in square pixels, plus 1. Each side is capped at kMaxWarpSide; a
// quad with a non-finite corner (or a frame without a size) gives 1 x 1.
// Returns 1.
constexpr int kMaxWarpSide = 4096;
int ZWarpSize(int width, int height, const double* corners, int is3D, int* outWidth, int* outHeight,
              double aspect, double scale);
