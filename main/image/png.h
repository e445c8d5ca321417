// PNG files through libpng: the reader takes every colour type and depth
// (palette, grey, grey with alpha, transparency chunks, 16-bit, interlaced)
// into 8-bit or 16-bit colour buffers or an 8-bit grey buffer; the writer
// writes 8-bit or 16-bit RGB(A) or 8-bit grey.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/movieout.h"
#include "image/reader.h"

class ImgBuffer;

// A new buffer (count 0) or null; uses keep alpha and the depth kind.
// Library errors and sizes that do not fit give null; only the size has a
// line in the error log (the library prints its own texts).
ImgBuffer* ReadPNGFile(const char* path, const ReadOptions* options);
// The same from the file's bytes in memory.
ImgBuffer* ReadPNGBytes(const uint8_t* bytes, size_t size, const ReadOptions* options);

class PNGMovieOutput : public BaseMovieOutput {
public:
  // Exactly one of RGB and depth.
  int AcceptsJob(const SaveSeqJob* job) override;
  // Alpha clear or RGB set.
  int AcceptsChannels(const SaveSeqJob* job) override;
  // Path, size, alpha flag and "png: level,strategy,nofilter".
  int Configure(const SaveSeqJob* job) override;
  int WriteStill(const char* path, ImgBuffer* buffer) override;
  int WriteFrame(const uint8_t* pixels, int maxValue) override;
  int Finish() override;
  int IsSequence() override;
  int SupportsAlpha() override;
  const char* DefaultExtension() override;

  // The settings parse alone: leading numbers set leading settings.
  void ParseSettings(const char* settings);
  int Level() const { return level; }
  int Strategy() const { return strategy; }
  int NoFilter() const { return noFilter; }

private:
  struct Rows;
  int Write(const char* path, int depth, int colourType, Rows* rows, bool applySettings);

  float pixelAspect = 1.0f;
  int32_t alphaFlag = 0;
  int32_t level = -1, strategy = 0, noFilter = 0;
};
