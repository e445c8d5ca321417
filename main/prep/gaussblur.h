// The preprocessor's separable Gaussian filter and the high-pass built on
// it. A kernel of width s has 2R + 1 taps at offsets -R .. R weighing
// exp(-(k / s)^2); R = round(3.1 s) for float and 16-bit filtering and
// round(2.8 s + 0.499) for 8-bit, halves to even. The vertical kernel uses
// s / pixel aspect, so the blur is round on non-square pixels.
//
// Float and half images are filtered in float, others in 16-bit fixed
// point (8-bit images through 16-bit rows). Edge pixels repeat: at the
// image's border for GaussBlurImage, at the rectangle's for GaussBlurRect.
//
// A width that is not finite counts as 0 (a single tap), a pixel aspect
// that is not a positive finite number as 1, and every radius is capped at
// the image's larger side, where the repeated edge makes longer kernels no
// different (scripts may ask for any width).
//
// Ownership: the blurs make a new image and delete the input unless
// *borrowed, then clear *borrowed (the caller owns the result).
#pragma once

#include <vector>

#include "core/base/win32.h"

class ImgBuffer;

// The radius for a width: float and 16-bit rule, or the 8-bit rule when
// eightBit; at least 0, at most maxRadius.
int GaussRadius(double width, bool eightBit, int maxRadius);

// The 2 radius + 1 float taps of a width, exp(-(k / s)^2) over their sum
// (summed in double); a width of 0 gives the single tap 1.
std::vector<float> GaussFloatKernel(double width, int radius);

// A row of w pixels of `channels` floats (1 or 3) blurred across with the
// 2r + 1 taps kh, the edge pixels repeated, into out (not in).
void BlurFloatRow(const float* in, int w, int channels, const float* kh, int r, float* out);
// out[k] = the sum over l < taps of rows[l][k] kv[l], for k < n; the taps
// are added in order from zero on every path, so the results agree to the bit.
void BlurFloatColumns(const float* const* rows, int taps, const float* kv, int n, float* out);
// BlurFloatColumns of rows[0 .. taps - 1] into out0 and of rows[1 .. taps]
// into out1, to the bit, reading each row once.
void BlurFloatColumnPair(const float* const* rows, int taps, const float* kv, int n, float* out0, float* out1);

// The whole-image integer taps (round(weight x 65536 / sum), at most 65535;
// an excess over 65536 comes off the centre tap) of the 16-bit rule when
// is16Bit, else the 8-bit rule; returns their count 2R + 1.
int MakeGaussKernel16(int is16Bit, double width, int maxRadius, std::vector<uint16_t>* taps);

// The whole image blurred: a float image at the input's white level for
// float and half input, else 16-bit or 8-bit by is16Bit; alpha and metadata
// copied.
ImgBuffer* GaussBlurImage(ImgBuffer* image, int is16Bit, int* borrowed, double width,
                          double pixelAspect);

// The rectangle (clipped to the image) blurred, as an image of its size of
// the same kinds, in a capsule of the input's size at the rectangle's
// corner when it is smaller than the input; alpha and metadata copied.
// Integer filtering uses taps of round(weight x 32767) with a normaliser
// per direction, so it may differ from GaussBlurImage by a unit or two.
ImgBuffer* GaussBlurRect(ImgBuffer* image, int is16Bit, const RECT& rect, int* borrowed,
                         double width, double pixelAspect);

// Keeps the detail finer than `width` inside `work` (clipped to the image):
// each value becomes a - b + 0.5 in float, clamp(a - b) + 32768 on 16-bit
// rows, b the blurred value. Works on the image itself (a clone when
// *borrowed, clearing it) and returns it; a width that is not above 0
// leaves the image as it is.
ImgBuffer* HighPassImage(ImgBuffer* image, int is16Bit, int* borrowed, double width,
                         double pixelAspect, const RECT& work);
