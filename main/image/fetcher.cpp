#include "image/fetcher.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/base/assert.h"
#include "core/base/threadstart.h"
#include "core/parallel.h"
#include "image/factory.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "image/placeholder.h"
#include "image/reader.h"
#include "platform/kernel.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {
constexpr int kWaiterBatch = 8;
constexpr int kPlaceholderWidth = 1920, kPlaceholderHeight = 1080;

HANDLE NewSema(int count) { return CreateSemaphore(nullptr, count, INT_MAX, nullptr); }
void Signal(HANDLE sema, int n = 1) {
  if (n > 0) ReleaseSemaphore(sema, n, nullptr);
}
void WaitOn(HANDLE sema) { WaitForSingleObject(sema, INFINITE); }

bool SameReadParams(const FrameReadParams& a, const FrameReadParams& b) {
  return a.alphaRequest == b.alphaRequest && a.depthCode == b.depthCode &&
         a.exposureStops == b.exposureStops;
}

int FieldsPerFrame(Scene* db, int shot) {
  int mode = db->GetSafeType(A_SHOT, shot, ShotF::Interlace) == DT_INT
                 ? db->GetInt(A_SHOT, shot, ShotF::Interlace)
                 : 0;
  return mode == 1 || mode == 2 ? 2 : 1;
}
}  // namespace

Fetcher::Fetcher(Reader* rdr, int frames, const Str& path, const AlphaSequenceLoader& alphaSettings)
    : reader(rdr), shotFrames(frames), imagePath(path), alpha(alphaSettings) {
  // 1, 2. Workers: one when reading is not threaded.
  int poolThreads = PoolThreadCount;
  int threading = 0;
  if (reader && poolThreads != 0) {
    threading = TheFramePrefs.rdrthread.load();
    if (threading == 1) threading = reader->AllowsParallelReads();
  }
  int n = TheFramePrefs.framesInFlight.load();
  if (n <= 0) n = poolThreads < 2 ? 1 : poolThreads;
  if (threading == 0) n = 1;
  workerCount = n;
  // 3.
  int slots = TheFramePrefs.readsInFlight.load();
  readSlotCount = slots > 0 ? slots : n;
  readSlots = NewSema(readSlotCount);
  workSema = NewSema(0);
  idleSema = NewSema(0);
  resumeSema = NewSema(0);
  // 5. Fewer workers than asked still read every frame; with none the
  // shot has no fetcher (HasWorkers).
  for (int i = 0; i < n; ++i) {
    std::thread worker;
    if (!StartThread("reading the shot's frames", [this] { WorkerLoop(); }, &worker)) break;
    threads.push_back(std::move(worker));
    std::lock_guard<std::recursive_mutex> g(lock);
    ++threadCount;
  }
  workerCount = std::max<int>(static_cast<int>(threads.size()), 1);
}

Fetcher::~Fetcher() {
  if (!shutDownDone) Shutdown();
}

ImgBuffer* Fetcher::LookupCache(FrameCache* c, const FetchSpec& spec) { return c->Lookup(spec); }

void Fetcher::PassPauseGate(std::unique_lock<std::recursive_mutex>& held) {
  while (pause) {
    ++pause_count;
    held.unlock();
    WaitOn(resumeSema);
    held.lock();
  }
}

int Fetcher::TakeWaiter() {
  std::lock_guard<std::recursive_mutex> g(waiters.lock);
  if (waiters.availidx.Count() == 0) {
    // Batches of 8: a burst of callers seldom has to make one.
    for (int i = 0; i < kWaiterBatch; ++i) {
      waiters.availidx.Add(waiters.semas.Count());
      waiters.semas.Add(NewSema(0));
      waiters.results.Add(nullptr);
    }
  }
  int idx = waiters.availidx[waiters.availidx.Count() - 1];
  waiters.availidx.RemoveAt(waiters.availidx.Count() - 1);
  return idx;
}

int Fetcher::WaiterPoolSize() {
  std::lock_guard<std::recursive_mutex> g(waiters.lock);
  return waiters.semas.Count();
}

Fetcher::FrameRequest* Fetcher::FindEqual(Tab<FrameRequest*>& list, const FetchSpec& spec) {
  for (FrameRequest* r : list)
    if (r->spec->frame == spec.frame && FetchSpec::Equals(spec, *r->spec)) return r;
  return nullptr;
}

Fetcher::FrameRequest* Fetcher::NewRequest(const FetchSpec& spec) {
  FrameRequest* r;
  if (freeRequests.Count()) {
    r = freeRequests[freeRequests.Count() - 1];
    freeRequests.RemoveAt(freeRequests.Count() - 1);
  } else {
    r = new FrameRequest;
  }
  r->spec = new FetchSpec(spec);
  return r;
}

void Fetcher::FreeRequest(FrameRequest* r) {
  delete r->spec;
  r->spec = nullptr;
  r->waiters.Clear();
  freeRequests.Add(r);
}

void Fetcher::SignalIdleIfDone() {
  if (pause && foreground.Count() == 0 && inProgress.Count() == 0) Signal(idleSema);
}

void Fetcher::ReleaseRequest(FrameRequest* r) {
  FreeRequest(r);
  SignalIdleIfDone();
}

ImgBuffer* Fetcher::Fetch(const FetchSpec& spec) {
  if (ImgBuffer* hit = LookupCache(&cache, spec)) return hit;
  std::unique_lock<std::recursive_mutex> held(lock);
  if (m_shutdown) AssertFailAt("!m_shutdown", __FILE__, __LINE__);
  PassPauseGate(held);
  if (ImgBuffer* hit = LookupCache(&cache, spec)) return hit;
  int w = TakeWaiter();
  FrameRequest* r = FindEqual(foreground, spec);
  if (!r) r = FindEqual(inProgress, spec);
  if (r) {
    r->waiters.Add(w);
  } else {
    r = NewRequest(spec);
    r->waiters.Add(w);
    foreground.Add(r);
    Signal(workSema);
  }
  held.unlock();
  HANDLE sema;
  {
    std::lock_guard<std::recursive_mutex> g(waiters.lock);
    sema = waiters.semas[w];
  }
  WaitOn(sema);
  std::lock_guard<std::recursive_mutex> g(waiters.lock);
  ImgBuffer* image = waiters.results[w];
  waiters.results[w] = nullptr;
  waiters.availidx.Add(w);
  return image;
}

int Fetcher::EnterQueue(const FetchSpec& spec, std::unique_lock<std::recursive_mutex>& held) {
  if (cache.Holds(spec)) return 1;
  held.lock();
  if (m_shutdown) return 0;
  PassPauseGate(held);
  return cache.Holds(spec) ? 1 : -1;
}

int Fetcher::Request(const FetchSpec& spec) {
  std::unique_lock<std::recursive_mutex> held(lock, std::defer_lock);
  if (int answer = EnterQueue(spec, held); answer >= 0) return answer;
  if (FindEqual(foreground, spec)) return 1;
  if (FindEqual(background, spec)) return 0;
  if (FindEqual(inProgress, spec)) return 1;
  background.Add(NewRequest(spec));
  Signal(workSema);
  return 0;
}

bool Fetcher::IsQueuedOrReading(const FetchSpec& spec) {
  std::lock_guard<std::recursive_mutex> g(lock);
  return FindEqual(foreground, spec) || FindEqual(inProgress, spec);
}

int Fetcher::Prefetch(const FetchSpec& spec) {
  std::unique_lock<std::recursive_mutex> held(lock, std::defer_lock);
  if (int answer = EnterQueue(spec, held); answer >= 0) return answer;
  if (FindEqual(foreground, spec) || FindEqual(inProgress, spec)) return 0;
  foreground.Add(NewRequest(spec));
  Signal(workSema);
  return 0;
}

void Fetcher::HandOver(FrameRequest* r, ImgBuffer* image) {
  // Every waiter's reference is added before the worker's own goes and
  // before anyone wakes, so a woken caller sees the final count.
  Tab<HANDLE> wake;
  {
    std::lock_guard<std::recursive_mutex> g(waiters.lock);
    for (int w : r->waiters) {
      if (image) image->AddRef();
      waiters.results[w] = image;
      wake.Add(waiters.semas[w]);
    }
  }
  if (image) image->Release();
  for (HANDLE sema : wake) Signal(sema);
}

void Fetcher::WorkerLoop() {
  for (;;) {
    WaitOn(workSema);
    std::unique_lock<std::recursive_mutex> held(lock);
    if (m_shutdown) {
      --threadCount;
      return;
    }
    FrameRequest* r = nullptr;
    if (foreground.Count()) {
      r = foreground[0];
      foreground.RemoveAt(0);
      if (ImgBuffer* img = LookupCache(&cache, *r->spec)) {
        HandOver(r, img);
        ReleaseRequest(r);
        continue;
      }
      if (FrameRequest* busy = FindEqual(inProgress, *r->spec)) {
        for (int w : r->waiters) busy->waiters.Add(w);
        ReleaseRequest(r);
        continue;
      }
    } else {
      if (background.Count() == 0) continue;
      // Background work only while the cache has room for it, so that it
      // never evicts frames to make room for guesses.
      int i = inProgress.Count();
      int64_t roomNeeded, room;
      {
        std::lock_guard<std::recursive_mutex> g(FrameCacheList::Lock());
        int cached = cache.CachedCount();
        int extra = shotFrames - (cached + i);
        extra = extra < 0 ? 0 : extra > 4 ? 4 : extra;
        int64_t avg = cached ? cache.Bytes() / cached : 1000;
        roomNeeded = (extra + i) * avg;
        room = FrameCacheList::FreeRoom();
      }
      r = background[0];
      background.RemoveAt(0);
      if (roomNeeded > room || cache.Holds(*r->spec) || FindEqual(inProgress, *r->spec)) {
        ReleaseRequest(r);
        continue;
      }
    }
    Produce(r, held);
    held.unlock();
    FrameCacheList::ReturnFreedPages();
  }
}

void Fetcher::Produce(FrameRequest* r, std::unique_lock<std::recursive_mutex>& held) {
  // 4. Read outside the lock, so several frames of the shot decode at once.
  inProgress.Add(r);
  held.unlock();
  const FetchSpec& spec = *r->spec;
  ImgBuffer* img = FinishFrame(spec);
  int depth = img ? img->GetSourceDepth() : -1;
  // 5. A frame that cannot be read: once more after freeing memory, then a
  // placeholder of the shot's size that is cached like a real frame. A
  // reader that has stopped fails for want of its helper, not of memory:
  // freeing would only evict good frames, of this shot and of others.
  bool standIn = false;
  if (!img) {
    if (!ReaderStopped() && FrameCacheList::FreeMemory() > 0) img = FinishFrame(spec);
    if (img) {
      depth = img->GetSourceDepth();
    } else {
      int w, h;
      {
        std::lock_guard<std::recursive_mutex> g(lock);
        cache.LowestFrameSize(&w, &h);
      }
      if (w <= 4) {
        w = kPlaceholderWidth;
        h = kPlaceholderHeight;
      }
      img = NewEmptyImgBuffer(w, h);
      depth = -1;
      standIn = true;
    }
  }
  // 6. Preprocess (consumes img).
  ImgBuffer* out = img;
  if (FetchServices().preprocess) {
    PrepSpecHolder holder{new FetchSpec(spec)};
    out = FetchServices().preprocess(&holder, PrepWindowOpen.load(), img, 0);
    delete holder.spec;
  }
  if (out) {
    out->frame = spec.frame;
    out->standIn = standIn;
    out->SetSourceDepth(depth);
    // Held across the store and the hand-over: another shot's store may
    // evict this frame in between, and without it the last release would
    // delete the image before the waiters got theirs.
    out->AddRef();
  }
  // 7.
  held.lock();
  int n = inProgress.Count(), i = 0;
  while (i < n && inProgress[i] != r) ++i;
  if (i == n) AssertFailAt("i != n", __FILE__, __LINE__);
  inProgress.RemoveAt(i);
  // 8, 9, 10.
  cache.Store(spec, out);
  HandOver(r, out);
  ReleaseRequest(r);
}

bool Fetcher::ReaderStopped() const { return reader && reader->HasStopped(); }

void Fetcher::ReaderStoppedReason(Str* text) const {
  if (reader) reader->StoppedReason(text);
}

int Fetcher::ParallelReads() const {
  if (!reader) return 1;
  // Reads one at a time (asked for, or a reader that cannot read in
  // parallel) still make their images in parallel once frames are seen to
  // read split; until then, and for readers that never split, one at a time.
  const bool oneAtATime = TheFramePrefs.read1f.load() || !reader->AllowsParallelReads();
  if (oneAtATime && !splitReads.load(std::memory_order_relaxed)) return 1;
  return std::min(workerCount, readSlotCount);
}

ImgBuffer* Fetcher::ReadRawFrame(int frame, const FrameReadParams& params) {
  if (!reader) return nullptr;
  FrameBytes file;
  bool loaded = false;
  if (TheFramePrefs.read1f.load() || !reader->AllowsParallelReads()) {
    // One at a time touches the file system, or the movie's decoder, one
    // frame at a time; a frame read split becomes its image after the lock,
    // beside the other workers', each holding one frame's file or sample at
    // the most.
    std::lock_guard<std::recursive_mutex> g(readLock);
    loaded = reader->LoadFrameBytes(frame, &file, &params);
    if (!loaded) return reader->ReadFrame(frame, &params);
    splitReads.store(true, std::memory_order_relaxed);
  }
  WaitOn(readSlots);
  ImgBuffer* img = loaded ? reader->DecodeFrameBytes(frame, file, &params) : reader->ReadFrame(frame, &params);
  Signal(readSlots);
  return img;
}

ImgBuffer* Fetcher::FinishFrame(const FetchSpec& spec) {
  FrameReadParams params = spec.ReadParams();
  // 1. The read memo of the preprocessor window.
  if (memoEnabled.load()) {
    std::lock_guard<std::recursive_mutex> g(memoLock);
    if (memoImage && memoFrame == spec.frame && SameReadParams(memoOptions, params)) {
      if (ImgBuffer* dup = DuplicateImgBuffer(memoImage)) return dup;
    }
  }
  // 2. Read: one at a time with "Read 1f at a time" or a reader that cannot
  // read in parallel, else limited by the read slots.
  ImgBuffer* img = ReadRawFrame(spec.frame, params);
  // 3. The separate alpha sequence.
  if (alpha.Mode() != 0 && reader && img && spec.wantAlpha &&
      (alpha.ExplicitName() || img->GetAlphaFormat() != kAlphaPlane)) {
    char* name = reader->GetFrameFileName(spec.frame);
    Str alphaPath = alpha.GetFramePath(spec.frame, name ? name : imagePath.Text());
    std::free(name);
    if (alphaPath.Len() > 0) alpha.LoadFrame(alphaPath.Text(), img);
  }
  // 4. Memo store.
  if (img && memoEnabled.load()) {
    std::lock_guard<std::recursive_mutex> g(memoLock);
    if (memoEnabled.load()) {
      memoFrame = spec.frame;
      memoOptions = params;
      if (memoImage) memoImage->Release();
      memoImage = img;
      img->AddRef();
      return DuplicateImgBuffer(img);
    }
  }
  return img;
}

void Fetcher::Flush() {
  {
    std::lock_guard<std::recursive_mutex> g(lock);
    DropPending();
    pause = 1;
  }
  // A signal left over from an earlier pause only costs one more look.
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> g(lock);
      if (foreground.Count() + inProgress.Count() == 0) return;
    }
    WaitOn(idleSema);
  }
}

void Fetcher::Resume() {
  std::lock_guard<std::recursive_mutex> g(lock);
  Signal(resumeSema, pause_count);
  pause = 0;
  pause_count = 0;
}

void Fetcher::DropPending() {
  std::lock_guard<std::recursive_mutex> g(lock);
  for (FrameRequest* r : background) FreeRequest(r);
  background.Clear();
  for (int i = 0; i < foreground.Count();) {
    if (foreground[i]->waiters.Count() == 0) {
      FreeRequest(foreground[i]);
      foreground.RemoveAt(i);
    } else {
      ++i;
    }
  }
}

int Fetcher::InvalidateShot(QilI* scene, int shot, int evict) {
  Scene* db = scene;
  if (evict) Flush();
  int fpf = FieldsPerFrame(db, shot);
  int start = db->GetInt(A_SHOT, shot, ShotF::Start) / fpf;
  int stop = db->GetInt(A_SHOT, shot, ShotF::Stop) / fpf;
  int count;
  {
    std::lock_guard<std::recursive_mutex> g(lock);
    if (evict) shotFrames = stop - start + 1;
    count = cache.EvictOutside(start, stop, evict);
    FetchSpec spec;
    for (int f = start; f <= stop; ++f) {
      FetchSpec::Build(&spec, scene, shot, fpf == 2 ? 2 * f : f, EARLY_STAGE);
      count += cache.EvictIfStale(spec, evict);
    }
  }
  if (evict) Resume();
  return count;
}

void Fetcher::DropFrame(int frame) {
  std::lock_guard<std::recursive_mutex> g(lock);
  std::lock_guard<std::recursive_mutex> c(FrameCacheList::Lock());
  cache.Evict(frame);
}

int Fetcher::DropUnusedFrames() {
  std::lock_guard<std::recursive_mutex> g(lock);
  for (FrameRequest* r : freeRequests) delete r;
  freeRequests.Clear();
  return cache.EvictUnheld();
}

void Fetcher::SetFrameLimit(int frames) {
  std::lock_guard<std::recursive_mutex> g(lock);
  cache.SetFrameLimit(frames);
}

void Fetcher::GetImageSize(int* width, int* height) {
  std::lock_guard<std::recursive_mutex> g(lock);
  cache.LowestFrameSize(width, height);
  if (*width <= 0) *width = *height = 4;
}

void Fetcher::BeginReadMemo() {
  std::lock_guard<std::recursive_mutex> g(memoLock);
  if (memoEnabled.load()) return;
  memoEnabled = 1;
  memoFrame = -1;
}

void Fetcher::EndReadMemo() {
  std::lock_guard<std::recursive_mutex> g(memoLock);
  if (!memoEnabled.load()) return;
  memoEnabled = 0;
  memoFrame = -1;
  memoOptions = FrameReadParams{0, 0, 0};
  if (memoImage) memoImage->Release();
  memoImage = nullptr;
}

void Fetcher::Shutdown() {
  if (shutDownDone) return;
  int n;
  {
    std::lock_guard<std::recursive_mutex> g(lock);
    if (pause || pause_count) AssertFailAt("!pause && !pause_count", __FILE__, __LINE__);
    m_shutdown = 1;
    n = threadCount;
  }
  Signal(workSema, n);
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
  threads.clear();
  shutDownDone = true;
  for (Tab<FrameRequest*>* list : {&foreground, &background, &inProgress}) {
    for (FrameRequest* r : *list) FreeRequest(r);
    list->Clear();
  }
  for (FrameRequest* r : freeRequests) delete r;
  freeRequests.Clear();
  EndReadMemo();
  for (HANDLE* h : {&readSlots, &workSema, &idleSema, &resumeSema}) {
    if (*h) CloseHandle(*h);
    *h = nullptr;
  }
  cache.Clear();
  std::lock_guard<std::recursive_mutex> g(waiters.lock);
  if (waiters.semas.Count() != waiters.availidx.Count())
    AssertFailAt("n == availidx.Count()", __FILE__, __LINE__);
  for (int i = 0; i < waiters.semas.Count(); ++i) {
    if (waiters.results[i]) waiters.results[i]->Release();
    CloseHandle(waiters.semas[i]);
  }
  waiters.semas.Clear();
  waiters.results.Clear();
  waiters.availidx.Clear();
}
