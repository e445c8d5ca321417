// The luma/chroma blur of frame preparation: the image is split into
// BT.709 Y, U and V planes, Y blurred with one Gaussian width and U and V
// with another (separable kernels of 2R + 1 taps exp(-(i / s)^2), R =
// round(3.1 s) halves to even; vertical widths divided by the pixel
// aspect), and recombined, each pixel moved along the line to its own luma
// until it lies in [0, 1], so its hue stays.
//
// Only the image's bounds are read, so a capsule's black surround never
// bleeds in: the bounds' edge pixels repeat outside them.
//
// Ownership: with *borrowed the input is left as it is and the result is
// a new float image of the bounds at the input's white level, with its
// metadata and alpha plane (in a capsule of the input's size when the
// bounds are smaller), and *borrowed is cleared. Otherwise the input takes
// its own pixels, is overwritten and returned.
#pragma once

#include <cstddef>
#include <vector>

class ImgBuffer;

// One plane: rows of width floats, its horizontal kernel (2 radius + 1
// taps) and an output row. Rows live in a ring of mask + 1 slots (a power
// of two above twice the largest vertical radius), so a sweep keeps only
// the rows its vertical pass still needs and a 4K frame costs no plane
// allocations of its own size.
struct BlurPlane {
  int width = 0, height = 0;
  int mask = 0;
  std::vector<float> pixels;
  std::vector<float> kernel;
  int radius = 0;
  std::vector<float> out;            // width
  std::vector<float> out2;           // width: the second row of a pair
  std::vector<const float*> column;  // the vertical pass's rows
  float* Row(int y) { return pixels.data() + static_cast<std::size_t>(y & mask) * width; }
};

// Taps of the width's kernel, centre at index radius; radius at most
// maxRadius.
std::vector<float> LumaChromaKernel(double width, int maxRadius);

// The horizontal pass over row y of the plane, in place.
void BlurPlaneRow(BlurPlane* plane, int y);
// Row y of the plane's vertical pass (kernel of `taps` entries, edge rows
// repeated; every row it reaches must still be in the ring): the plane's
// output row, or row y itself for a kernel of fewer than 3 taps.
const float* BlurPlaneColumns(BlurPlane* plane, int y, const float* kernel, int taps);
// Rows y and y + 1 of the vertical pass, as BlurPlaneColumns gives them,
// reading each row they share once (row y + 1 must be in the ring too):
// the output rows, or rows y and y + 1 themselves for fewer than 3 taps.
void BlurPlaneColumnPair(BlurPlane* plane, int y, const float* kernel, int taps, const float** row0,
                         const float** row1);
// The same row added times cR, cG and cB into the R, G, B triples of rgb.
void BlurPlaneColumnsAdd(BlurPlane* plane, int y, const float* kernel, int taps, float* rgb, float cR, float cG,
                         float cB);

ImgBuffer* BlurLumaChroma(ImgBuffer* image, int* borrowed, double sigmaLuma, double sigmaChroma,
                          double pixelAspect);
