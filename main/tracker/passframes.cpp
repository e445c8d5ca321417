#include "tracker/passframes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/parallel.h"
#include "image/imgbuffer.h"
#include "image/spareblock.h"
#include "scene/shots/shotimages.h"

namespace {
constexpr int kBandRows = 16;
// The converted frame of the last pass, kept for the next: a frame-sized
// block written once a pass otherwise takes a page fault every 4 KiB.
SpareBlockSlot PassFrameBlock;

// A region of the whole frame over a block of whole pages (the size the
// slot can match again), recycled or new.
ImageRegion16* NewFrameRegion(int width, int height) {
  constexpr size_t kPage = 4096;
  const size_t bytes = (static_cast<size_t>(width) * height * 8 + 16 + kPage - 1) & ~(kPage - 1);
  auto* pixels = static_cast<uint16_t*>(TakeOrAllocBlock(PassFrameBlock, bytes));
  if (!pixels) return nullptr;
  auto* r = new ImageRegion16;
  r->pixels = pixels;
  r->capacity = width * height;
  r->width = r->stride = r->fullWidth = width;
  r->height = r->fullHeight = height;
  r->x1 = width;
  r->y1 = height;
  return r;
}

void ReleaseFrameRegion(ImageRegion16* r) {
  if (!r) return;
  PassFrameBlock.Give(r->pixels);
  delete r;
}
// Bands a tracker's fetches touch at least: a 21-pixel pattern and a
// +-16-pixel search span 53 rows.
constexpr int kBandsPerTracker = 4;
}

struct PassFrames::Held {
  ShotImages* shot = nullptr;
  int frame = 0;
  int width = 0, height = 0;  // the shot's size
  std::once_flag taken;
  ImgBuffer* image = nullptr;  // the frame, one reference; null: none
  ImageRegion16* full = nullptr;
  std::unique_ptr<std::once_flag[]> bands;

  ~Held() {
    ReleaseFrameRegion(full);
    if (image) image->Release();
  }

  // The frame from the shot, once; false when it has none of the shot's
  // size (every fetch then goes to the shot).
  bool Take() {
    std::call_once(taken, [this] {
      ImgBuffer* img = shot->GetFrame(frame, 0);
      if (!img) return;
      if (img->Wid() != width || img->Hei() != height || width < 1 || height < 1) {
        img->Release();
        return;
      }
      full = NewFrameRegion(width, height);
      if (!full) {
        img->Release();
        return;
      }
      image = img;
      bands.reset(new std::once_flag[Bands()]);
    });
    return image != nullptr;
  }

  int Bands() const { return (height + kBandRows - 1) / kBandRows; }

  void FillBand(int band) {
    std::call_once(bands[band], [this, band] {
      for (int y = band * kBandRows, end = std::min(height, y + kBandRows); y < end; ++y)
        GetRegionRow16(image, 0, y, width, full->At(0, y));
    });
  }

  // The whole frame, its bands under the rectangle filled; null for
  // another frame or a rectangle not inside this one.
  const ImageRegion16* View(int at, const RECT* rect) {
    const bool inside = rect && rect->left >= 0 && rect->top >= 0 && rect->right <= width &&
                        rect->bottom <= height && rect->left < rect->right && rect->top < rect->bottom;
    if (at != frame || !inside || !Take()) return nullptr;
    for (int b = rect->top / kBandRows; b * kBandRows < rect->bottom; ++b) FillBand(b);
    return full;
  }

  ImageRegion16* Fetch(int at, const RECT* rect) {
    const ImageRegion16* full = View(at, rect);
    if (!full) return shot->GetRegion16(at, rect);
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    ImageRegion16* out = ReserveRegionBlock(nullptr, rect->left, rect->top, w, h, (w + 3) & ~3);
    out->fullWidth = width;
    out->fullHeight = height;
    for (int y = rect->top; y < rect->bottom; ++y)
      std::memcpy(out->At(rect->left, y), full->At(rect->left, y), 8 * static_cast<size_t>(w));
    return out;
  }
};

namespace {

PassFrames::Held* HeldOf(void* context) { return static_cast<PassFrames::Held*>(context); }

ImageRegion16* FetchHeld(void* context, int frame, const RECT* rect) { return HeldOf(context)->Fetch(frame, rect); }

const ImageRegion16* ViewHeld(void* context, int frame, const RECT* rect) { return HeldOf(context)->View(frame, rect); }

void HeldSize(void* context, int* w, int* h) {
  *w = HeldOf(context)->width;
  *h = HeldOf(context)->height;
}

void HeldValidRect(void* context, int frame, double out[4]) { HeldOf(context)->shot->GetValidRect(frame, out); }

}  // namespace

PassFrames::PassFrames(int frame) : frame(frame) {}
PassFrames::~PassFrames() = default;

PassFrames::Held* PassFrames::HeldOf(ShotImages* shot) {
  std::lock_guard<std::mutex> hold(lock);
  for (const auto& p : held)
    if (p->shot == shot) return p.get();
  held.push_back(std::make_unique<Held>());
  Held* h = held.back().get();
  h->shot = shot;
  h->frame = frame;
  shot->GetSize(&h->width, &h->height);
  return h;
}

void PassFrames::Prepare(ShotImages* shot, int trackers) {
  if (!shot) return;
  Held* h = HeldOf(shot);
  if (static_cast<int64_t>(trackers) * kBandsPerTracker < h->Bands() || !h->Take()) return;
  for (const auto& q : queue)
    if (q.first == h) return;
  for (int b = 0; b < h->Bands(); ++b) queue.emplace_back(h, b);
}

void PassFrames::FillQueued(int i) { queue[i].first->FillBand(queue[i].second); }

void PassFrames::FillQueued(ParallelPool* pool) {
  ParallelChunks(pool, 0, Queued(), 1, [this](int first, int count, int) {
    for (int i = first; i < first + count; ++i) FillQueued(i);
  });
}

TrackImages PassFrames::ImagesOf(ShotImages* shot) {
  Held* h = HeldOf(shot);
  TrackImages t;
  t.source = {h, FetchHeld, HeldSize, ViewHeld};
  t.validRect = HeldValidRect;
  return t;
}
