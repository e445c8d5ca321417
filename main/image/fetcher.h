// Fetcher: the frame fetcher of one open shot. A caller hands it a
// FetchSpec and receives a reference-counted ImgBuffer: frames in the
// shot's RAM cache come back at once, others are read by the fetcher's own
// worker threads through the shot's Reader, merged with the shot's alpha
// sequence, passed through the image preprocessor, cached and handed to
// every caller waiting for them (one decode for all of them). Callers also
// queue frames without waiting: Prefetch on the foreground queue (produced
// before any background work) and Request on the background queue (dropped
// when the cache has no room).
//
// Lifetime: the shot's images construct it over their reader (not owned)
// and call Shutdown, then delete it. Flush pauses it until Resume; a paused
// fetcher blocks Fetch, Prefetch and Request of uncached frames at the gate.
// Shutting down a paused fetcher asserts.
//
// Threads: Fetch, Prefetch and Request run on any thread; callers never
// hold a lock of the fetcher while they wait. Lock order: the fetcher's
// lock, then the image-cache lock, then the cache's presence lock; the
// fetcher's lock, then the waiter pool's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "image/alphaseq.h"
#include "image/framecache.h"
#include "image/readparams.h"
#include "core/base/win32.h"

class FetchSpec;
class ImgBuffer;
class QilI;
class Reader;

class Fetcher {
 public:
  // Starts the workers: framesInFlight (or the pool's thread count when 0,
  // at least 1), 1 without a reader, without a pool or with reader
  // threading off; read slots readsInFlight (or the worker count when 0).
  // The alpha settings are copied; the reader stays the caller's. Where
  // not every worker could be started, those that were read (said by
  // StartThread); with none, HasWorkers is false and nothing can be fetched.
  Fetcher(Reader* reader, int shotFrames, const Str& imagePath, const AlphaSequenceLoader& alpha);
  // Shuts down first when that was not done.
  ~Fetcher();
  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;

  // The image for the spec with a reference for the caller; blocks until
  // it exists. Null only when the preprocessor produced none. Asserts
  // "!m_shutdown" after Shutdown began.
  ImgBuffer* Fetch(const FetchSpec& spec);
  // The reader's frame alone (no alpha sequence, no memo, no cache), read
  // under the same read rules as the workers; null without a reader.
  ImgBuffer* ReadRawFrame(int frame, const FrameReadParams& params);
  // Foreground queue without a waiter. 1 when already cached with an equal
  // spec; else 0 (queued now, already queued or in progress, shut down).
  int Prefetch(const FetchSpec& spec);
  // Background queue. 1 when cached, queued in the foreground or in
  // progress; 0 when queued now, already in the background, or shut down.
  int Request(const FetchSpec& spec);
  // Whether the frame waits on the foreground queue or is being read; a
  // question only, it queues nothing (Request answers the same but queues
  // the frame in the background when it was not).
  bool IsQueuedOrReading(const FetchSpec& spec);
  // Pauses, drops every queued request nobody waits for, and returns when
  // the remaining foreground and in-progress requests are done. Stays
  // paused until Resume.
  void Flush();
  void Resume();
  // Drops the background requests and the foreground ones without waiters.
  void DropPending();
  // Counts the cached frames outside the shot's range or stale against a
  // fresh early-stage spec; with evict they go too (flushing around it).
  int InvalidateShot(QilI* scene, int shot, int evict);
  void DropFrame(int frame);
  // Frees the recycled request records and evicts the cached frames that
  // no caller holds (the preprocessor window opens on a lean cache: what
  // it shows is made with settings about to change). Answers how many
  // frames went.
  int DropUnusedFrames();
  // The cache's own frame limit (FrameCache::SetFrameLimit; 0 none), set
  // under this fetcher's lock and then the image-cache lock, so no worker
  // stores a frame half-way through the change.
  void SetFrameLimit(int frames);
  // The size of the lowest cached frame's image; 4 x 4 when none.
  void GetImageSize(int* width, int* height);
  // The read memo of the preprocessor window: the last image read is kept
  // and duplicated for repeated reads of the same frame.
  void BeginReadMemo();
  void EndReadMemo();
  // Ends the workers and drops every request and the memo image. Asserts
  // "!pause && !pause_count".
  void Shutdown();

  // The shot's cache (the image-cache lock guards its contents).
  FrameCache& Cache() { return cache; }
  // Cache look-up under the image-cache lock (no fetcher lock), with a
  // reference for the caller; null on a miss.
  static ImgBuffer* LookupCache(FrameCache* cache, const FetchSpec& spec);

  // Whether the reader has stopped (Reader::HasStopped): its frames not
  // cached cannot be had until the shot is opened again.
  bool ReaderStopped() const;
  // The reader's words for why (Reader::StoppedReason).
  void ReaderStoppedReason(Str* text) const;

  int WorkerCount() const { return workerCount; }
  bool HasWorkers() const { return !threads.empty(); }
  int ReadSlotCount() const { return readSlotCount; }
  // How many reads of this shot run at once: 1 while frames are read one
  // at a time (a reader that cannot read in parallel, or the preference)
  // and none was yet seen to read split (its file or sample one at a time,
  // its image beside the others), else as many as there are workers and
  // read slots.
  int ParallelReads() const;
  // Size of the waiter pool (a multiple of 8).
  int WaiterPoolSize();

 private:
  struct FrameRequest {
    FetchSpec* spec = nullptr;
    Tab<int32_t> waiters;
  };
  struct WaiterPool {
    std::recursive_mutex lock;
    Tab<HANDLE> semas;
    Tab<ImgBuffer*> results;
    Tab<int32_t> availidx;
  };

  void WorkerLoop();
  ImgBuffer* FinishFrame(const FetchSpec& spec);
  void Produce(FrameRequest* r, std::unique_lock<std::recursive_mutex>& held);
  // Gives the image to every waiter of the request and drops the caller's
  // own reference on it.
  void HandOver(FrameRequest* r, ImgBuffer* image);
  void ReleaseRequest(FrameRequest* r);
  FrameRequest* NewRequest(const FetchSpec& spec);
  void FreeRequest(FrameRequest* r);
  void PassPauseGate(std::unique_lock<std::recursive_mutex>& held);
  // The start of Prefetch and Request: 1 cached, 0 shut down, else -1 with
  // the lock taken and the pause gate passed.
  int EnterQueue(const FetchSpec& spec, std::unique_lock<std::recursive_mutex>& held);
  int TakeWaiter();
  void SignalIdleIfDone();
  static FrameRequest* FindEqual(Tab<FrameRequest*>& list, const FetchSpec& spec);

  std::recursive_mutex readLock;
  std::atomic<bool> splitReads{false};  // a frame was read split, its image made apart
  std::recursive_mutex lock;
  int32_t threadCount = 0;
  int32_t pause = 0;
  int32_t pause_count = 0;
  int32_t m_shutdown = 0;
  HANDLE workSema = nullptr;
  HANDLE idleSema = nullptr;
  HANDLE resumeSema = nullptr;
  std::vector<std::thread> threads;
  HANDLE readSlots = nullptr;
  Tab<FrameRequest*> foreground;
  Tab<FrameRequest*> background;
  Tab<FrameRequest*> inProgress;
  Tab<FrameRequest*> freeRequests;
  Reader* reader;
  WaiterPool waiters;
  FrameCache cache;
  int32_t shotFrames;
  Str imagePath;
  AlphaSequenceLoader alpha;
  std::recursive_mutex memoLock;
  std::atomic<int32_t> memoEnabled{0};
  int32_t memoFrame = -1;
  FrameReadParams memoOptions{};
  ImgBuffer* memoImage = nullptr;
  int32_t workerCount = 1;
  int32_t readSlotCount = 1;
  bool shutDownDone = false;
};
