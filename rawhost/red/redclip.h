// AdvRedClip: one open R3D clip of r3dhost. A frame request only queues a
// frame task (redtask.h); the clip keeps the pool of frame buffers its
// tasks decode into, and waits for its tasks before it goes.
#pragma once

#include <cstdint>

#include "core/base/tab.h"
#include "image/imgmeta.h"
#include "platform/kernel.h"
#include "rawhost/advnet.h"
#include "rawhost/advwork.h"
#include "rawhost/red/sdk/r3dsdk.h"

class AdvRedImp;

// A frame buffer of the clip's pool: pixels, the Metal way's raw frame
// data, and the event a completion callback signals.
struct RedFrameBuffer {
  void* data = nullptr;     // AlignedAlloc, size bytes
  void* scratch = nullptr;  // AlignedAlloc, scratchSize bytes, or none
  HANDLE event = nullptr;   // auto-reset, made on first need
  int32_t size = 0;
  int32_t scratchSize = 0;
};

class AdvRedClip : public AdvNetClip {
 public:
  // Values 0, no SDK clip yet, empty lists.
  explicit AdvRedClip(AdvRedImp* decoder);
  // Waits for the clip's tasks; then the SDK clip and every pooled buffer go.
  ~AdvRedClip() override;

  // Queues a frame task on the decoder's queue; never waits.
  void GetFrame(int32_t slot, int32_t frame, const AdvNetDecodeParams& params) override;
  // Waits for the clip's tasks, then the close reply deletes the clip.
  void Close(int32_t slot) override;

  // The most recently returned buffer, its data remade when its size (or
  // alignment) differs, else a new one; with an event when asked. None when
  // memory or the event cannot be had.
  RedFrameBuffer* GetBuffer(int32_t size, int32_t alignment, bool needEvent);
  void ReturnBuffer(RedFrameBuffer* buffer);
  int PoolCount();

  // The last step of a frame task, after its reply.
  void TaskEnded() { tasks.End(); }

  AdvRedImp* decoder;
  r3d::Clip* r3dClip = nullptr;   // owned
  int32_t hdrx = 0;               // two video tracks and "hdr_mode" 2
  ImgMetadata clipMeta;           // "red_" + the SDK's keys
  CRITICAL_SECTION timecodeLock;  // the SDK's timecode queries of this clip

 private:
  static void FreeBuffer(RedFrameBuffer* buffer);

  CRITICAL_SECTION poolLock;
  Tab<RedFrameBuffer*> pool;
  AdvWorkCount tasks;
};
