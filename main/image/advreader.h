// AdvNetReader: the Reader of a camera-raw clip (ARRI MXF 'A', Blackmagic
// RAW 'B', RED 'R'). It opens its clip in the helper of its type over that
// type's link (advlink.h) and turns every frame reply into a new buffer.
// Frames may be read from any number of threads at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "image/reader.h"

class AdvNetLink;

class AdvNetReader : public Reader {
 public:
  // The link of the type (started when needed) with the clip opened, or
  // null when there is no link or the open failed (reported).
  static AdvNetReader* Create(int type, const char* path);

  // Blocks further reads, waits until the clip's outstanding requests have
  // been answered, closes the clip, drops the link.
  ~AdvNetReader() override;

  int Open(Str* path) override;  // the open, then the side-car metadata
  int IsPoolable() override;     // 0 once the link has failed
  int HasStopped() override;     // 1 once the link has failed
  void StoppedReason(Str* text) override;  // the helper named
  // A pooled reader serves no shot: its helper's stop is not said for it.
  void SetPooled(bool pooled) override;
  int Width() override { return width; }
  int Height() override { return height; }
  double FrameRate() override { return frameRate; }
  double ImageAspect() override { return aspect; }
  int FrameCount() override { return frameCount; }
  int TypeCode() override { return readerType; }
  int AllowsParallelReads() override { return 1; }
  // Null on a failed link ("Server task likely crashed, ..."), for a reply
  // with an error text or without an image, and while closing.
  ImgBuffer* ReadFrame(int frame, const ReadOptions* options) override;

  AdvNetLink* Link() const { return link; }
  int ClipId() const { return clipid; }

  // Filled by the link's receiver from the open reply.
  int32_t clipid = 0;
  int32_t width = 0, height = 0, frameCount = 0;
  double aspect = 0, frameRate = 0;

 private:
  AdvNetReader(AdvNetLink* link, int type);

  // Counts a ReadFrame call in progress, for the destructor to wait on.
  class CallGuard {
   public:
    explicit CallGuard(AdvNetReader* r);
    ~CallGuard();

   private:
    AdvNetReader* reader;
  };

  AdvNetLink* link;  // counted
  int32_t readerType;
  std::atomic<int32_t> closing{0};
  std::mutex callLock;
  std::condition_variable callsDone;
  int calls = 0;  // ReadFrame calls in progress, under callLock
};

// The float white level for an exposure offset in stops: 2^(e / 2); 0 for
// an offset of 0 (the level is then left alone). NaN counts as not 0.
float ExposureWhiteLevel(double stops);

// An ".ari" still through the ARRI helper (the still-image dispatch).
ImgBuffer* ReadARRIStill(const char* path, const ReadOptions* options);
// The camera-raw reader maker of the reader choice.
Reader* NewAdvNetReader(char kind, const char* path);
