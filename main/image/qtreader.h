// QTReader: the reader of movie files. It owns one movie fetcher: BVfetch
// (decodes samples itself; 16-bit frames, ProRes alpha), or AVfetch when
// BVfetch cannot open the file, and turns the fetcher's frames into
// buffers with the frame's timestamp and timecode and the movie's own
// key/value list as metadata.
#pragma once

#include <memory>

#include "image/reader.h"

class ABfetch;
class ABResp;

class QTReader : public Reader {
 public:
  QTReader();
  // Stops and deletes the fetcher.
  ~QTReader() override;

  // BVfetch first, AVfetch when it fails ("QTfetch used AVfetch" in the
  // error log); 0 when neither opens the movie.
  int Open(Str* path) override;
  void SetWriteIndex(int flag) override;
  int Width() override;
  int Height() override;
  double FrameRate() override;
  double ImageAspect() override;
  int FrameCount() override;
  int TypeCode() override;
  // A new buffer of the options' depth kind (-1 the movie's: 16-bit for
  // 16-bit frames), or null for a frame outside 0..count-1 or one the
  // fetcher cannot deliver.
  ImgBuffer* ReadFrame(int frame, const ReadOptions* options) override;
  // A read split in two: the fetcher's decoded frame (always true; an
  // empty sample when the frame cannot be had), then its buffer, made on
  // any thread beside other reads.
  bool LoadFrameBytes(int frame, FrameBytes* out, const ReadOptions* options) override;
  ImgBuffer* DecodeFrameBytes(int frame, const FrameBytes& in, const ReadOptions* options) override;

  ABfetch* Fetcher() const { return fetcher.get(); }

  // Fills a buffer from a fetcher's response (rows top-down in one of the
  // fetchers' layouts); 0 for a layout no fetcher delivers. Exposed for the
  // conversion tests.
  static int ConvertFrame(const ABResp* resp, ImgBuffer* buffer, bool alphaPlane);

 private:
  int32_t width = 0, height = 0, frameCount = 0;
  double aspect = 1.0, frameRate = 0;
  int32_t writeIndex = 1;
  std::unique_ptr<ABfetch> fetcher;
};

// The movie kind's maker for the reader choice.
Reader* NewQTReader();
