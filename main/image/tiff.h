// TIFF files through libtiff: the reader takes 8-bit files of any kind
// through the library's RGBA interface and 16-bit integer and 32-bit float
// RGB(A) files sample by sample, with the camera metadata of the main and
// EXIF directories; the writer writes 8-bit, 16-bit or float RGB(A),
// optionally LZW-compressed, and carries a buffer's metadata into tags.
#pragma once

#include "image/movieout.h"
#include "image/reader.h"

class ImgBuffer;

// A new buffer (count 0) or null; uses all three read options. Refusals
// that the library does not report itself go to the error log.
ImgBuffer* ReadTIFFFile(const char* path, const ReadOptions* options);

// The remembered compress default of new writers (0 at start).
extern int TIFFCompressDefault;
constexpr const char* kTIFFWriterCaption = "Quillmere TIFF File Format Writer";

class TIFFMovieOutput : public BaseMovieOutput {
public:
  TIFFMovieOutput();
  // Exactly one of RGB and depth.
  int AcceptsJob(const SaveSeqJob* job) override;
  // Alpha clear or RGB set.
  int AcceptsChannels(const SaveSeqJob* job) override;
  // Path, size, alpha flag and the compress flag from "tif: %d".
  int Configure(const SaveSeqJob* job) override;
  // One file with the buffer's metadata in its main and EXIF directories;
  // 0 when the file, a line or a directory cannot be written.
  int WriteStill(const char* path, ImgBuffer* buffer) override;
  int WriteFrame(const uint8_t* pixels, int maxValue) override;
  int Finish() override;
  // The compress question (Yes, No, Cancel); rewrites "tif: %d".
  void EditSettings(HWND owner, Str* settings) override;
  int HasSettings() override;
  int IsSequence() override;
  int SupportsAlpha() override;
  const char* DefaultExtension() override;

  int Compress() const { return compress; }

private:
  float pixelAspect = 1.0f;
  int32_t compress;
  int32_t alphaFlag = 0;
};
