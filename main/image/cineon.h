// Cineon files (".cin"): one layout only, three 10-bit channels,
// pixel-interleaved, packed three to a big-endian 32-bit word from the left
// (red in bits 31..22, green 21..12, blue 11..2), unsigned, normal polarity.
// Code values are carried over without any logarithmic conversion.
#pragma once

#include "image/movieout.h"
#include "image/readparams.h"

class ImgBuffer;

// The caption of the reader's messages.
constexpr const char* kCineonReaderCaption = "Quillmere Cineon File Format Reader";

// A new buffer (count 0), 16-bit unless the request asks for 8 bits, or
// null after reporting why: in a message box on the main thread, in the
// error log on any other (a modal box there would deadlock against a main
// thread that waits for the read).
ImgBuffer* ReadCineonFile(const char* path, const FrameReadParams* params);

class CineonMovieOutput : public BaseMovieOutput {
public:
  // RGB set, depth and alpha clear.
  int AcceptsJob(const SaveSeqJob* job) override;
  int AcceptsChannels(const SaveSeqJob* job) override;
  // 0 for an output path of 260 characters or more.
  int Configure(const SaveSeqJob* job) override;
  // The buffer's own size; the top 10 bits of each 16-bit sample.
  int WriteStill(const char* path, ImgBuffer* buffer) override;
  // The output path with its extension made "cin"; 8-bit v becomes
  // v x 4 + v / 64. The frame number advances only after a file was made.
  int WriteFrame(const uint8_t* pixels, int maxValue) override;
  int Finish() override;
  int IsSequence() override;
  int SupportsAlpha() override;
  const char* DefaultExtension() override;

private:
  float pixelAspect = 1.0f;
};

BaseMovieOutput* NewCineonMovieOutput();
