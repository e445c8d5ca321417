// DrawDib: device-independent bitmaps (decoded frames) drawn into a device
// context, scaled from a source rectangle onto a destination rectangle,
// bypassing the GDI drawing primitives.
#pragma once

#include "platform/gdi.h"
#include "platform/kernel.h"
#include "core/base/win32.h"

typedef HANDLE HDRAWDIB;

enum { kKindDrawDib = 13 };

// The layer's own bit counts: the caller's pixels are drawn where they lie,
// without the cached bitmap. 33: 32-bit pixels in the byte order blue,
// green, red, unused; 25: 24-bit pixels in the byte order red, green, blue,
// rows padded to 4 bytes. Rows bottom-up in both.
enum { kDibDirect32 = 33, kDibDirect24 = 25 };

// The object behind a DrawDib handle. Bit counts other than the direct ones
// go through `bitmap`, which is made again when the frame's width, height or
// bit count changes.
class MacDrawDib : public MacObject {
 public:
  ~MacDrawDib() override;
  int GetKind() const override { return kKindDrawDib; }
  int Close() override { return 1; }

  MacBitmap* bitmap = nullptr;  // owned; null until the first cached draw
  int32_t width = 0;
  int32_t height = 0;  // as in the header: negative for top-down frames
  int32_t bitCount = 0;
};

// A DrawDib with no cached bitmap, reference count 1.
HDRAWDIB DrawDibOpen();
// Drops the handle's reference and frees the handle; 1, also for null.
BOOL DrawDibClose(HDRAWDIB handle);
// Draws the source rectangle (picture coordinates, top-left origin) of the
// frame onto the destination rectangle of `dc` (where the context draws: its
// selected bitmap, else the current graphics context; with a null `dc` the
// current graphics context). The header is followed by its colour table
// where the bit count needs one. Direct bit counts are drawn with nearest
// pixels; the others source-over at full opacity. The flags are ignored.
// Answers 0 for a handle that is no DrawDib and for a null header or null
// pixels, else 1 (also when there is nowhere to draw).
BOOL DrawDibDraw(HDRAWDIB handle, HDC dc, int x, int y, int width, int height,
                 const BITMAPINFOHEADER* header, const void* pixels, int xSource, int ySource,
                 int widthSource, int heightSource, UINT flags);
// Draws a bottom-up 24-bit picture of width x height pixels (rows padded
// to 4 bytes) stretched onto the destination rectangle, through a DrawDib
// of its own.
BOOL DrawDib24(HDC dc, int x, int y, int width, int height, const void* pixels, int pictureWidth,
               int pictureHeight);
