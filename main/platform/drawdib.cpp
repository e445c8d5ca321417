// DrawDib on Cairo: the direct bit counts are wrapped or converted into a
// transient image, the others go through the cached bitmap.
#include "platform/drawdib.h"

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/dc.h"
#include "platform/kernel_pvt.h"

namespace {

MacDrawDib* DrawDibOf(HDRAWDIB handle) {
  MacObject* obj = HandleObject(handle);
  return obj && obj->GetKind() == kKindDrawDib ? static_cast<MacDrawDib*>(obj) : nullptr;
}

// The caller's pixels as a Cairo image, its first row the first row in
// memory; null when the frame cannot be drawn. 32-bit pixels are wrapped
// without a copy (their layout is Cairo's RGB24 on a little-endian machine);
// 24-bit pixels have no Cairo format and are converted into `*copy`, which
// the caller frees after the surface.
cairo_surface_t* WrapDirect(const BITMAPINFOHEADER* h, const void* pixels, uint32_t** copy) {
  *copy = nullptr;
  int width = h->biWidth, rows = h->biHeight;
  if (width <= 0 || rows <= 0) return nullptr;
  if (h->biBitCount == kDibDirect32) {
    int stride = width * 4;
    if (cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width) != stride) return nullptr;
    return cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(const_cast<void*>(pixels)), CAIRO_FORMAT_RGB24, width, rows,
        stride);
  }
  size_t srcStride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  auto* out = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(width) * rows * 4));
  if (!out) return nullptr;
  const auto* src = static_cast<const uint8_t*>(pixels);
  for (int row = 0; row < rows; ++row) {
    const uint8_t* s = src + srcStride * row;
    uint32_t* d = out + static_cast<size_t>(row) * width;
    for (int i = 0; i < width; ++i, s += 3) {
      d[i] = static_cast<uint32_t>(s[0]) << 16 | static_cast<uint32_t>(s[1]) << 8 | s[2];
    }
  }
  *copy = out;
  return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(out),
                                             CAIRO_FORMAT_RGB24, width, rows, width * 4);
}

void DrawDirect(cairo_t* cr, const BITMAPINFOHEADER* h, const void* pixels, int x, int y, int width,
                int height, int xs, int ys, int ws, int hs) {
  if (ws <= 0 || hs <= 0) return;
  uint32_t* copy = nullptr;
  cairo_surface_t* image = WrapDirect(h, pixels, &copy);
  if (!image) return;
  // The scale in single precision; the whole picture is placed so that the
  // source rectangle lands exactly on the destination rectangle.
  float sx = static_cast<float>(width) / static_cast<float>(ws);
  float sy = static_cast<float>(height) / static_cast<float>(hs);
  double originX = x - xs * static_cast<double>(sx);
  double originY = y - ys * static_cast<double>(sy);
  double drawnHeight = h->biHeight * static_cast<double>(sy);
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, x, y, width, height);
  cairo_clip(cr);
  // The first row in memory ends at the bottom of the picture, as in a DIB
  // with a positive height.
  cairo_translate(cr, originX, originY + drawnHeight);
  cairo_scale(cr, sx, -sy);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
  std::free(copy);
}

// The cached bitmap for the frame, made again when its shape changed. The
// bit count is compared as well as the size: the import reads the caller's
// rows at the bitmap's depth, so a stale depth would read past the frame.
MacBitmap* CachedBitmap(MacDrawDib* dd, const BITMAPINFOHEADER* h) {
  if (dd->bitmap && dd->width == h->biWidth && dd->height == h->biHeight &&
      dd->bitCount == h->biBitCount) {
    return dd->bitmap;
  }
  delete dd->bitmap;
  dd->bitmap = nullptr;
  if (h->biWidth <= 0 || h->biHeight == 0) return nullptr;
  dd->bitmap =
      static_cast<MacBitmap*>(CreateBitmap(h->biWidth, h->biHeight, 1, h->biBitCount, nullptr));
  dd->width = h->biWidth;
  dd->height = h->biHeight;
  dd->bitCount = h->biBitCount;
  return dd->bitmap;
}

void DrawCached(cairo_t* cr, MacDrawDib* dd, const BITMAPINFOHEADER* h, const void* pixels, int x,
                int y, int width, int height, int xs, int ys, int ws, int hs) {
  MacBitmap* bitmap = CachedBitmap(dd, h);
  if (!bitmap) return;
  const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(h) + 40);
  CopyFromDIB(bitmap, pixels, table);
  cairo_surface_t* picture = BitmapSurfaceForReading(bitmap);
  if (!cr || !picture || ws <= 0 || hs <= 0 || width == 0 || height == 0) return;
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, x, y, width, height);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, static_cast<double>(width) / ws, static_cast<double>(height) / hs);
  cairo_set_source_surface(cr, picture, -xs, -ys);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace

MacDrawDib::~MacDrawDib() { delete bitmap; }

HDRAWDIB DrawDibOpen() { return MakeHandle(new MacDrawDib); }

BOOL DrawDibClose(HDRAWDIB handle) {
  if (HandleObject(handle)) ReleaseHandle(handle);
  return TRUE;
}

BOOL DrawDibDraw(HDRAWDIB handle, HDC dc, int x, int y, int width, int height,
                 const BITMAPINFOHEADER* header, const void* pixels, int xSource, int ySource,
                 int widthSource, int heightSource, UINT) {
  MacDrawDib* dd = DrawDibOf(handle);
  if (!dd || !header || !pixels) return FALSE;
  cairo_t* cr = dc ? DrawingTarget(dc) : CurrentGraphicsContext();
  if (header->biBitCount == kDibDirect32 || header->biBitCount == kDibDirect24) {
    if (cr) {
      DrawDirect(cr, header, pixels, x, y, width, height, xSource, ySource, widthSource,
                 heightSource);
    }
  } else {
    // The frame is imported even with nowhere to draw, so the cache follows
    // every frame.
    DrawCached(cr, dd, header, pixels, x, y, width, height, xSource, ySource, widthSource,
               heightSource);
  }
  return TRUE;
}

BOOL DrawDib24(HDC dc, int x, int y, int width, int height, const void* pixels, int pictureWidth,
               int pictureHeight) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = pictureWidth;
  header.biHeight = pictureHeight;
  header.biPlanes = 1;
  header.biBitCount = 24;
  HDRAWDIB dd = DrawDibOpen();
  const BOOL drawn = DrawDibDraw(dd, dc, x, y, width, height, &header, pixels, 0, 0, pictureWidth, pictureHeight, 0);
  DrawDibClose(dd);
  return drawn;
}
