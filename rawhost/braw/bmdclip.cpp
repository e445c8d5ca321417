/*
 * Runs the frame requests of one open clip and keeps a pool of CPU buffers for them. GetFrame
 * counts a job in and submits it; JobEnded counts it out after the reply, and Close and the
 * destructor wait on that count. TakeBuffer and ReturnBuffer tie a semaphore token to each buffer
 * in use, while a lock guards the list of free ones.
 */
#include "rawhost/braw/bmdclip.h"

#include "rawhost/braw/bmdformat.h"
#include "rawhost/braw/bmdimp.h"

AdvBmdClip::AdvBmdClip(AdvBmdImp* decoder) : AdvNetClip(decoder->server), decoder(decoder) {
  InitializeCriticalSection(&bufferLock);
  // Configure keeps the count within 1 to kMaxGpuBuffers, so the initial count fits the maximum.
  // It is read once: a later change reaches only clips made afterwards.
  bufferTokens =
      CreateSemaphore(nullptr, decoder->GpuBufferCount(), AdvBmdImp::kMaxGpuBuffers, nullptr);
}

AdvBmdClip::~AdvBmdClip() {
  jobs.Wait();
  for (int i = 0; i < freeBuffers.Count(); ++i) ReleaseResource(freeBuffers[i].resource);
  freeBuffers.Clear();
  DeleteCriticalSection(&bufferLock);
  if (bufferTokens) CloseHandle(bufferTokens);
  if (rawClip) rawClip->Release();
  clipMeta.Clear();
}

void AdvBmdClip::JobEnded() { jobs.End(); }

void AdvBmdClip::GetFrame(int32_t slot, int32_t frame, const AdvNetDecodeParams& params) {
  IBlackmagicRawJob* job = nullptr;
  const char* error = nullptr;
  AdvBmdJobData* data = nullptr;
  jobs.Begin();
  // The index goes unchecked: the library refuses what it cannot read.
  if (rawClip->CreateJobReadFrame(static_cast<uint64_t>(static_cast<int64_t>(frame)), &job) !=
          kBmdOk ||
      !job) {
    job = nullptr;
    error = "Failed to create IBlackmagicRawJob!";
  } else {
    // Once Submit succeeds the data may already be in use on another thread, so only a failure
    // frees it here.
    data = new AdvBmdJobData{this, slot, frame, params.depthCode, {}};
    if (job->SetUserData(data) != kBmdOk || job->Submit() != kBmdOk)
      error = "Failed to submit IBlackmagicRawJob!";
  }
  if (!error) return;  // the callback answers and ends the job
  server->SendFrameError(slot, clipid, error);
  delete data;
  if (job) job->Release();
  // Last, since a waiting Close may then go on and have the clip deleted.
  JobEnded();
}

void AdvBmdClip::Close(int32_t slot) {
  jobs.Wait();
  server->SendCloseReply(slot, this, "");
}

void AdvBmdClip::ReleaseResource(void* resource) {
  decoder->resourceManager->ReleaseResource(decoder->pipelineContext, decoder->pipelineQueue,
                                            resource, kBmdResourceCpu);
}

void* AdvBmdClip::TakeBuffer(uint32_t size) {
  // Waits before taking the lock: ReturnBuffer needs that lock before it can give a token back.
  WaitForSingleObject(bufferTokens, INFINITE);
  void* resource = nullptr;
  void* other = nullptr;
  EnterCriticalSection(&bufferLock);
  for (int i = 0; i < freeBuffers.Count() && !resource; ++i)
    if (freeBuffers[i].sizeBytes == size) {
      resource = freeBuffers[i].resource;
      freeBuffers.RemoveAt(i);
    }
  if (!resource && freeBuffers.Count()) {
    other = freeBuffers[0].resource;
    freeBuffers.RemoveAt(0);
  }
  LeaveCriticalSection(&bufferLock);
  if (resource) return resource;
  // A buffer of another size goes before a new one comes: the clip never
  // holds more buffers than tokens.
  if (other) ReleaseResource(other);
  if (decoder->resourceManager->CreateResource(decoder->pipelineContext, decoder->pipelineQueue,
                                               size, kBmdResourceCpu, kBmdUsageCpuReadWrite,
                                               &resource) != kBmdOk ||
      !resource) {
    ReleaseSemaphore(bufferTokens, 1, nullptr);
    return nullptr;
  }
  return resource;
}

void AdvBmdClip::ReturnBuffer(void* resource, uint32_t size) {
  EnterCriticalSection(&bufferLock);
  // Listed before the token is given back, so the thread it wakes finds this buffer instead of
  // making one too many.
  freeBuffers.Append({resource, size});
  LeaveCriticalSection(&bufferLock);
  ReleaseSemaphore(bufferTokens, 1, nullptr);
}
