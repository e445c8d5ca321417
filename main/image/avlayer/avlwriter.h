// Movie files written through FFmpeg's encoders and the MOV/MP4 muxer: one
// video input, optional metadata, frames of packed ARGB pixels in, one file
// out. The writer belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/avlayer/avlasset.h"

enum class AvlFileType { kMPEG4, kQuickTime };

enum class AvlCodec { kNone, kH264, kHEVC, kProRes, kJPEG };

struct AvlVideoSettings {
  AvlCodec codec = AvlCodec::kNone;  // kNone: uncompressed ARGB
  int proResProfile = 2;             // 0 proxy, 1 LT, 2 standard, 3 HQ, 4 4444, 5 4444 XQ
  int width = 0, height = 0;         // odd sizes are padded for subsampled codecs
  int pixelAspectH = 1, pixelAspectV = 1;
  double expectedFrameRate = 0;  // H.264/HEVC
  int maxKeyFrameInterval = 0;   // H.264/HEVC, frames; 0 the encoder's
  double averageBitRate = 0;     // H.264/HEVC, bits per second; 0 the encoder's
  double quality = 0.75;         // JPEG, 0..1
  int colourCode = -1;           // 0..5 as the movie writer names them; else none
};

struct AvlMetadataItem;

class AvlAssetWriter {
 public:
  enum Status { kUnknown, kWriting, kCompleted, kFailed };

  // Checks that the container takes the codec and that the encoder exists,
  // without touching any file. False with a reason.
  static bool CanWrite(AvlFileType type, const AvlVideoSettings& settings, std::string* error);
  // A writer on `path` (created or truncated); null with a reason.
  static std::unique_ptr<AvlAssetWriter> Create(const char* path, AvlFileType type,
                                                const AvlVideoSettings& settings, int32_t timescale,
                                                std::string* error);
  ~AvlAssetWriter();

  // Each item goes into its key space. A user-data item without a
  // four-character code (AvlUserDataCode) has no place there and goes into
  // the metadata keys instead, so that it is not lost; so does one past the
  // user data's bound. Answers a line for each four-character key moved so,
  // with the reason. FFmpeg's muxer writes the metadata keys into the movie;
  // the user data is added to the video track when the file is finished.
  std::vector<std::string> SetMetadata(const std::vector<AvlMetadataItem>& items);
  // Opens the encoder for frames of this pixel format (kAvlPixel32ARGB or
  // kAvlPixel64ARGBBE; with 4 channels ProRes 4444 keeps alpha) and writes
  // the file header.
  bool StartWriting(uint32_t pixelFormat, int channels);
  // One frame at pts (timescale units) lasting duration.
  bool AppendPixels(const uint8_t* pixels, int bytesPerRow, int64_t pts, int64_t duration);
  // Drains the encoder.
  bool MarkAsFinished();
  // Writes the index and closes the file.
  bool FinishWriting();
  Status GetStatus() const { return status; }
  const std::string& Error() const { return error; }

 private:
  struct Impl;
  AvlAssetWriter();
  bool Fail(const char* what, int code = 0);
  bool WritePackets();

  std::unique_ptr<Impl> impl;
  Status status = kUnknown;
  std::string error;
};

// Test hook: the encoder fails on frame n (0-based) of every writer; -1
// (the default) never.
void AvlFailEncodingAtFrame(int n);
