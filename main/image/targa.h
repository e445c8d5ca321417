// Targa files, read and written without a library: true-colour 24-bit and
// 32-bit pixels, uncompressed or run-length coded, with the version 2
// extension area and footer.
#pragma once

#include <cstdint>

#include "image/movieout.h"
#include "image/reader.h"

class ImgBuffer;

constexpr const char* kTargaReaderCaption = "Quillmere Targa File Format Reader";
constexpr const char* kTargaWriterCaption = "Quillmere Targa File Format Writer";

// A new buffer (count 0), or null after reporting why (a message box on
// the main thread, the error log elsewhere).
ImgBuffer* ReadTargaFile(const char* path, const ReadOptions* options);
// The reader proper: null with *error set to the reason, nothing shown.
ImgBuffer* ReadTargaImage(const char* path, const ReadOptions* options, const char** error);

// The remembered compress default of new writers (0 at start).
extern int TargaCompressDefault;

class TargaMovieOutput;
// Writes width x height pixels of R, G, B, A bytes, bottom row first, as
// one file; 0 after a message (sizes over 65,535 and failed writes too).
int WriteTargaFrame(TargaMovieOutput* writer, const char* path, const uint8_t* pixels);

class TargaMovieOutput : public BaseMovieOutput {
public:
  TargaMovieOutput();
  int AcceptsJob(const SaveSeqJob* job) override;
  int AcceptsChannels(const SaveSeqJob* job) override;
  // Path, size, pixel aspect, alpha flag and the compress flag from
  // "tga: %d".
  int Configure(const SaveSeqJob* job) override;
  int WriteStill(const char* path, ImgBuffer* buffer) override;
  int WriteFrame(const uint8_t* pixels, int maxValue) override;
  int Finish() override;
  void EditSettings(HWND owner, Str* settings) override;
  int HasSettings() override;
  int IsSequence() override;
  int SupportsAlpha() override;
  const char* DefaultExtension() override;

  int Compress() const { return compress; }

private:
  friend int WriteTargaFrame(TargaMovieOutput*, const char*, const uint8_t*);
  float pixelAspect = 1.0f;
  int32_t compress;
  int32_t alphaFlag = 0;
};
