/*
 * Allocates, reuses and frees the pixel records. ReserveRegionBlock gets its buffer from
 * ReserveImageRegion16, then sets the view; ReserveImageRegion16 alone leaves a reused record's
 * view fields as they were.
 */
#include "image/region16.h"

#include <cstdlib>

#include "core/base/alloc.h"
#include "core/base/assert.h"

ImageRegion16* ReserveImageRegion16(ImageRegion16* reuse, int64_t capacity) {
  // Requests come from the program's own geometry, never from a file.
  QM_ASSERT(capacity >= 0 && capacity < (int64_t(1) << 31) / 8);
  ImageRegion16* r = reuse ? reuse : new ImageRegion16;
  // A larger buffer is kept with its old pixels, not cleared.
  if (r->pixels && r->capacity >= capacity) return r;
  std::free(r->pixels);
  // 100 pixels take 100 * 8 + 16 = 816 bytes.
  r->pixels = static_cast<uint16_t*>(RetryMalloc(static_cast<size_t>(capacity) * 8 + 16));
  r->capacity = static_cast<int32_t>(capacity);
  return r;
}

ImageRegion16* ReserveRegionBlock(ImageRegion16* reuse, int x0, int y0, int w, int h, int stride) {
  // Widened before multiplying, so a large stride * h reaches the capacity check without
  // overflowing.
  ImageRegion16* r = ReserveImageRegion16(reuse, static_cast<int64_t>(stride) * h);
  r->width = w;
  r->height = h;
  r->stride = stride;
  r->offset = 0;
  r->x0 = x0;
  r->y0 = y0;
  r->x1 = x0 + w;
  r->y1 = y0 + h;
  r->fullWidth = w;
  r->fullHeight = h;
  return r;
}

void ReleaseImageRegion16(ImageRegion16* region) {
  if (!region) return;
  std::free(region->pixels);
  delete region;
}
