#include "tracker/passframes.h"

#include <algorithm>
#include <cstring>

#include "image/imgbuffer.h"
#include "scene/shots/shotimages.h"

namespace {
constexpr int kBandRows = 16;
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
    ReleaseImageRegion16(full);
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
      image = img;
      full = ReserveRegionBlock(nullptr, 0, 0, width, height, width);
      full->fullWidth = width;
      full->fullHeight = height;
      bands.reset(new std::once_flag[(height + kBandRows - 1) / kBandRows]);
    });
    return image != nullptr;
  }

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

TrackImages PassFrames::ImagesOf(ShotImages* shot) {
  std::lock_guard<std::mutex> hold(lock);
  Held* h = nullptr;
  for (const auto& p : held)
    if (p->shot == shot) h = p.get();
  if (!h) {
    held.push_back(std::make_unique<Held>());
    h = held.back().get();
    h->shot = shot;
    h->frame = frame;
    shot->GetSize(&h->width, &h->height);
  }
  TrackImages t;
  t.source = {h, FetchHeld, HeldSize, ViewHeld};
  t.validRect = HeldValidRect;
  return t;
}
