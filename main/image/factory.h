// The buffer factories: every reader and image operation gets its result
// buffers here. A factory picks the class from a depth code (imgbuffer.h)
// and a channel count, takes the spare pixel block of exactly the needed
// size or makes one plain allocation, and, when pixel memory cannot be had,
// answers an EmptyImgBuffer of the same size instead of failing. Pixels
// are never cleared; given blocks are adopted without copying.
//
// Every result is new with reference count 0, owned by the caller. Sizes are
// checked in 64 bits: a side of 0 or less, or a block of 2^31 bytes or more,
// can have no pixels and gives the EmptyImgBuffer.
#pragma once

#include <cstdint>

#include "image/imgbuffer.h"

// The depth code that NewImgBuffer reads as a second code for half floats.
constexpr int kDepthHalfAlt = 100;

// The name of a depth code in the usage records: "8-bit int", "16-bit int",
// "16-bit float", "32-bit float", "obsolete 16-bit float" (100), "Any" (-1),
// else "Unknown".
const char* DepthCodeName(int code);

// With pixels, the buffer adopts them (and frees or recycles them exactly
// when `owned`); without, it obtains a block of its own.
ImgBuffer* NewGeneric24(int w, int h, uint8_t* pixels, int owned);
ImgBuffer* NewGeneric48(int w, int h, uint16_t* pixels, int owned);
ImgBuffer* NewGenericFloat(int w, int h, float* pixels, int owned, float whiteLevel);
ImgBuffer* NewMono24(int w, int h, uint8_t* pixels, int owned);
ImgBuffer* NewMono48(int w, int h, uint16_t* pixels, int owned);
ImgBuffer* NewMonoFloat(int w, int h, float* pixels, int owned, float whiteLevel);

// A colour buffer with fresh pixels for a depth code: 1 16-bit, 2 or 100
// half, 3 float (both at white level 1), anything else 8-bit; kind -1 takes
// sourceDepth. The source depth is recorded on whatever class results.
ImgBuffer* NewImgBuffer(int w, int h, int kind, int sourceDepth);
// A buffer of the model's family (float kind, mono, 16-bit, white level)
// in a new size, with a copy of the model's metadata; source depth -1.
ImgBuffer* NewImgBufferLike(int w, int h, ImgBuffer* model);
// A second buffer over the same pixel memory, not owned, keeping `buffer`
// alive as its attachment; its alpha plane is shared the same way. Null for
// null, for a buffer without a layout and for layouts outside the family.
ImgBuffer* DuplicateImgBuffer(ImgBuffer* buffer);

// True when a w x h buffer of `samplesPerPixel` samples of `bytesPerSample`
// bytes has a pixel block inside the data model (sides 1 .. 65536, block
// below 2^31 bytes).
bool PixelBlockFits(int64_t w, int64_t h, int samplesPerPixel, int bytesPerSample);
