/*
 * Keeps finished frame images in memory, one FrameCache per shot, under a single byte budget
 * shared by the whole process. Store adds an image and first evicts others until it fits; Lookup
 * hands one back when the stored spec can stand for the one asked for. Both move the cache to the
 * recently used end of the shared list, and EvictOne takes frames from the other end. The budget
 * lock guards all of this; presentLock is taken inside it, and only around changes to the presence
 * array, so CopyPresence can read that array without the budget lock. The rest derives the byte
 * limit from the preferences, the machine's memory and cgroup limits.
 */
#include "image/framecache.h"

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/assert.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/prefids.h"

namespace {
constexpr int64_t kMiB = 1048576;
constexpr int64_t kMinLimit = 128 * kMiB;
constexpr int64_t kReservePerPressure = 50 * kMiB;
constexpr int kInitialEntries = 1000;
constexpr int kInitialPresence = 8000;
constexpr int64_t kMaxTrimInterval = 64 * kMiB;

// The lock is recursive because calls nest: Store holds it while EvictOne takes it again, and the
// destructor holds it around Clear.
struct Budget {
  std::recursive_mutex lock;
  int64_t used = 0;
  int64_t limit = 1024 * kMiB;  // until the preferences are applied
  // Headroom taken off the limit after memory ran short. Store recomputes it from pressure, so it
  // follows a change of pressure only at the next stored frame.
  int64_t reserve = 0;
  double pressure = 0;
  Tab<FrameCache*> caches;  // least recently used first
  int64_t freedSinceTrim = 0;  // bytes of frames evicted since the last trim
};

// Made at first use, so a cache built by any static constructor finds it,
// and never destroyed: caches of fetchers that outlive main's return still
// unlink themselves.
Budget& B() {
  static Budget* budget = new Budget;
  return *budget;
}

int64_t EffectiveLimit(const Budget& b) { return b.limit - b.reserve; }

int64_t ImageBytes(ImgBuffer* image) {
  return static_cast<int64_t>(image->GetPixelBytes()) + image->GetAlphaBytes();
}

void MoveToMostRecent(Budget& b, FrameCache* cache) {
  int n = b.caches.Count();
  for (int i = 0; i < n; ++i) {
    if (b.caches[i] != cache) continue;
    if (i == n - 1) return;
    b.caches.RemoveAt(i);
    b.caches.Add(cache);
    return;
  }
}

// Gives up when EvictOne finds nothing to take, so the budget can still be exceeded on return.
void EvictWhileOver(Budget& b, int64_t extra) {
  while (b.used + extra > EffectiveLimit(b) && FrameCacheList::EvictOne()) {
  }
}

template <typename T>
T Locked(T Budget::*field) {
  std::lock_guard<std::recursive_mutex> g(B().lock);
  return B().*field;
}

[[noreturn]] void NegativeIndex() {
  AssertFailAt("(unsigned int)idx < (unsigned int)cnt", __FILE__, __LINE__);
}
}  // namespace

// --- one shot's cache ---

FrameCache::FrameCache() {
  entries.SetCount(kInitialEntries);
  // Zeroed slots hold null pointers, but the presence byte decides whether a slot may be read.
  std::memset(static_cast<void*>(entries.Items()), 0, sizeof(Entry) * kInitialEntries);
  present = static_cast<uint8_t*>(std::calloc(kInitialPresence, 1));
  QM_ASSERT(present != nullptr);
  presentCapacity = kInitialPresence;
  std::lock_guard<std::recursive_mutex> g(B().lock);
  B().caches.Add(this);
}

FrameCache::~FrameCache() {
  Budget& b = B();
  {
    // Clearing and unlinking happen under one hold of the lock, so EvictOne on another thread
    // can't pick a cache that is going away.
    std::lock_guard<std::recursive_mutex> g(b.lock);
    Clear();
    for (int i = 0; i < b.caches.Count(); ++i) {
      if (b.caches[i] == this) {
        b.caches.RemoveAt(i);
        break;
      }
    }
  }
  for (uint8_t* old : retired) std::free(old);
  std::free(present);
}

// Null means absent or made for a different spec; a mismatched image stays until Store or
// EvictIfStale removes it. A hit carries a reference the caller must release, added under the lock
// so an eviction can't free the image first.
ImgBuffer* FrameCache::Lookup(const FetchSpec& spec) {
  int f = spec.frame;
  if (f < 0) NegativeIndex();
  Budget& b = B();
  std::lock_guard<std::recursive_mutex> g(b.lock);
  if (f >= presentLength || !present[f]) return nullptr;
  Entry& e = entries[f];
  if (!FetchSpec::Equals(spec, *e.spec)) return nullptr;
  e.image->AddRef();
  lastFrame = f;
  MoveToMostRecent(b, this);
  return e.image;
}

// Unlike Lookup, this adds no reference and leaves the eviction order alone, so the frame may be
// gone by the time the caller acts on the answer.
int FrameCache::Holds(const FetchSpec& spec) {
  int f = spec.frame;
  if (f < 0) NegativeIndex();
  std::lock_guard<std::recursive_mutex> g(B().lock);
  return f < presentLength && present[f] && FetchSpec::Equals(spec, *entries[f].spec);
}

// Makes slot f usable in both arrays; the caller holds the budget lock. The presence array
// doubles: with capacity 8000, frame 8000 gives 16000.
void FrameCache::Grow(int f) {
  if (f >= presentCapacity) {
    int cap = presentCapacity;
    while (cap <= f) cap *= 2;
    auto* grown = static_cast<uint8_t*>(std::calloc(cap, 1));
    QM_ASSERT(grown != nullptr);
    std::lock_guard<std::recursive_mutex> g(presentLock);
    std::memcpy(grown, present, presentLength);
    // A copy taken from the old array under the lock stays readable.
    retired.Add(present);
    // Swapped under presentLock so CopyPresence sees a pointer and a length that belong together.
    present = grown;
    presentCapacity = cap;
  }
  if (f >= presentLength) {
    std::lock_guard<std::recursive_mutex> g(presentLock);
    std::memset(present + presentLength, 0, f + 1 - presentLength);
    presentLength = f + 1;
  }
  if (f >= entries.Count()) {
    int old = entries.Count();
    // Leaves 1000 spare slots past f, so storing consecutive frames seldom reallocates: frame 1000
    // takes the table from 1000 to 2001 entries.
    entries.SetCount(f + 1001);
    std::memset(static_cast<void*>(entries.Items() + old), 0,
                sizeof(Entry) * (entries.Count() - old));
  }
}

// The cache takes its own reference and the caller keeps theirs. A null image only drops whatever
// is cached for that frame.
void FrameCache::Store(const FetchSpec& spec, ImgBuffer* image) {
  int f = spec.frame;
  if (f < 0) AssertFailAt("frm >= 0", __FILE__, __LINE__);
  Budget& b = B();
  std::lock_guard<std::recursive_mutex> g(b.lock);
  // 1. Pressure relief: the headroom shrinks with every stored frame.
  if (b.pressure > 0) {
    // Each store removes 1/16, so one unit of pressure lasts 16 frames. The first store after it
    // brings the reserve from 50 MiB to 46.875 MiB.
    b.pressure = std::fmax(b.pressure - 0.0625, 0.0);
    b.reserve = static_cast<int64_t>(b.pressure * kReservePerPressure);
    // Keeps at least 128 MiB usable: with a 200 MiB limit and pressure 1.9375 the reserve would be
    // 96.875 MiB and is cut to 72 MiB.
    if (b.limit - b.reserve <= kMinLimit - 1) b.reserve = b.limit - kMinLimit;
    EvictWhileOver(b, 0);
  }
  // 2. A cached copy is stale, or equal and produced again.
  if (f < presentLength && present[f]) Evict(f);
  if (!image) return;
  // The cache's own frame limit, before the shared budget.
  while (frameLimit > 0 && cachedCount >= frameLimit) EvictFarEnd();
  // 3.
  int64_t s = ImageBytes(image);
  // When every cache is down to three frames or fewer nothing can be evicted, and the image is
  // stored even though it exceeds the limit.
  while (b.used + s >= EffectiveLimit(b) && FrameCacheList::EvictOne()) {
  }
  // 4.
  Grow(f);
  // 5.
  entries[f].spec = new FetchSpec(spec);
  entries[f].image = image;
  image->AddRef();
  bytes += s;
  b.used += s;
  {
    // The frame is marked present only after its entry is filled.
    std::lock_guard<std::recursive_mutex> pg(presentLock);
    present[f] = 1;
  }
  // 6.
  ++cachedCount;
  if (lowFrame == -1 || lowFrame > f) lowFrame = f;
  if (highFrame < f) highFrame = f;
  lastFrame = f;
  ++changeCount;
  // 7.
  MoveToMostRecent(b, this);
}

// Takes no budget lock itself, so the caller must hold it. An absent frame is ignored.
void FrameCache::Evict(int f) {
  if (f < 0) AssertFailAt("frm >= 0", __FILE__, __LINE__);
  if (f >= presentLength || !present[f]) return;
  Budget& b = B();
  Entry& e = entries[f];
  delete e.spec;
  if (e.image) {
    // The size is measured again here, not remembered from Store, so a cached image must keep its
    // buffer sizes or the totals drift.
    int64_t s = ImageBytes(e.image);
    bytes -= s;
    b.used -= s;
    b.freedSinceTrim += s;
    // Drops only the cache's reference. An image someone else still holds lives on, although the
    // budget no longer counts it.
    e.image->Release();
  }
  e.spec = nullptr;
  e.image = nullptr;
  --cachedCount;
  {
    std::lock_guard<std::recursive_mutex> pg(presentLock);
    present[f] = 0;
  }
  ++changeCount;
  // Needs the cleared presence byte and the lowered count, so it comes last.
  UpdateBounds();
}

// Removes the end farther from the last used frame, the low one on a tie. With frames 10 to 50 and
// last 20, the distances are 30 and 10, so 50 goes. Needs at least one cached frame, because the
// bounds are -1 in an empty cache.
void FrameCache::EvictFarEnd() {
  int last = lastFrame;
  Evict(highFrame - last > last - lowFrame ? highFrame : lowFrame);
}

// Zero or less means no limit of its own. Here the count may equal the limit, while Store evicts
// at equality to make room for the frame it adds.
void FrameCache::SetFrameLimit(int frames) {
  std::lock_guard<std::recursive_mutex> g(B().lock);
  frameLimit = frames > 0 ? frames : 0;
  while (frameLimit > 0 && cachedCount > frameLimit) EvictFarEnd();
}

// Only moves the bounds inward; Store widens them. With frames 5, 9 and 12, evicting 12 walks the
// high bound down to 9, and evicting 9 instead moves nothing.
void FrameCache::UpdateBounds() {
  if (cachedCount == 0) {
    lowFrame = highFrame = -1;
    return;
  }
  int lo = lowFrame < 0 ? 0 : lowFrame;
  while (lo < presentLength && !present[lo]) ++lo;
  lowFrame = lo < presentLength ? lo : -1;
  int hi = highFrame < presentLength ? highFrame : presentLength - 1;
  while (hi >= 0 && !present[hi]) --hi;
  highFrame = hi;
}

// Answers how many cached frames lie outside first to last, both inclusive. With evict 0 it only
// counts them.
int FrameCache::EvictOutside(int first, int last, int evict) {
  if (last < 0) last = -1;
  std::lock_guard<std::recursive_mutex> g(B().lock);
  int count = 0;
  for (int f = 0; f < presentLength; ++f) {
    if (!present[f] || (f >= first && f <= last)) continue;
    ++count;
    if (evict) Evict(f);
  }
  return count;
}

// Answers 1 when the cached frame doesn't match the spec, whether or not it is evicted; an absent
// frame is not stale.
int FrameCache::EvictIfStale(const FetchSpec& spec, int evict) {
  int f = spec.frame;
  std::lock_guard<std::recursive_mutex> g(B().lock);
  if (f < 0 || f >= presentLength || !present[f]) return 0;
  if (FetchSpec::Equals(spec, *entries[f].spec)) return 0;
  if (evict) Evict(f);
  return 1;
}

// A count of 1 is the cache's own reference, so evicting such a frame really lets its image go.
// Images in use elsewhere would free nothing and are kept.
int FrameCache::EvictUnheld() {
  std::lock_guard<std::recursive_mutex> g(B().lock);
  int count = 0;
  for (int f = 0; f < presentLength; ++f) {
    if (!present[f] || (entries[f].image && entries[f].image->RefCount() > 1)) continue;
    Evict(f);
    ++count;
  }
  return count;
}

// Goes through Evict so the shared totals and the change counter stay right. Both arrays keep
// their capacity for reuse.
void FrameCache::Clear() {
  std::lock_guard<std::recursive_mutex> g(B().lock);
  for (int f = 0; f < presentLength; ++f)
    if (present[f]) Evict(f);
  std::memset(static_cast<void*>(entries.Items()), 0, sizeof(Entry) * entries.Count());
  {
    std::lock_guard<std::recursive_mutex> pg(presentLock);
    presentLength = 0;
  }
  lowFrame = highFrame = -1;
  cachedCount = 0;
  bytes = 0;
}

// Takes only presentLock, so it needn't wait while another thread evicts under the budget lock.
// Code holding presentLock must not then take the budget lock, as that reverses the order used
// elsewhere.
void FrameCache::CopyPresence(Tab<uint8_t>* out) {
  std::lock_guard<std::recursive_mutex> g(presentLock);
  out->SetCount(presentLength);
  if (presentLength) std::memcpy(out->Items(), present, presentLength);
}

// Reading resets the answer, so two pollers of one cache would hide changes from each other.
int FrameCache::HasChanged() {
  std::lock_guard<std::recursive_mutex> g(B().lock);
  int changed = changeCount != changeSeen;
  changeSeen = changeCount;
  return changed;
}

void FrameCache::LowestFrameSize(int* width, int* height) {
  std::lock_guard<std::recursive_mutex> g(B().lock);
  *width = *height = 0;
  if (lowFrame < 0) return;
  ImgBuffer* img = entries[lowFrame].image;
  *width = img->Wid();
  *height = img->Hei();
}

// --- the shared budget ---

std::recursive_mutex& FrameCacheList::Lock() { return B().lock; }

// Takes one frame from the least recently used cache that has four or more; 0 means no cache has
// that many.
int FrameCacheList::EvictOne() {
  Budget& b = B();
  std::lock_guard<std::recursive_mutex> g(b.lock);
  for (FrameCache* c : b.caches) {
    // Caches of 1 to 3 frames keep them: the frames in use on screen.
    if (c->cachedCount < 4) continue;
    c->EvictFarEnd();
    return 1;
  }
  return 0;
}

// The raised pressure makes later stores keep a reserve, so the cache doesn't refill at once; up
// to 12 frames go immediately.
int FrameCacheList::FreeMemory() {
  Budget& b = B();
  std::lock_guard<std::recursive_mutex> g(b.lock);
  b.pressure += 1;
  int n = 0;
  while (n < 12 && EvictOne()) ++n;
  return n;
}

int FrameCacheList::UnderPressure() {
  std::lock_guard<std::recursive_mutex> g(B().lock);
  return B().pressure > 0;
}

int FrameCacheList::NearlyFull() {
  Budget& b = B();
  std::lock_guard<std::recursive_mutex> g(b.lock);
  int64_t eff = EffectiveLimit(b);
  // Avoids dividing by zero or a negative limit. With 1024 MiB and no reserve, the answer turns 1
  // above 972.8 MiB.
  double divisor = eff < 2 ? 1.0 : static_cast<double>(eff);
  return b.used / divisor > 0.95;
}

void FrameCacheList::SetLimit(int64_t bytes) {
  Budget& b = B();
  {
    // The inner scope releases this hold before the trim, which can be slow.
    std::lock_guard<std::recursive_mutex> g(b.lock);
    b.limit = bytes;
    while (b.used > b.limit && EvictOne()) {
    }
  }
  ReturnFreedPages();
}

void FrameCacheList::ReturnFreedPages() {
  Budget& b = B();
  {
    std::lock_guard<std::recursive_mutex> g(b.lock);
    // Trims only after enough was evicted: 16 MiB for a 128 MiB limit, and 64 MiB from a 512 MiB
    // limit upwards.
    if (b.freedSinceTrim < std::min(b.limit / 8, kMaxTrimInterval)) return;
    b.freedSinceTrim = 0;
  }
#if defined(__GLIBC__)
  // glibc can keep freed memory inside the process; this hands unused pages back to the kernel.
  malloc_trim(0);
#endif
}

int64_t FrameCacheList::Used() { return Locked(&Budget::used); }
int64_t FrameCacheList::Limit() { return Locked(&Budget::limit); }
int64_t FrameCacheList::Reserve() { return Locked(&Budget::reserve); }
double FrameCacheList::Pressure() { return Locked(&Budget::pressure); }
// Negative when the caches hold more than the reduced limit.
int64_t FrameCacheList::FreeRoom() {
  Budget& b = B();
  std::lock_guard<std::recursive_mutex> g(b.lock);
  return b.limit - b.reserve - b.used;
}
int FrameCacheList::IndexOf(const FrameCache* cache) {
  Budget& b = B();
  std::lock_guard<std::recursive_mutex> g(b.lock);
  for (int i = 0; i < b.caches.Count(); ++i)
    if (b.caches[i] == cache) return i;
  return -1;
}
int FrameCacheList::CacheCount() {
  std::lock_guard<std::recursive_mutex> g(B().lock);
  return B().caches.Count();
}

void FrameCacheList::ResetForTests() {
  Budget& b = B();
  std::lock_guard<std::recursive_mutex> g(b.lock);
  QM_ASSERT(b.caches.Count() == 0);
  b.used = b.reserve = 0;
  b.freedSinceTrim = 0;
  b.pressure = 0;
  b.limit = 1024 * kMiB;
}

// --- the limit ---

double DefaultMaxCacheGB(uint64_t machineBytes, int64_t cgroupLimitBytes) {
  double bytes = static_cast<double>(machineBytes);
  // A cgroup limit below the machine's memory is the real one: the kernel
  // overcommits, so without it the cache would grow until the cgroup's
  // out-of-memory killer, never reaching our own out-of-memory culling.
  if (cgroupLimitBytes > 0 && static_cast<double>(cgroupLimitBytes) < bytes)
    bytes = static_cast<double>(cgroupLimitBytes);
  // Takes 60 percent, rounded to steps of 0.05: 15.6 GiB gives 9.36, stored as 9.35.
  double gb = 0.6 * bytes / (1024.0 * 1024.0 * 1024.0);
  return std::round(gb / 0.05) * 0.05;
}

int64_t CacheLimitForGB(double gigabytes) {
  // Written as a negation so that NaN also becomes 0.
  if (!(gigabytes > 0)) gigabytes = 0;
  // Fractions of a MiB are dropped: 0.15 gives 153 MiB, while 0.1 gives 102 MiB and is raised to
  // the 128 MiB floor.
  int64_t mib = static_cast<int64_t>(gigabytes * 1024);
  int64_t bytes = mib * kMiB;
  return bytes <= kMinLimit ? kMinLimit : bytes;
}

uint64_t MachineMemoryBytes() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  // sysconf answers -1 on failure, which becomes 0 here.
  return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

namespace {
// The first number of a small file; -1 when it is missing or says "max".
int64_t ReadLimitFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return -1;
  char text[64] = {};
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = 0;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  // For "max" strtoll consumes nothing and end stays at text, giving -1.
  return end != text && v > 0 ? static_cast<int64_t>(v) : -1;
}

// The process's own cgroup (v2: the "0::" line of /proc/self/cgroup).
std::string OwnCgroupPath() {
  FILE* f = std::fopen("/proc/self/cgroup", "re");
  if (!f) return "";
  char line[4096];
  std::string path;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "0::", 3) != 0) continue;
    path = line + 3;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    break;
  }
  std::fclose(f);
  return path;
}
}  // namespace

int64_t CgroupMemoryLimit() {
  int64_t best = -1;
  auto take = [&best](int64_t v) {
    // v1 reports "no limit" as a huge page-rounded number.
    if (v > 0 && v < (int64_t{1} << 60) && (best < 0 || v < best)) best = v;
  };
  // Every level from the process's cgroup up to the root: a parent's limit
  // binds its children too.
  std::string path = OwnCgroupPath();
  if (!path.empty() && path.find("..") == std::string::npos) {
    for (;;) {
      take(ReadLimitFile("/sys/fs/cgroup" + path + "/memory.max"));
      size_t slash = path.find_last_of('/');
      if (slash == std::string::npos || path == "/") break;
      // Climbs one level at a time: /a/b, then /a, then /, where the loop ends.
      path = slash == 0 ? "/" : path.substr(0, slash);
    }
  }
  // Also covers an empty or skipped path; reading the root twice is harmless because only the
  // smallest value is kept.
  take(ReadLimitFile("/sys/fs/cgroup/memory.max"));
  take(ReadLimitFile("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
  return best;
}

MemoryProbe TheMemoryProbe;

namespace {
// The memory the process may use, in GiB: the machine's or a smaller cgroup
// limit.
double UsableMemoryGB() {
  double bytes = static_cast<double>(TheMemoryProbe.machineBytes());
  const int64_t cgroup = TheMemoryProbe.cgroupLimit();
  if (cgroup > 0 && static_cast<double>(cgroup) < bytes) bytes = static_cast<double>(cgroup);
  return bytes / (1024.0 * 1024.0 * 1024.0);
}
}  // namespace

void ApplyFramePreferences() {
  TheFramePrefs.read1f = PrefInt(PrefId::Read1f);
  TheFramePrefs.rdrthread = PrefInt(PrefId::RdrThread);
  TheFramePrefs.rawcache = PrefInt(PrefId::RawCache);
  TheFramePrefs.framesInFlight = PrefInt(PrefId::FramesInFlight);
  TheFramePrefs.readsInFlight = PrefInt(PrefId::ReadsInFlight);
  double gb = PrefDouble(PrefId::MaxCache);
  // 0 stands for "not chosen yet": the computed default is written to the preferences, so later
  // calls find a number. Without the stores gb stays 0 and the limit becomes the 128 MiB floor.
  if (gb == 0 && TheWFPrefs && TheWFPStore) {
    gb = DefaultMaxCacheGB(TheMemoryProbe.machineBytes(), TheMemoryProbe.cgroupLimit());
    // A change of its own, or part of the caller's (Reset Preferences).
    WFPStoreUnit unit("Set default maximum RAM cache");
    TheWFPrefs->SetDouble(PrefId::MaxCache, gb);
  }
  // NaN is replaced first because clamp would pass it through. The cap affects only the limit in
  // use; the stored preference keeps its value.
  gb = std::clamp(std::isnan(gb) ? 0.0 : gb, 0.0, UsableMemoryGB());
  FrameCacheList::SetLimit(CacheLimitForGB(gb));
}
