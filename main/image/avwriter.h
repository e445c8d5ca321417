// AVMovieWriter: writes a ".mov" or ".mp4" movie frame by frame. The movie
// output class parses its settings, packs each image into ARGB rows and
// calls this writer, which chooses the codec settings, the time base and
// the pixel aspect tag, and feeds the encoder from a serial queue thread.
//
// Calling order: Begin; AddMetadata (before the first frame only);
// SetPixelFormat; AppendFrame per frame; Finish; destroy. The movie is
// written to a temporary file beside the path and renamed over it by a
// successful Finish, so a refused, failed or abandoned movie leaves an
// existing file as it was.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/avlayer/avlasset.h"
#include "image/avlayer/avlwriter.h"
#include "core/base/replacing.h"
#include "core/base/win32.h"

class AVMovieWriter {
 public:
  AVMovieWriter();
  AVMovieWriter(const AVMovieWriter&) = delete;
  AVMovieWriter& operator=(const AVMovieWriter&) = delete;
  ~AVMovieWriter();

  // 1 when everything checks out: width and height at least 4, a frame rate
  // above 0, a codec the container takes (ProRes only in QuickTime files),
  // and a folder where the temporary file can be made. Codec names, exact
  // case: "none" or "" (uncompressed), "h264", "hevc", "hevcalpha" (plain
  // HEVC: no encoder here keeps alpha in HEVC), "prores422", "prores422lt",
  // "prores422hq", "prores422proxy", "prores4444", "prores4444xq"; any other
  // name is JPEG at quality / 100. Colour codes 0..5 tag the movie (R.709,
  // R.2020, ST2084 PQ, HLG, SD NTSC, SD PAL); others tag nothing.
  int Begin(const char* path, int width, int height, const char* codec, int colour,
            double pixelAspect, double frameRate, double quality, double kbitPerSec);
  void AddMetadata(const char* key, const char* value);
  int IsStarted() const { return started; }
  // Channels 3 or 4, bits 8 or 16; the first accepted call fixes the format
  // (16 bits: A, R, G, B big-endian 16-bit samples; 8 bits: A, R, G, B
  // bytes), later ones answer 1 and change nothing.
  int SetPixelFormat(int channels, int bits, int bytesPerRow);
  // height rows of bytesPerRow, top row first, allocated with malloc: the
  // writer owns and frees them from this call on. 0 when writing cannot
  // start or the encoder has failed.
  int AppendFrame(uint8_t* pixels);
  // 1 when the movie is complete and in place (or no frame was given: then
  // nothing is written); 0 when anything failed.
  int Finish();

  // What the time base and pixel aspect rules give (see the definitions).
  static void TimeBaseOf(double rate, int32_t* timescale, int32_t* duration);
  static void PixelAspectOf(double aspect, int width, int height, int* h, int* v);
  int32_t Timescale() const { return timescale; }
  int32_t FrameDuration() const { return frameDuration; }
  // The last failure's reason, for the log.
  const std::string& Error() const { return error; }

 private:
  bool Start();
  void FeedInput();
  bool EndQueue();
  void Discard();

  std::unique_ptr<AvlAssetWriter> writer;
  std::vector<AvlMetadataItem> metadata;
  // The movie is written beside the file it replaces, and takes its place
  // once finished.
  std::unique_ptr<ReplacingFile> replacing;
  std::string codec, path, error;
  double pixelAspect = 1.0, kbitPerSec = 0, quality = 0;
  int width = 0, height = 0;
  int32_t timescale = 0, frameDuration = 0;
  int bytesPerRow = 0;
  uint32_t pixelFormat = 0;
  int channels = 3;
  int colour = -1;
  int started = 0, framesAppended = 0, pixelFormatFixed = 0;
  int framesFed = 0;  // the queue's count
  std::thread queue;
  HANDLE slotFree, sampleReady, done;
  uint8_t* slot = nullptr;  // the hand-off: one frame's pixels, or none
  std::atomic<bool> failed{false};
};
