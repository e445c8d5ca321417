/*
 * Gives trackers callbacks that read one frame of a shot from a single held reference. ImagesOf
 * finds or creates the shot's Held and passes its address as the context, which the callbacks cast
 * back. The first fetch that qualifies takes the frame; later ones convert their rows from it
 * without a lock. The returned TrackImages must not be used once the PassFrames is destroyed, as
 * that frees each Held.
 */
#include "tracker/passframes.h"

#include <atomic>

#include "image/imgbuffer.h"
#include "scene/shots/shotimages.h"
#include "tracker/passahead.h"

struct PassFrames::Held {
  ShotImages* shot = nullptr;
  int frame = 0, step = 0;
  int width = 0, height = 0;  // the shot's size
  std::once_flag taken;
  std::atomic<bool> aheadQueued{false};
  ImgBuffer* image = nullptr;  // the frame, one reference; null: none

  ~Held() {
    if (image) image->Release();
  }

  // The frame from the shot, once; false when it has none of the shot's
  // size (every fetch then goes to the shot).
  bool Take() {
    // An early return also counts as done, so a missing or wrongly sized frame is not requested
    // again here and image stays null.
    std::call_once(taken, [this] {
      ImgBuffer* img = shot->GetFrame(frame, 0);
      if (!img) return;
      if (img->Wid() != width || img->Hei() != height || width < 1 || height < 1) {
        img->Release();
        return;
      }
      image = img;
    });
    // By the first thread past the frame; the others go on matching.
    if (step && !aheadQueued.load(std::memory_order_relaxed) && !aheadQueued.exchange(true))
      ReadAheadOfShot(shot, frame, step);
    return image != nullptr;
  }

  ImageRegion16* Fetch(int at, const RECT* rect) {
    const bool inside = rect && rect->left >= 0 && rect->top >= 0 && rect->right <= width &&
                        rect->bottom <= height && rect->left < rect->right && rect->top < rect->bottom;
    // Take is tested last, so a fetch of another frame or an outlying rectangle does not load this
    // one.
    if (at != frame || !inside || !Take()) return shot->GetRegion16(at, rect);
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    // The last argument rounds the width up to a multiple of four: 13 gives 16, 16 stays 16.
    ImageRegion16* out = ReserveRegionBlock(nullptr, rect->left, rect->top, w, h, (w + 3) & ~3);
    out->fullWidth = width;
    out->fullHeight = height;
    for (int y = rect->top; y < rect->bottom; ++y) GetRegionRow16(image, rect->left, y, w, out->At(rect->left, y));
    return out;
  }
};

namespace {

PassFrames::Held* HeldOf(void* context) { return static_cast<PassFrames::Held*>(context); }

ImageRegion16* FetchHeld(void* context, int frame, const RECT* rect) { return HeldOf(context)->Fetch(frame, rect); }

void HeldSize(void* context, int* w, int* h) {
  *w = HeldOf(context)->width;
  *h = HeldOf(context)->height;
}

void HeldValidRect(void* context, int frame, double out[4]) { HeldOf(context)->shot->GetValidRect(frame, out); }

}  // namespace

PassFrames::PassFrames(int frame, int step) : frame(frame), step(step) {}
PassFrames::~PassFrames() = default;

TrackImages PassFrames::ImagesOf(ShotImages* shot) {
  std::lock_guard<std::mutex> hold(lock);
  Held* h = nullptr;
  for (const auto& p : held)
    if (p->shot == shot) h = p.get();
  if (!h) {
    // Held separately on the heap, so pointers already handed out stay valid when the vector
    // grows.
    held.push_back(std::make_unique<Held>());
    h = held.back().get();
    h->shot = shot;
    h->frame = frame;
    h->step = step;
    shot->GetSize(&h->width, &h->height);
  }
  TrackImages t;
  t.source = {h, FetchHeld, HeldSize};
  t.validRect = HeldValidRect;
  return t;
}
