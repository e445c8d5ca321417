// BMP files: the plain Windows form only (uncompressed, bottom-up, 24 or
// 32 bits per pixel, little-endian headers of 14 + 40 bytes). The 8-bit
// colour rows of image buffers are B, G, R, the byte order of the file, so
// rows pass between file and buffer without reordering.
#pragma once

#include "image/movieout.h"
#include "image/readparams.h"

class ImgBuffer;

// A new buffer (count 0) of the request's depth, or null for a file that
// cannot be opened or is not accepted: palette, 16-bit, compressed or
// top-down files, sizes outside the sane range, and files shorter than
// their pixel area. Gives no message. 32-bit files give an alpha plane of
// the fourth bytes when the request wants alpha.
ImgBuffer* ReadBMPFile(const char* path, const FrameReadParams* params);

class BMPMovieOutput : public BaseMovieOutput {
public:
  // Exactly one of RGB and depth, and no alpha.
  int AcceptsJob(const SaveSeqJob* job) override;
  // Alpha clear or RGB set.
  int AcceptsChannels(const SaveSeqJob* job) override;
  // 0 for an output path of 260 characters or more.
  int Configure(const SaveSeqJob* job) override;
  // 24 bits, or 32 with the alpha flag. 0 when the file cannot be made, a
  // write is short (the partial file stays) or the buffer is not of the
  // configured size.
  int WriteStill(const char* path, ImgBuffer* buffer) override;
  // A 24-bit file at the output path with its extension made "bmp"; the
  // frame number of the path advances whatever the outcome.
  int WriteFrame(const uint8_t* pixels, int maxValue) override;
  int Finish() override;
  int IsSequence() override;
  int SupportsAlpha() override;
  const char* DefaultExtension() override;

private:
  int32_t alphaFlag = 0;
};
