// The RAM cache of decoded frames. Every shot's Fetcher owns one FrameCache
// holding at most one image per fetch frame with the FetchSpec it was made
// for; all caches share one memory budget kept by the process-wide
// FrameCacheList, which orders them from least to most recently used and
// evicts from the least recently used cache when a frame needs room, when
// the process runs out of memory, or when the limit is lowered.
//
// Locks: the image-cache lock (FrameCacheList::Lock, recursive) guards the
// list, the budget and the entries, counts and bounds of every cache. It
// nests inside a fetcher's lock and outside a cache's presentLock, which
// only guards the presence map so the interface can copy it without the
// image-cache lock.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/base/tab.h"

class FetchSpec;
class ImgBuffer;

class FrameCache {
 public:
  // Registered at the most recently used end of the global list.
  FrameCache();
  // Clear, unlink, free the retired presence maps.
  ~FrameCache();
  FrameCache(const FrameCache&) = delete;
  FrameCache& operator=(const FrameCache&) = delete;

  // The image for the spec with a reference for the caller, or null. A hit
  // moves the cache to the most recently used end and sets lastFrame.
  // Takes the image-cache lock.
  ImgBuffer* Lookup(const FetchSpec& spec);
  // 1 when the spec's frame is held with an equal spec; no reference, no
  // change of order (the queuing calls' test). Takes the image-cache lock.
  int Holds(const FetchSpec& spec);
  // Evicts a stale copy of the frame, then (image not null) makes room and
  // caches the image with a copy of the spec. Asserts "frm >= 0".
  void Store(const FetchSpec& spec, ImgBuffer* image);
  // Callers hold the image-cache lock. Asserts "frm >= 0".
  void Evict(int frame);
  // The cached frames before first and after last (last < 0 counts as -1);
  // evicted too when evict != 0.
  int EvictOutside(int first, int last, int evict);
  // 1 when the spec's frame is cached with an unequal spec; evicted too
  // when evict != 0.
  int EvictIfStale(const FetchSpec& spec, int evict);
  void Clear();
  // Evicts the frames whose image nobody but the cache holds; answers how
  // many went. Takes the image-cache lock.
  int EvictUnheld();
  // Keeps at most `frames` frames in this cache (0: no limit), evicting at
  // once down to it and before each store above it, the end of the span
  // farther from the last used frame first. Batch jobs bound every shot's
  // cache this way so that one long shot cannot take the whole budget from
  // the others. Takes the image-cache lock; Fetcher::SetFrameLimit takes
  // the fetcher's lock around it.
  void SetFrameLimit(int frames);

  // A copy of the presence map (one byte per fetch frame, 1 cached).
  void CopyPresence(Tab<uint8_t>* out);
  // Whether anything was stored or evicted since the last call.
  int HasChanged();
  // Size of the image of the lowest cached frame; 0 x 0 when empty.
  void LowestFrameSize(int* width, int* height);

  // Read under the image-cache lock.
  int CachedCount() const { return cachedCount; }
  int64_t Bytes() const { return bytes; }
  int LowFrame() const { return lowFrame; }
  int HighFrame() const { return highFrame; }
  int LastFrame() const { return lastFrame; }
  int PresentCapacity() const { return presentCapacity; }
  int RetiredCount() const { return retired.Count(); }
  int FrameLimit() const { return frameLimit; }

 private:
  friend class FrameCacheList;
  struct Entry {
    FetchSpec* spec;
    ImgBuffer* image;
  };
  void Grow(int frame);
  void UpdateBounds();
  // Evicts the end of the cached span farther from lastFrame (a tie takes
  // the low end; with no last frame the high end goes). Caller holds the
  // image-cache lock; the cache holds a frame.
  void EvictFarEnd();

  Tab<Entry> entries;
  uint8_t* present = nullptr;
  int32_t presentLength = 0;
  int32_t presentCapacity = 0;
  std::recursive_mutex presentLock;
  int32_t lowFrame = -1, highFrame = -1;
  int32_t cachedCount = 0;
  int32_t lastFrame = -1;
  int32_t changeCount = 0;
  int32_t changeSeen = -1;
  Tab<uint8_t*> retired;
  int64_t bytes = 0;
  int32_t frameLimit = 0;  // 0: only the shared budget bounds the cache
};

// The process-wide budget of all frame caches.
class FrameCacheList {
 public:
  // The image-cache lock.
  static std::recursive_mutex& Lock();
  // Evicts one frame from the least recently used cache holding at least
  // 4 frames, at the end of its span farther from its last used frame.
  // 0 when no cache holds 4. Caller holds Lock().
  static int EvictOne();
  // Pressure + 1, then up to 12 evictions; answers how many. The
  // allocator's out-of-memory handler calls it.
  static int FreeMemory();
  static int UnderPressure();
  // used / effective limit > 0.95.
  static int NearlyFull();
  // Stores the limit (bytes) and evicts until used is not above it.
  static void SetLimit(int64_t bytes);
  // Hands the free pages of the allocator back to the system once frames
  // of an eighth of the limit (64 MiB at most) were evicted since the last
  // time. Frames are freed on other threads than the ones that read them,
  // so their blocks leave holes in the allocator's per-thread arenas that
  // stay resident: a cache held at a 128 MiB limit kept about 150 MiB
  // without this. Each trim costs the page faults of the free blocks used
  // again after it, hence the interval. Called with no lock held.
  static void ReturnFreedPages();

  // Read under Lock().
  static int64_t Used();
  static int64_t Limit();
  static int64_t Reserve();
  static double Pressure();
  // limit - reserve - used (the room the background prefetches may fill).
  static int64_t FreeRoom();
  // The caches from least to most recently used (tests).
  static int IndexOf(const FrameCache* cache);
  static int CacheCount();
  // Tests: with no cache left, back to the start-up state (1 GiB, no
  // pressure).
  static void ResetForTests();
};

// The default of the preference "maxcache" when it is 0: 60 % of the
// memory the process may use (the machine's, or a smaller cgroup limit), in
// GiB, taken to the nearest 0.05. cgroupLimitBytes is -1 without a limit.
double DefaultMaxCacheGB(uint64_t machineBytes, int64_t cgroupLimitBytes);
// The limit in bytes for a "maxcache" value in GiB: whole MiB, truncated,
// never below 128 MiB.
int64_t CacheLimitForGB(double gigabytes);
// The machine's physical memory in bytes, and the cgroup memory limit of
// the process (-1 when none is set).
uint64_t MachineMemoryBytes();
int64_t CgroupMemoryLimit();
// Where ApplyFramePreferences reads the memory from (tests put a machine
// of their own here); both members are always set.
struct MemoryProbe {
  uint64_t (*machineBytes)() = MachineMemoryBytes;
  int64_t (*cgroupLimit)() = CgroupMemoryLimit;
};
extern MemoryProbe TheMemoryProbe;
// The preference application's share of frame fetching: copies read1f,
// rdrthread, rawcache, framesInFlight and readsInFlight into TheFramePrefs,
// replaces a "maxcache" of 0 by its default (stored in the preferences), and
// sets the cache limit from it, the value taken into [0, the memory the
// process may use] (a huge or not-a-number one would overflow the limit).
void ApplyFramePreferences();
