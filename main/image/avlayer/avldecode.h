// Decompression sessions: compressed samples in, decoded pixel buffers of
// the chosen pixel format out. Decoding is synchronous: the output handler
// runs inside DecodeFrame and FlushNext, on the calling thread, once for
// each frame the decoder gives up then. A decoder may hold back frames
// (B-frame reordering, frame threads), so one sample in is not always one
// frame out; after the last sample FlushNext gives up what it still holds,
// a frame a call. A buffer handed out holds the decoded frame and converts
// it when its pixels are first asked for, on the asking thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "image/avlayer/avlasset.h"
#include "image/avlayer/avlpixbuf.h"

// Error codes as the platform numbers them.
enum : int {
  kAvlErrParam = -12902,
  kAvlErrNoDecoder = -12906,
  kAvlErrBadData = -12909,
  kAvlErrDecoderFailed = -12911,
};

enum class AvlHardware { kDefault, kRequired, kOff };

class AvlDecompressionSession {
 public:
  // status 0 with the buffer (which the handler must Retain to keep), or a
  // non-zero status and null; time = the sample's presentation time.
  using OutputHandler = std::function<void(int status, AvlPixelBuffer* buffer, AvlTime time)>;

  // 0 and a session, or an error code. Hardware decoding does not exist
  // here: kRequired fails with kAvlErrNoDecoder.
  static int Create(const AvlFormatDesc& format, uint32_t pixelFormat, AvlHardware hardware,
                    std::unique_ptr<AvlDecompressionSession>* out);
  ~AvlDecompressionSession();

  int DecodeFrame(const AvlSampleBuffer& sample, const OutputHandler& handler);
  // After the last sample: the next frame the decoder still holds to the
  // handler; 1 when there was one, 0 when none is left (the decoder is then
  // ready for new samples).
  int FlushNext(const OutputHandler& handler);
  // Drops every held frame without output (before a seek).
  void Reset();
  bool UsingHardwareAcceleratedDecoder() const { return false; }
  uint32_t PixelFormat() const { return pixelFormat; }

 private:
  struct Impl;
  AvlDecompressionSession() = default;
  int Drain(const OutputHandler& handler);
  void Deliver(const OutputHandler& handler);

  std::unique_ptr<Impl> impl;
  uint32_t pixelFormat = 0;
};
