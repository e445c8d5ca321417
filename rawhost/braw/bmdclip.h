// AdvBmdClip: one open Blackmagic RAW clip of brawhost. A frame request
// submits a read job; the process's callback (bmdcallback.h) finishes it.
#pragma once

#include <cstdint>

#include "core/base/tab.h"
#include "image/imgmeta.h"
#include "platform/kernel.h"
#include "rawhost/advnet.h"
#include "rawhost/advwork.h"
#include "rawhost/braw/sdk/blackmagicrawapi.h"

class AdvBmdImp;
class AdvBmdClip;

// What travels with one frame request through the library's jobs.
struct AdvBmdJobData {
  AdvBmdClip* clip;
  int32_t slot;
  int32_t frame;
  int32_t depth;
  ImgMetadata meta;
};

class AdvBmdClip : public AdvNetClip {
 public:
  // Values 0, no SDK clip yet; as many buffer tokens as the decoder's count.
  explicit AdvBmdClip(AdvBmdImp* decoder);
  // Waits for the clip's jobs in flight, then releases its free buffers and
  // the SDK clip.
  ~AdvBmdClip() override;

  void GetFrame(int32_t slot, int32_t frame, const AdvNetDecodeParams& params) override;
  // Waits for the clip's jobs in flight before the close reply deletes it.
  void Close(int32_t slot) override;

  // The last step of a job's request, after its reply.
  void JobEnded();

  // A CPU buffer of `size` bytes for a GPU result, holding one token
  // (waits while all are held); null with one token given back when none
  // could be made.
  void* TakeBuffer(uint32_t size);
  // Puts a buffer into the free list and gives its token back.
  void ReturnBuffer(void* resource, uint32_t size);

  AdvBmdImp* decoder;
  IBlackmagicRawClip* rawClip = nullptr;
  ImgMetadata clipMeta;

 private:
  struct FreeBuffer {
    void* resource;
    uint32_t sizeBytes;
  };
  void ReleaseResource(void* resource);

  HANDLE bufferTokens;
  CRITICAL_SECTION bufferLock;
  Tab<FreeBuffer> freeBuffers;
  AdvWorkCount jobs;
};
