// AdvRedFrameTask: one get-frame request of r3dhost, run by a worker of
// the decoder's task queue. It decodes the frame in the first way that
// configuration set up (RED Rocket card, Metal, OpenCL unless the clip is
// HDRx, else the CPU) into a buffer of the clip's pool, builds the frame's
// metadata and answers the request.
#pragma once

#include <cstdint>
#include <string>

#include "core/taskqueue.h"
#include "platform/kernel.h"
#include "rawhost/advnet.h"
#include "rawhost/red/sdk/r3dsdk.h"

class AdvRedClip;
class ImgMetadata;
struct RedFrameBuffer;

// The ways a frame can be decoded, in the order they are chosen.
enum class RedWay { Rocket, Metal, Cpu, OpenCl };

class AdvRedFrameTask : public QueueTask {
 public:
  AdvRedFrameTask(AdvRedClip* clip, int32_t slot, int32_t frame, const AdvNetDecodeParams& params)
      : clip(clip), slot(slot), frame(frame), params(params) {}
  // Decodes and answers; every outcome is a reply. The clip may go once it
  // returns.
  void Run(int threadIndex) override;
  int KeepAfterRun() override { return 0; }

  // The way of this frame.
  RedWay Way() const;

 private:
  // What a way hands to the reply.
  struct Picture {
    const void* pixels = nullptr;
    int64_t rowBytes = 0;
    int32_t code = 0;
  };
  // Each way: empty on success with `picture` set and the metadata built,
  // else the reply's text. `buffer` is the pool's, given back by Run.
  std::string DecodeRocket(RedFrameBuffer** buffer, r3d::Metadata* meta, ImgMetadata* list,
                           Picture* picture);
  std::string DecodeMetal(RedFrameBuffer** buffer, r3d::Metadata* meta, ImgMetadata* list,
                          Picture* picture);
  std::string DecodeCpu(RedFrameBuffer** buffer, r3d::Metadata* meta, ImgMetadata* list,
                        Picture* picture);
  std::string DecodeOpenCl(RedFrameBuffer** buffer, r3d::Metadata* meta, ImgMetadata* list,
                           Picture* picture);
  std::string ProcessOnMetal(RedFrameBuffer* buffer, uint32_t pixelType);
  // The frame's metadata into `list`; its text when it cannot be used.
  std::string Metadata(const r3d::Metadata* meta, ImgMetadata* list);
  // A buffer of the pool for `size` bytes (none: the text to answer).
  std::string TakeBuffer(int64_t size, int32_t alignment, bool needEvent, RedFrameBuffer** buffer);

  AdvRedClip* clip;
  int32_t slot;
  int32_t frame;
  AdvNetDecodeParams params;
};

// The completion callback of every asynchronous job: the job's private
// data holds the event of its frame buffer; the status replaces it and the
// event is signalled.
template <typename Job>
void RedJobDone(Job* job, r3d::Status status) {
  HANDLE event = job->privateData;
  job->privateData = reinterpret_cast<void*>(static_cast<intptr_t>(status));
  SetEvent(event);
}

// Waits without a limit for the callback of a job whose private data is
// `event`; the status it left.
template <typename Job>
r3d::Status RedWaitForJob(Job* job, HANDLE event) {
  WaitForSingleObject(event, INFINITE);
  return static_cast<r3d::Status>(reinterpret_cast<intptr_t>(job->privateData));
}
