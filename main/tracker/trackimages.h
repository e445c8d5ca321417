// Where the tracker's search takes a shot's pixels: 16-bit regions of
// frames, the frame size and the valid image area, over the shot's images
// or over any other source (tools, tests). On top of it the two region
// fetches of the search: the 8-bit region of the coarse stage and the
// up-sampled tracker image of the fine stage.
#pragma once

#include <cstdint>

#include "image/region16.h"
#include "core/base/win32.h"
#include "tracker/region8.h"
#include "tracker/upsample.h"

class ShotImages;

struct TrackImages {
  RegionSource source;  // frame regions (null: the frame cannot be read) and the size
  // The valid area of a frame, normalised (left, top, right, bottom); null
  // means the whole frame to its outer pixel centres.
  void (*validRect)(void* context, int frame, double out[4]) = nullptr;

  void Size(int* width, int* height) const { source.size(source.context, width, height); }
  void ValidRect(int frame, double out[4]) const;
};

TrackImages ShotTrackImages(ShotImages* images);

// The frame's rectangle (frame pixels, end-exclusive) as three bytes a pixel
// (red, green, blue: the high byte of each 16-bit sample), rows padded to 4
// pixels with zeros. False when the frame cannot be read.
bool GetRegion8(const TrackImages& images, int frame, const RECT& rect, ImageRegion8* out);

namespace trackimages_pvt {
// The high bytes of the first three samples of each of `pixels` four-sample
// pixels, three bytes a pixel: the plain loop and its 32-byte twin (x86
// only), equal for every input; neither writes past 3 x pixels bytes.
void HighBytes3Plain(const uint16_t* p, int pixels, uint8_t* out);
void HighBytes3Avx2(const uint16_t* p, int pixels, uint8_t* out);
}  // namespace trackimages_pvt

// The frame up-sampled by `factor` with `filter` (0 linear, 1 Lanczos-2,
// 2 Lanczos-3, 3 Mitchell-2) over a rectangle of hi-res pixels; at factor 1
// the frame's own samples. Factor 2 and filters without start-up tables
// use the linear blend. `reuse` may be recycled; null when the frame cannot
// be read (the reuse region is then released).
ImageRegion16* GetTrackerImage(const TrackImages& images, int frame, const RECT& rect, int factor,
                               int filter, int width, int height, ImageRegion16* reuse);
