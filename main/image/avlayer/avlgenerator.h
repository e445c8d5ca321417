// Image generation: decoded frames for requested times, exactly (no time
// tolerance), produced on a thread of the generator's own. Works on every
// movie FFmpeg can seek in, indexed or not (MPEG-TS, MPEG-PS).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "image/avlayer/avlasset.h"
#include "image/avlayer/avlpixbuf.h"

class AvlAssetImageGenerator {
 public:
  enum Result { kSucceeded = 0, kFailed = 1, kCancelled = 2 };
  // Called on the generator's thread exactly once per requested time, in
  // request order; the image (32-bit ARGB) is null unless kSucceeded and
  // must be retained to be kept.
  using Handler = std::function<void(AvlTime requested, AvlPixelBuffer* image, Result result)>;

  // Null when the track cannot be decoded or no thread could be had.
  static std::unique_ptr<AvlAssetImageGenerator> Create(const AvlAsset* asset,
                                                        const AvlTrack* track);
  // Answers what is still queued with kCancelled, then stops the thread.
  ~AvlAssetImageGenerator();

  void GenerateImagesAsynchronously(const std::vector<AvlTime>& times, const Handler& handler);
  // Every request made before this call that has not been answered is
  // answered kCancelled (the one being decoded may still succeed).
  void CancelAllImageGeneration();

 private:
  struct Request {
    AvlTime time;
    Handler handler;
    unsigned long generation;
  };
  struct Decoder;
  AvlAssetImageGenerator() = default;
  void Run();
  AvlPixelBuffer* Generate(AvlTime t);

  std::unique_ptr<Decoder> decoder;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Request> queue;
  unsigned long generation = 0;
  bool stopping = false;
  std::thread thread;
};
