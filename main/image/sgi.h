// SGI image files, read and written without a library: three- or
// four-channel images of 8 or 16 bits per channel, plain or run-length
// coded, rows stored bottom-up.
#pragma once

#include <cstdint>
#include <vector>

#include "image/movieout.h"
#include "image/reader.h"

class ImgBuffer;

constexpr const char* kSGIReaderCaption = "Quillmere SGIRGB File Format Reader";
constexpr const char* kSGIWriterCaption = "Quillmere SGIRGB Writer";
constexpr const char* kSGISettingsCaption = "Quillmere SGI File Format Writer";

// A new buffer (count 0), or null after reporting why (a message box on
// the main thread, the error log elsewhere).
ImgBuffer* ReadSGIFile(const char* path, const ReadOptions* options);
// The reader proper: null with *error set to the reason, nothing shown.
ImgBuffer* ReadSGIImage(const char* path, const ReadOptions* options, const char** error);

// Appends the run-length coding of one row of n samples (bytes, or 16-bit
// units written big-endian) to out.
void SGIEncodeRow(const uint16_t* samples, int n, int bytesPerUnit, std::vector<uint8_t>* out);

// The remembered compress default of new writers (0 at start).
extern int SGICompressDefault;

class SGIMovieOutput : public BaseMovieOutput {
public:
  SGIMovieOutput();
  int AcceptsJob(const SaveSeqJob* job) override;
  int AcceptsChannels(const SaveSeqJob* job) override;
  // Path, size, alpha flag and the compress flag from "sgi: %d".
  int Configure(const SaveSeqJob* job) override;
  // 16-bit for 16-bit and float buffers, else 8-bit. Sizes over 65,535 and
  // every failed write are refused with a message; 0 then.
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
  // Writes channel planes of samples (rows bottom-up); 1 on success.
  int WritePlanes(const char* path, const std::vector<uint16_t>& planes, int channels, int bytes);

  float pixelAspect = 1.0f;
  int32_t compress;
  int32_t alphaFlag = 0;
};
