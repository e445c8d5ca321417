#include "image/avfetch.h"

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "image/avlayer/avlasset.h"
#include "image/avlayer/avlgenerator.h"
#include "platform/kernel.h"

namespace {

constexpr int kJumpRequests = 16;  // asked for at a jump
constexpr int kMaxOutstanding = 20;
constexpr int kMaxCached = 20;
constexpr int kKeepFed = 15;  // outstanding + cached at most this: ask for one more

struct Image {
  AvlTime time;
  AvlPixelBuffer* image = nullptr;
  int status = 0;  // 0 good, 1 failed
};

void ReleaseImage(Image* e) {
  if (e->image) e->image->Release();
  e->image = nullptr;
}

class AVfResp : public ABResp {
 public:
  explicit AVfResp(AvlPixelBuffer* held) : holder(held) {}
  ~AVfResp() override { holder->Release(); }
  AvlPixelBuffer* holder;
};

}  // namespace

// The look-ahead between the callers and the generator. Callers take the
// request mutex (one at a time works the queue), then the state mutex,
// which the generator's answers take alone. Waits happen with the state
// mutex released.
class AVfetchQueue {
 public:
  explicit AVfetchQueue(AVfetch* owner);
  ~AVfetchQueue();
  // A new reference to the image of frame i, or null.
  AvlPixelBuffer* GetImage(int i);
  void Cancel();
  std::atomic<long> jumps{0}, lastJumpSize{0};

 private:
  void OnImage(AvlTime t, AvlPixelBuffer* image, AvlAssetImageGenerator::Result result);
  void Send(const std::vector<AvlTime>& times);
  int FindOutstanding(AvlTime t) const;
  void CancelAll();  // under the request mutex

  AVfetch* owner;
  std::recursive_mutex requestMutex, stateMutex;
  AvlTime awaited;
  HANDLE arrived, cancelled;
  Image current;
  std::vector<AvlTime> outstanding;
  std::vector<Image> cache;
  int nextIndex = -1;
  bool cancelFlag = false;
};

AVfetchQueue::AVfetchQueue(AVfetch* owner) : owner(owner) {
  arrived = CreateEvent(nullptr, 0, 0, nullptr);
  cancelled = CreateEvent(nullptr, 0, 0, nullptr);
}

AVfetchQueue::~AVfetchQueue() {
  if (owner->generator && (!outstanding.empty() || !cache.empty())) CancelAll();
  for (Image& c : cache) ReleaseImage(&c);
  ReleaseImage(&current);
  CloseHandle(arrived);
  CloseHandle(cancelled);
}

int AVfetchQueue::FindOutstanding(AvlTime t) const {
  for (size_t k = 0; k < outstanding.size(); ++k)
    if (AvlTimeEqual(outstanding[k], t)) return static_cast<int>(k);
  return -1;
}

void AVfetchQueue::Send(const std::vector<AvlTime>& times) {
  owner->generator->GenerateImagesAsynchronously(
      times, [this](AvlTime t, AvlPixelBuffer* img, AvlAssetImageGenerator::Result r) {
        OnImage(t, img, r);
      });
}

AvlPixelBuffer* AVfetchQueue::GetImage(int i) {
  const FrameTimeTable& table = owner->table;
  if (i < 0 || i >= table.Count()) return nullptr;
  AvlTime t = table.At(i);
  std::lock_guard<std::recursive_mutex> req(requestMutex);
  std::unique_lock<std::recursive_mutex> state(stateMutex);
  bool have = current.time.IsValid() && AvlTimeEqual(current.time, t);
  for (size_t k = 0; !have && k < cache.size(); ++k) {
    if (!AvlTimeEqual(cache[k].time, t)) continue;
    ReleaseImage(&current);
    current = cache[k];
    cache[k] = cache.back();
    cache.pop_back();
    have = true;
  }
  if (!have && FindOutstanding(t) >= 0) {
    awaited = t;
    state.unlock();
    WaitForSingleObject(arrived, INFINITE);
    state.lock();
  } else if (!have) {
    // A jump. A step back from everything asked for asks for one frame.
    AvlTime earliest;
    for (const AvlTime& o : outstanding)
      if (!earliest.IsValid() || AvlTimeCompare(o, earliest) < 0) earliest = o;
    for (const Image& c : cache)
      if (c.time.IsValid() && (!earliest.IsValid() || AvlTimeCompare(c.time, earliest) < 0))
        earliest = c.time;
    int count = earliest.IsValid() && AvlTimeCompare(t, earliest) < 0 ? 1 : kJumpRequests;
    state.unlock();
    CancelAll();
    state.lock();
    std::vector<AvlTime> list;
    int k = i;
    for (; k < table.Count() && static_cast<int>(list.size()) < count; ++k) {
      if (static_cast<int>(outstanding.size()) >= kMaxOutstanding) continue;
      list.push_back(table.At(k));
      outstanding.push_back(table.At(k));
    }
    nextIndex = k < table.Count() ? k : -1;
    ++jumps;
    lastJumpSize = static_cast<long>(list.size());
    awaited = t;
    state.unlock();
    Send(list);
    WaitForSingleObject(arrived, INFINITE);
    state.lock();
  }
  if (current.status != 0 || !current.image || !AvlTimeEqual(current.time, t)) return nullptr;
  current.image->Retain();
  return current.image;
}

void AVfetchQueue::OnImage(AvlTime t, AvlPixelBuffer* image,
                           AvlAssetImageGenerator::Result result) {
  std::lock_guard<std::recursive_mutex> state(stateMutex);
  int k = FindOutstanding(t);
  if (result == AvlAssetImageGenerator::kCancelled || cancelFlag) {
    if (k >= 0) outstanding.erase(outstanding.begin() + k);
    // A caller never waits for ever on a time that was cancelled under it.
    if (awaited.IsValid() && AvlTimeEqual(awaited, t)) {
      ReleaseImage(&current);
      current = Image{t, nullptr, 1};
      awaited = AvlTime::Invalid();
      SetEvent(arrived);
    }
    if (cancelFlag && outstanding.empty()) {
      cancelFlag = false;
      SetEvent(cancelled);
    }
    return;
  }
  if (k < 0) return;
  outstanding.erase(outstanding.begin() + k);
  if (image) image->Retain();
  Image e{t, image, result == AvlAssetImageGenerator::kFailed ? 1 : 0};
  if (awaited.IsValid() && AvlTimeEqual(awaited, t)) {
    ReleaseImage(&current);
    current = e;
    awaited = AvlTime::Invalid();
    SetEvent(arrived);
  } else {
    bool placed = false;
    for (Image& c : cache) {
      if (!AvlTimeEqual(c.time, t)) continue;
      ReleaseImage(&c);
      c = e;
      placed = true;
    }
    if (!placed && static_cast<int>(cache.size()) < kMaxCached)
      cache.push_back(e);
    else if (!placed)
      ReleaseImage(&e);
  }
  // Keep the look-ahead going, one new request per answer.
  if (nextIndex >= 0 && static_cast<int>(outstanding.size() + cache.size()) <= kKeepFed) {
    AvlTime n = owner->table.At(nextIndex);
    outstanding.push_back(n);
    ++nextIndex;
    if (nextIndex >= owner->table.Count()) nextIndex = -1;
    Send({n});
  }
}

// From outside, a cancel waits for the caller working the queue: two
// cancels at once would both wait for the one signal that ends a cancel.
void AVfetchQueue::Cancel() {
  std::lock_guard<std::recursive_mutex> req(requestMutex);
  CancelAll();
}

void AVfetchQueue::CancelAll() {
  std::unique_lock<std::recursive_mutex> state(stateMutex);
  awaited = AvlTime::Invalid();
  nextIndex = -1;
  if (!outstanding.empty()) {
    cancelFlag = true;
    state.unlock();
    owner->generator->CancelAllImageGeneration();
    WaitForSingleObject(cancelled, INFINITE);
    state.lock();
  }
  for (Image& c : cache) ReleaseImage(&c);
  cache.clear();
}

// ---- the fetcher ------------------------------------------------------------------

AVfetch::AVfetch() = default;

AVfetch::~AVfetch() {
  // The generator's thread may still hold requests whose handlers call into
  // the queue (a time asked for twice, say), even after a cancel drained
  // the queue's own list: end that thread before the queue goes.
  if (queue) queue->Cancel();
  generator.reset();
  queue.reset();
}

long AVfetch::Jumps() const { return queue ? queue->jumps.load() : 0; }
long AVfetch::LastJumpSize() const { return queue ? queue->lastJumpSize.load() : 0; }

bool AVfetch::BuildTable() {
  std::string path = asset->Path();
  auto insert = [this](AvlTime t) { table.Insert(t); };
  if (ReadTimingFile(path, ".avtimes", insert, [this] { table.Clear(); })) return true;
  table.Clear();
  if (track->CanProvideSampleCursors()) {
    ScanTrackWithCursor(track, true, insert);
  } else {
    // Without cursors the track is decoded once. (The platform asked for a
    // pixel format here; FFmpeg's decoder needs none to give the times.)
    AvlAssetReader reader(asset.get(), track, true);
    if (!reader.StartReading()) return false;
    while (auto sample = reader.CopyNextSampleBuffer()) {
      AvlTime t;
      if (MapSampleTime(track->Segments(), sample->presentationTime, sample->duration, true, &t))
        table.Insert(t);
    }
    if (reader.GetStatus() == AvlAssetReader::kFailed) return false;
  }
  if (writeTimingFile) {
    std::vector<AvlTime> times;
    for (int i = 0; i < table.Count(); ++i) times.push_back(table.At(i));
    WriteTimingFile(path, ".avtimes", times);
  }
  return true;
}

int AVfetch::Open(const char* path) {
  asset = AvlAsset::Open(path);
  if (!asset) return 0;
  auto tracks = asset->TracksWithKind(AvlMediaKind::kVisual);
  if (tracks.empty()) return 0;
  if (tracks.size() > 1)
    std::fprintf(stderr, "Found %d tracks in one movie, using first\n", int(tracks.size()));
  track = tracks[0];
  if (track->LacksPresentationTimes()) {
    refusal = "This AVI file's frames are stored out of display order (B-frames); save it as a MOV or MP4 file";
    return 0;
  }
  generator = AvlAssetImageGenerator::Create(asset.get(), track);
  if (!generator) return 0;
  frameRate = track->NominalFrameRate();
  width = track->NaturalWidth();
  height = track->NaturalHeight();
  aspect = height != 0 ? double(width) / height : 1.0;
  if (!BuildTable()) return 0;
  int n = table.Count();
  if (n > 1) {
    double span = AvlTimeGetSeconds(table.At(n - 1)) - AvlTimeGetSeconds(table.At(0));
    if (span > 0) frameRate = SnapFrameRate((n - 1) / span);
  }
  queue = std::make_unique<AVfetchQueue>(this);
  AvlPixelBuffer* first = queue->GetImage(0);
  if (!first) return 0;
  width = first->Width();
  height = first->Height();
  first->Release();
  return 1;
}

int AVfetch::Cancel() {
  if (queue) queue->Cancel();
  return 1;
}

int AVfetch::FetchFrame(int index, int, ABResp** out) {
  *out = nullptr;
  AvlPixelBuffer* image = queue ? queue->GetImage(index) : nullptr;
  if (!image) return 0;
  auto* r = new AVfResp(image);
  r->bitsPerComponent = 8;
  r->bitsPerPixel = 32;
  r->bytesPerRow = image->BytesPerRow();
  r->seconds = AvlTimeGetSeconds(table.At(index));
  // Images are immutable once made, so the response shares the generator's
  // pixels instead of copying them.
  r->pixels = image->BaseAddress();
  if (image->Width() != width || image->Height() != height) {
    // Another size than frame 0: refused, and the response freed here
    // rather than left half-made in the caller's hands.
    delete r;
    return 0;
  }
  *out = r;
  return 1;
}
