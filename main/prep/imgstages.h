// Five small stages of the frame preparation that move, select or re-code
// pixels without filtering them: mirror, crop, channel, invert and format.
//
// Ownership: a stage that makes a new image deletes its input unless
// *borrowed and then clears *borrowed (the caller owns the result). New
// images carry the input's metadata and, when it has an alpha plane, one of
// their own with the alpha rows moved along with the colour rows. A result
// smaller than its frame comes in a capsule of the frame's size.
#pragma once

#include <cstdint>

#include "core/base/win32.h"

class ImgBuffer;

// Mirror bits (a shot's mirror setting).
enum : int {
  MIRROR_LEFT_RIGHT = 1,
  MIRROR_TOP_BOTTOM = 2,
};

// Channel numbers (a shot's channel setting).
enum : int {
  CHANNEL_ALL = 0,
  CHANNEL_LUMA = 1,
  CHANNEL_RED = 2,
  CHANNEL_GREEN = 3,
  CHANNEL_BLUE = 4,
  CHANNEL_ALPHA = 5,
};

// The rectangle (clipped to the frame) of the mirrored frame: output pixel
// (x, y) is input pixel (W - 1 - x with bit 1, else x; H - 1 - y with bit
// 2, else y). Same kind as the input.
ImgBuffer* MirrorImage(int bits, ImgBuffer* image, int* borrowed, const RECT& rect);

// The rectangle (clipped to the frame); the input itself, flag untouched,
// when the rectangle has the input's size.
ImgBuffer* CropImage(ImgBuffer* image, int* borrowed, const RECT& rect);

// One channel of a colour image's bounds as a single-channel image: float
// (at the input's white level) for float and half input, 16-bit for
// 16-bit, else 8-bit; alpha is always 8-bit and drops the input's plane.
// The quick luma (R + 2G + B) / 4. A single-channel input or a channel
// outside 1 .. 5 has nothing to extract: the input comes back, flag
// untouched.
ImgBuffer* ExtractChannel(int channel, ImgBuffer* image, int* borrowed);

// Inverts the bounds in place (pixels made private first) and returns the
// image: integer values v become full white - v, float values 1 - v (grey
// float too). Alpha is not inverted.
ImgBuffer* InvertImage(ImgBuffer* image);
// The 16-bit colour row form: the first three values of each of n pixels
// become 65535 - v, the fourth stays.
void InvertRow16(uint16_t* row, int n);

// The input's bounds in a storage format: 0 8-bit, 1 16-bit, 2 (or 100)
// half float, 3 float (both at the input's white level), anything else
// 8-bit; single-channel when the input is.
ImgBuffer* ConvertImageFormat(int format, ImgBuffer* image, int* borrowed);
