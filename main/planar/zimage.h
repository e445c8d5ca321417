// The planar tracker's working image: a float copy of the part of a frame it
// tracks, channels side by side in each row, every channel's run of a row
// 64-byte aligned and padded with zeros to a multiple of 16 floats so that
// eight-wide loops run over whole groups without tails.
#pragma once

#include <cstdint>

class ImgBuffer;

struct ZImage {
  float* data;      // first sample, 64-byte aligned
  int32_t wid;
  int32_t hei;
  int32_t cstride;  // floats from one channel's run to the next: wid rounded up to 16
  int32_t lstride;  // floats from one row to the next: cstride * nchan
  int32_t nchan;    // 1 to 4
  float maxval;     // saturation
  float white;      // nominal white
  int32_t xorg;     // source column shown by column 0
  int32_t yorg;     // source row shown by row 0
  int32_t srcwid;
  int32_t srchei;

  float* Row(int y, int c) { return data + (int64_t)y * lstride + (int64_t)c * cstride; }
  const float* Row(int y, int c) const { return data + (int64_t)y * lstride + (int64_t)c * cstride; }
};

// Rectangle of a frame; ZSampleImage reads x1 and y1 as exclusive.
struct ZRect {
  int32_t x0, y0, x1, y1;
};

// Channel choices of ZSampleImage.
enum : int {
  kZChanRGB = 0,
  kZChanRed = 1,
  kZChanGreen = 2,
  kZChanBlue = 3,
  kZChanLuma = 4,
  kZChanAlpha = 5,
};

// A zeroed wid x hei image of nchan channels with the computed-image
// defaults (maxval = white = 1, origins and source size 0); null when a
// side is below 1, nchan is outside 1..4 or the samples cannot be had.
// Rows per chunk for a pooled loop over `rows` independent rows: about two
// chunks a thread, at least `least`. Row by row, every claim and every
// finished chunk contends for the pool's counters; the rows' results never
// depend on how they are chunked.
int ZRowQuantum(int rows, int least);

ZImage* ZImageNew(int wid, int hei, int nchan);
// The same with the samples left uncleared, for producers that write every
// row and its padding.
ZImage* ZImageNewUncleared(int wid, int hei, int nchan);
// Frees the samples, then the record; null is ignored.
void ZImageFree(ZImage* img);

// Copies `rect` of `frame` on `channel` into a new image, clipping `rect`
// to the frame in place; null for an empty clipped rectangle or a frame
// whose pixels cannot be read, or a channel outside 0..5. The frame's
// reference count is not touched.
ZImage* ZSampleImage(ImgBuffer* frame, int channel, ZRect* rect);
