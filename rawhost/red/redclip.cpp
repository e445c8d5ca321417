/*
 * Queues frame requests as tasks and lends out buffers from a pool that poolLock guards. GetFrame
 * counts each task before queueing it, and both Close and the destructor wait for that count, so
 * no task outlives its clip. Buffers go back to the pool for reuse and are freed with the clip.
 */
#include "rawhost/red/redclip.h"

#include "core/taskqueue.h"
#include "rawhost/red/redimp.h"
#include "rawhost/red/redtask.h"

AdvRedClip::AdvRedClip(AdvRedImp* decoder) : AdvNetClip(decoder->server), decoder(decoder) {
  InitializeCriticalSection(&poolLock);
  InitializeCriticalSection(&timecodeLock);
}

AdvRedClip::~AdvRedClip() {
  // Queued tasks point to this clip, so they must end before the SDK clip and the locks go.
  tasks.Wait();
  EnterCriticalSection(&poolLock);
  if (r3dClip) decoder->sdk->closeClip(r3dClip);
  r3dClip = nullptr;
  for (int i = 0; i < pool.Count(); ++i) FreeBuffer(pool[i]);
  pool.Release();
  LeaveCriticalSection(&poolLock);
  DeleteCriticalSection(&poolLock);
  DeleteCriticalSection(&timecodeLock);
  clipMeta.Clear();
}

// A clip opens only once the decoder is configured, and its queue lives as
// long as requests are read.
void AdvRedClip::GetFrame(int32_t slot, int32_t frame, const AdvNetDecodeParams& params) {
  // Counted before it is queued; otherwise a Wait could return while the task is still to run.
  tasks.Begin();
  TaskQueue::Add(decoder->taskQueue, new AdvRedFrameTask(this, slot, frame, params));
}

void AdvRedClip::Close(int32_t slot) {
  tasks.Wait();
  server->SendCloseReply(slot, this, "");
}

void AdvRedClip::FreeBuffer(RedFrameBuffer* buffer) {
  AlignedFree(buffer->data);
  AlignedFree(buffer->scratch);
  if (buffer->event) CloseHandle(buffer->event);
  delete buffer;
}

RedFrameBuffer* AdvRedClip::GetBuffer(int32_t size, int32_t alignment, bool needEvent) {
  RedFrameBuffer* buffer = nullptr;
  EnterCriticalSection(&poolLock);
  if (pool.Count()) {
    buffer = pool[pool.Count() - 1];
    pool.RemoveAt(pool.Count() - 1);
  }
  LeaveCriticalSection(&poolLock);
  const auto misaligned = [alignment](void* p) {
    return reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(alignment) != 0;
  };
  if (!buffer) buffer = new RedFrameBuffer;
  // A pooled block is reused only at the same size and a fitting address: 0x5010 suits an
  // alignment of 16 but not 32.
  if (!buffer->data || buffer->size != size || misaligned(buffer->data)) {
    AlignedFree(buffer->data);
    buffer->data = size > 0
                       ? AlignedAlloc(static_cast<size_t>(size), static_cast<size_t>(alignment))
                       : nullptr;
    buffer->size = size;
  }
  // An auto-reset event, initially unsignalled, which stays with the buffer.
  if (needEvent && !buffer->event) buffer->event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // A size of 0 or less also ends here, with null.
  if (!buffer->data || (needEvent && !buffer->event)) {
    FreeBuffer(buffer);
    return nullptr;
  }
  return buffer;
}

void AdvRedClip::ReturnBuffer(RedFrameBuffer* buffer) {
  EnterCriticalSection(&poolLock);
  pool.Append(buffer);
  LeaveCriticalSection(&poolLock);
}

int AdvRedClip::PoolCount() {
  EnterCriticalSection(&poolLock);
  const int n = pool.Count();
  LeaveCriticalSection(&poolLock);
  return n;
}
