// JPEG files through libjpeg: the reader decodes greyscale and colour files
// to 8-bit buffers with the camera metadata of their EXIF segments; the
// writer writes baseline files at a quality of 0..100. Library errors end
// the read or write with a failure, never the program.
#pragma once

#include "image/movieout.h"
#include "image/reader.h"

class ImgBuffer;

// A new buffer (count 0) or null; of the options only the depth kind.
ImgBuffer* ReadJPEGFile(const char* path, const ReadOptions* options);

// The remembered quality of new writers (85 at start).
extern int JPEGQualityDefault;

// The quality dialog, installed by the program (it lives with the panels):
// 1 OK with *quality set, 2 Cancel, 0 closed. Unset, EditSettings only
// parses.
extern int (*RunJPEGQualityDialog)(HWND owner, int* quality);

class JPEGMovieOutput : public BaseMovieOutput {
public:
  JPEGMovieOutput();
  // Exactly one of RGB and depth, and no alpha.
  int AcceptsJob(const SaveSeqJob* job) override;
  int AcceptsChannels(const SaveSeqJob* job) override;
  // Path, size and the quality from "jpg: %d" ("none" 100, other text the
  // remembered quality).
  int Configure(const SaveSeqJob* job) override;
  int WriteStill(const char* path, ImgBuffer* buffer) override;
  int WriteFrame(const uint8_t* pixels, int maxValue) override;
  int Finish() override;
  // Parses the settings into the quality; with an owner window runs the
  // quality dialog and, unless it was cancelled, rewrites the settings as
  // "jpg: %d" and remembers the quality.
  void EditSettings(HWND owner, Str* settings) override;
  int HasSettings() override;
  int IsSequence() override;
  int SupportsAlpha() override;
  const char* DefaultExtension() override;

  int Quality() const { return quality; }

private:
  // Encodes `rows` rows of 3-byte R, G, B pixels given by `row` (row index
  // from the top); 1 when every line was accepted.
  template <typename RowFn>
  int Encode(const char* path, RowFn row);

  float pixelAspect = 1.0f;
  int32_t alphaFlag = 0;
  int32_t quality;
};
