// AdvBmdCallback: the one callback object of brawhost. The library calls
// it on its own threads when a job completes: a read job goes on to a
// decode job; a processed image is checked, brought into CPU memory when a
// GPU made it, and sent as the frame reply.
#pragma once

#include "rawhost/braw/sdk/blackmagicrawapi.h"

class AdvBmdCallback : public IBlackmagicRawCallback {
 public:
  // No interfaces to give and no reference count: it lives with the process.
  BmdResult QueryInterface(const uint8_t*, void** out) override;
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  void ReadComplete(IBlackmagicRawJob* job, BmdResult result, IBlackmagicRawFrame* frame) override;
  void DecodeComplete(IBlackmagicRawJob*, BmdResult) override {}
  void ProcessComplete(IBlackmagicRawJob* job, BmdResult result,
                       IBlackmagicRawProcessedImage* image) override;
  void TrimProgress(IBlackmagicRawJob*, float) override {}
  void TrimComplete(IBlackmagicRawJob*, BmdResult) override {}
  void SidecarMetadataParseWarning(IBlackmagicRawClip*, BmdString, uint32_t, BmdString) override {}
  void SidecarMetadataParseError(IBlackmagicRawClip*, BmdString, uint32_t, BmdString) override {}
  void PreparePipelineComplete(void*, BmdResult) override {}
};

// The process's callback object, registered at every clip opening.
AdvBmdCallback& AdvBmdCallbackObject();
