// AVfetch: the movie fetcher for what BVfetch cannot open (above all
// streams without a sample index, MPEG-TS and MPEG-PS). An image generator
// decodes frames on its own thread; a look-ahead of requests keeps it busy
// while the caller plays forward.
#pragma once

#include <memory>
#include <string>

#include "image/abfetch.h"
#include "image/frametimes.h"

class AvlAsset;
class AvlTrack;
class AvlAssetImageGenerator;
class AvlPixelBuffer;
class AVfetchQueue;

class AVfetch : public ABfetch {
 public:
  AVfetch();
  ~AVfetch() override;

  int Open(const char* path) override;
  int Cancel() override;
  void SetWriteTimingFile(int flag) override { writeTimingFile = flag; }
  int Width() override { return width; }
  int Height() override { return height; }
  int FrameCount() override { return table.Count(); }
  double Aspect() override { return aspect; }
  double FrameRate() override { return frameRate; }
  int DepthCode() override { return 0; }
  int HardwareDecode() override { return 0; }
  int HasAlpha() override { return 0; }
  int ProResKind() override { return 0; }
  // 8-bit frames of A, R, G, B bytes (channels not stated).
  int FetchFrame(int index, int wantAlpha, ABResp** out) override;
  const char* Refusal() override { return refusal; }

  // How often a request missed the look-ahead, and how many frames the
  // last such jump asked for (for tests of the look-ahead).
  long Jumps() const;
  long LastJumpSize() const;

 private:
  friend class AVfetchQueue;
  bool BuildTable();

  std::unique_ptr<AvlAsset> asset;
  const AvlTrack* track = nullptr;
  std::unique_ptr<AvlAssetImageGenerator> generator;
  int width = 0, height = 0;
  double aspect = 1.0, frameRate = 0;
  FrameTimeTable table;
  int writeTimingFile = 1;
  std::unique_ptr<AVfetchQueue> queue;
  const char* refusal = nullptr;
};
