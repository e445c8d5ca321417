// The camera view's display gamma, display exposure and channel isolation:
// pixel functions the painting calls to turn a frame into the picture it
// shows. None of them touches the frame, the image cache or the scene.
//
// DIB layout: a bit count below 30 means 3 bytes per pixel (blue, green,
// red), rows padded to 4 bytes; 32 means 4 bytes per pixel (red, green,
// blue, alpha). kDibDirect32 (this platform's direct 32-bit bitmap) is 4
// bytes per pixel in the 24-bit order: blue, green, red, unused.
#pragma once

#include <cstdint>

#include "core/base/win32.h"

class ImgBuffer;

// Bytes per pixel, bytes per row and the byte of red in one pixel.
struct DibPixelLayout {
  int bytesPerPixel;
  int stride;
  int redByte;
};
DibPixelLayout DibLayoutOf(const BITMAPINFOHEADER& header);

// src and dst may be the same array. Neutral (gamma exactly 1, exposure
// exactly 0): a copy, or nothing when src is dst. Alpha bytes are copied.
void ApplyGammaExposure8(const uint8_t* src, uint8_t* dst, double gamma, double exposure,
                         const BITMAPINFOHEADER& header);
// Channel codes: 0 all, 2 red, 3 green, 4 blue (5, alpha, is the painting's
// own display). The three colour bytes become the chosen one.
void IsolateChannel8(const uint8_t* src, uint8_t* dst, int channelCode,
                     const BITMAPINFOHEADER& header);
// The 32-bit, bottom-up picture of a deep frame: fills `header` and
// replaces *pixels (realloc'd to 4 x width x height bytes; the caller frees
// it). Alpha is 255: the shared 16-bit and float rows carry none. False, with *pixels untouched, when the frame
// is empty or the memory cannot be had.
bool MakeGammaDIB16(ImgBuffer* image, BITMAPINFOHEADER* header, uint8_t** pixels, double gamma,
                    double exposure);
bool MakeGammaDIBFloat(ImgBuffer* image, BITMAPINFOHEADER* header, uint8_t** pixels,
                       double gamma, double exposure);

// The look-up tables, for tests: 256 entries in single precision for
// 8-bit pixels, 65536 for 16-bit; the float table comes with its scale.
void BuildGammaTable8(double gamma, double exposure, uint8_t table[256]);
void BuildGammaTable16(double gamma, double exposure, uint8_t* table);
float BuildGammaTableFloat(double gamma, double exposure, uint8_t* table);
