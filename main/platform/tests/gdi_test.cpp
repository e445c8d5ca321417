// Device contexts, GDI objects and drawing, read back from memory bitmaps.
#include "platform/dc.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <cstring>

#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/text.h"
#include "platform/tests/canvas.h"
#include "platform/tests/wintest.h"
#include "scene/offscreen.h"

namespace {

// Draws through device contexts into memory bitmaps and compares the bytes that come back with the
// expected colours. A Canvas supplies the context and a pixel reader counted from the top left,
// where index 0 is red and 3 is alpha, so an alpha of 0 means nothing was drawn there. Bitmap
// memory itself runs bottom row first, which matters wherever a test reads pixels directly. Pens,
// brushes and bitmaps made by a test are selected out of a context before they are deleted. The
// last tests use real windows to cover an off-screen surface and its copy to the window in
// WM_PAINT.
TEST(Gdi, StockObjects) {
  EXPECT_EQ(GetStockObject(9), nullptr);
  EXPECT_EQ(GetStockObject(15), nullptr);
  EXPECT_EQ(GetStockObject(18), nullptr);
  HGDIOBJ white = GetStockObject(WHITE_BRUSH);
  // Deleting a stock object reports success but must leave it alive: the next line still reads its
  // colour.
  EXPECT_TRUE(DeleteObject(white));
  EXPECT_EQ(static_cast<MacBrush*>(white)->color.red, 1.0f);
  EXPECT_EQ(GetStockObject(DEFAULT_GUI_FONT), GetStockObject(SYSTEM_FONT));
}

TEST(Gdi, SelectObjectAnswersThePreviousObjectOfItsKind) {
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(1, 2, 3));
  // A requested width of 0 is stored as 1, so the thinnest pen still covers one pixel.
  EXPECT_EQ(static_cast<MacPen*>(pen)->width, 1);
  EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), pen);
  HBITMAP bm = CreateCompatibleBitmap(dc, 4, 4);
  EXPECT_EQ(SelectObject(dc, bm), static_cast<HGDIOBJ>(StockBitmap()));
  // Selecting null answers null and must not disturb the bitmap in the context, which is why bm
  // still has to be selected out below.
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
  EXPECT_EQ(SelectObject(nullptr, bm), nullptr);
  SelectObject(dc, StockBitmap());
  DeleteObject(bm);
  DeleteObject(pen);
  DeleteDC(dc);
}

TEST(Gdi, ColoursRoundTrip) {
  HDC dc = CreateCompatibleDC(nullptr);
  // A COLORREF holds red in its lowest byte, so 0x0000FF is pure red, kept in the context as the
  // fraction 1.0.
  SetTextColor(dc, 0x0000FF);
  EXPECT_EQ(GetTextColor(dc), 0x0000FFu);
  EXPECT_EQ(dc->textColor.red, 1.0f);
  EXPECT_EQ(dc->textColor.blue, 0.0f);
  // Walks the byte values because the colour components are held as fractions: a conversion back
  // that cut off instead of rounding could turn some c into c - 1.
  for (COLORREF c = 0; c < 256; ++c) {
    SetBkColor(dc, RGB(c, 255 - c, c / 2));
    EXPECT_EQ(GetBkColor(dc), RGB(c, 255 - c, c / 2));
  }
  EXPECT_EQ(GetTextColor(nullptr), CLR_INVALID);
  DeleteDC(dc);
}

TEST(Gdi, DibConversion) {
  const uint8_t bgr[] = {10, 20, 30, 0};  // one 24-bit pixel, row padded to 4
  HBITMAP one = CreateBitmap(1, 1, 1, 24, bgr);
  const uint8_t* p = static_cast<MacBitmap*>(one)->pixels;
  // The source order is blue, green, red and the stored order is red, green, blue, alpha, so 10,
  // 20, 30 becomes 30, 20, 10. A 24-bit source has no alpha, hence the opaque 255.
  EXPECT_EQ(p[0], 30);
  EXPECT_EQ(p[1], 20);
  EXPECT_EQ(p[2], 10);
  EXPECT_EQ(p[3], 255);
  DeleteObject(one);

  // Top-down 2 x 2: the first source row ends up as the top row, the
  // bitmap's second row in memory.
  const uint8_t topDown[] = {1, 1, 1, 2, 2, 2, 0, 0, 9, 9, 9, 8, 8, 8, 0, 0};
  // The negative height marks the source as top-down. Its rows are 6 colour bytes padded to 8, and
  // a stored row is 2 pixels of 4 bytes, so q[8] starts the upper row.
  HBITMAP td = CreateBitmap(2, -2, 1, 24, topDown);
  const uint8_t* q = static_cast<MacBitmap*>(td)->pixels;
  EXPECT_EQ(q[8], 1);   // second row in memory, first pixel
  EXPECT_EQ(q[0], 9);
  DeleteObject(td);

  // A 1-bit source of width 33 has 8-byte rows.
  uint8_t mono[16] = {0x80, 0, 0, 0, 0x80, 0, 0, 0, 0x00, 0, 0, 0, 0, 0, 0, 0};
  // 33 pixels need 5 bytes, padded to a multiple of 4 gives 8. The high bit of a byte is its
  // leftmost pixel, so this lights the first pixel of the second row; stepping by the unpadded 5
  // bytes would read a zero there.
  mono[8] = 0x80;  // second row starts at byte 8
  HBITMAP m = CreateBitmap(33, 2, 1, 1, mono);
  const uint8_t* mp = static_cast<MacBitmap*>(m)->pixels;
  EXPECT_EQ(mp[0], 255);
  EXPECT_EQ(mp[33 * 4], 255);
  EXPECT_EQ(mp[4], 0);
  DeleteObject(m);
}

TEST(Gdi, BitmapQueries) {
  HBITMAP bm = CreateBitmap(3, 2, 1, 32, nullptr);
  BITMAP info;
  // Without a buffer the call answers the size it needs; a buffer smaller than that gets 0.
  EXPECT_EQ(GetObject(bm, 0, nullptr), 32);
  EXPECT_EQ(GetObject(bm, 24, &info), 0);
  EXPECT_EQ(GetObject(bm, 32, &info), 32);
  EXPECT_EQ(info.bmWidth, 3);
  EXPECT_EQ(info.bmWidthBytes, 12);
  EXPECT_EQ(info.bmBitsPixel, 32);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 3, 3), nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(dc, 0, 3), nullptr);
  DeleteDC(dc);
  DeleteObject(bm);
}

// Unlike GDI on Windows, which leaves out the end point, the line from 0 to 10 covers eleven
// pixels. LineTo also moves the current position, which MoveToEx hands back before replacing it.
TEST(Gdi, LineToIncludesBothEnds) {
  Canvas c(16, 4);
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 10, 0);
  for (int x = 0; x <= 10; ++x) EXPECT_EQ(c.At(x, 0)[3], 255) << x;
  EXPECT_EQ(c.At(11, 0)[3], 0);
  EXPECT_EQ(c.At(0, 1)[3], 0);
  EXPECT_EQ(c.dc->posX, 10);
  POINT previous;
  MoveToEx(c.dc, 3, 2, &previous);
  EXPECT_EQ(previous.x, 10);
}

TEST(Gdi, FillRectReplacesPixels) {
  Canvas c(8, 8);
  // Right and bottom are exclusive: the fill covers pixels 1 to 3, so (4, 4) stays clear.
  RECT r{1, 1, 4, 4};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  EXPECT_EQ(FillRect(c.dc, &r, red), 1);
  EXPECT_EQ(c.At(1, 1)[0], 255);
  EXPECT_EQ(c.At(3, 3)[3], 255);
  EXPECT_EQ(c.At(4, 4)[3], 0);
  // The null brush counts as success yet paints nothing, so the red remains.
  EXPECT_EQ(FillRect(c.dc, &r, GetStockObject(NULL_BRUSH)), 1);
  EXPECT_EQ(c.At(2, 2)[0], 255);
  // This colour value makes a fully transparent brush. Filling replaces pixels instead of
  // blending, so alpha falls from 255 to 0; blending would have left the red in place.
  HBRUSH clear = CreateSolidBrush(0xFFFFFFFF);
  FillRect(c.dc, &r, clear);
  EXPECT_EQ(c.At(2, 2)[3], 0);
  EXPECT_EQ(FillRect(nullptr, &r, red), 0);
  DeleteObject(red);
  DeleteObject(clear);
}

TEST(Gdi, AZeroLengthStrokeLeavesASquareOfThePenWidth) {
  for (int width : {1, 2, 4}) {
    Canvas c(16, 16);
    HPEN pen = CreatePen(PS_SOLID, width, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(c.dc, pen);
    MoveToEx(c.dc, 8, 8, nullptr);
    EXPECT_TRUE(LineTo(c.dc, 8, 8));
    int lit = 0, minX = 16, minY = 16;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (c.At(x, y)[3] != 0) {
          ++lit;
          minX = std::min(minX, x);
          minY = std::min(minY, y);
          EXPECT_EQ(c.ColourAt(x, y), RGB(255, 0, 0)) << width;
        }
    EXPECT_EQ(lit, width * width) << width;
    // An even width cannot be centred on a pixel and takes its extra one on the upper left: width
    // 1 starts at 8, width 2 at 7 (8 - 0 - 1) and width 4 at 6 (8 - 1 - 1).
    EXPECT_EQ(minX, 8 - (width - 1) / 2 - (width % 2 == 0)) << width;
    EXPECT_EQ(minY, minX) << width;
    SelectObject(c.dc, old);
    DeleteObject(pen);
  }
}

TEST(Gdi, PolygonStrokesOpenAndFills) {
  Canvas c(32, 32);
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  SelectObject(c.dc, pen);
  // The slanted edge is the line x + y = 30, so (8, 8) lies inside and (25, 25) outside. The edge
  // back from (2, 28) to (2, 2) is the one no pen follows.
  POINT tri[] = {{2, 2}, {28, 2}, {2, 28}};
  EXPECT_TRUE(Polygon(c.dc, tri, 3));
  EXPECT_EQ(c.At(10, 2)[0], 255);   // first edge stroked red
  EXPECT_EQ(c.At(2, 10)[0], 0);     // the closing edge is filled black, not stroked
  EXPECT_EQ(c.At(3, 10)[3], 255);
  EXPECT_EQ(c.At(8, 8)[3], 255);    // inside filled
  EXPECT_EQ(c.At(25, 25)[3], 0);    // outside untouched
  EXPECT_FALSE(Polygon(c.dc, tri, 0));
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

TEST(Gdi, ANullPenStrokesNothing) {
  Canvas c(32, 32);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  HPEN none = CreatePen(PS_NULL, 0, RGB(255, 0, 0));
  HGDIOBJ oldBrush = SelectObject(c.dc, blue);
  HGDIOBJ oldPen = SelectObject(c.dc, none);
  POINT tri[] = {{2, 2}, {28, 2}, {2, 28}};
  EXPECT_TRUE(Polygon(c.dc, tri, 3));
  EXPECT_EQ(c.ColourAt(8, 8), RGB(0, 0, 255));  // filled
  for (int x = 4; x < 26; ++x) EXPECT_EQ(c.At(x, 2)[0], 0) << x;  // no red stroke along the top
  MoveToEx(c.dc, 20, 20, nullptr);
  // The first call is a real line through (25, 25); the second has no length, the case where a
  // solid pen leaves a square. Both points lie outside the triangle, so its fill cannot hide a
  // stroke.
  LineTo(c.dc, 30, 30);
  LineTo(c.dc, 30, 30);
  EXPECT_EQ(c.At(25, 25)[3], 0);
  EXPECT_EQ(c.At(30, 30)[3], 0);
  SelectObject(c.dc, oldPen);
  SelectObject(c.dc, oldBrush);
  DeleteObject(none);
  DeleteObject(blue);
}

TEST(Gdi, BitBltAndAlphaBlendCopyTheSourceBitmap) {
  Canvas src(4, 4), dst(8, 8);
  RECT all{0, 0, 4, 4};
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  FillRect(src.dc, &all, green);
  EXPECT_TRUE(BitBlt(dst.dc, 2, 2, 4, 4, src.dc, 0, 0, SRCINVERT));
  EXPECT_EQ(dst.At(2, 2)[1], 255);
  EXPECT_EQ(dst.At(1, 1)[3], 0);
  Canvas half(4, 4);
  // Constant alpha 128 scales the opaque source to about half, and over an empty target the result
  // is that same 128, give or take rounding.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA};
  EXPECT_TRUE(AlphaBlend(half.dc, 0, 0, 4, 4, src.dc, 0, 0, 4, 4, blend));
  EXPECT_NEAR(half.At(1, 1)[3], 128, 2);
  // A fresh memory context holds only the stock bitmap, so there is no picture to copy and BitBlt
  // fails.
  HDC empty = CreateCompatibleDC(nullptr);
  EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 1, 1, empty, 0, 0, SRCCOPY));
  DeleteDC(empty);
  DeleteObject(green);
}

// A bitmap with double-resolution pixels shows them on a high-resolution
// target and its own pixels on an ordinary one, through either copy.
TEST(Gdi, TheDoubleResolutionPicturePaintsHighResolutionTargets) {
  const int w = 2, h = 2;
  std::vector<uint8_t> red(w * h * 4);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
  HBITMAP bitmap = CreateBitmap(w, h, 1, 32, red.data());
  // Four times the pixels, 16 of 4 bytes each. The test does not free the buffer after handing it
  // to SetBitmapBits2x, so a change that made that call copy it would leak it.
  auto* twice = static_cast<uint8_t*>(std::calloc(4 * w * h, 4));
  for (int i = 0; i < 4 * w * h; ++i) {
    twice[4 * i + 1] = 255;  // green
    twice[4 * i + 3] = 255;
  }
  // The top-left device pixel of the 2x picture (its last row in memory) is blue.
  const int topLeft = (2 * h - 1) * 2 * w;
  twice[4 * topLeft + 1] = 0;
  twice[4 * topLeft + 2] = 255;
  ASSERT_TRUE(SetBitmapBits2x(bitmap, twice));
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, bitmap);
  struct Case {
    double scale;
    bool alphaBlend;
    uint32_t topLeft, next;  // ARGB32 of device pixels (0, 0) and (1, 0)
  } cases[] = {
      {1, false, 0xFFFF0000, 0xFFFF0000}, {1, true, 0xFFFF0000, 0xFFFF0000},
      {2, false, 0xFF0000FF, 0xFF00FF00}, {2, true, 0xFF0000FF, 0xFF00FF00},
  };
  for (const Case& c : cases) {
    const int side = static_cast<int>(4 * c.scale);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_surface_set_device_scale(target, c.scale, c.scale);
    cairo_t* cr = cairo_create(target);
    // While cr is pushed, the context from GetDC(nullptr) draws into it, so the release and the
    // pop come before cr is destroyed.
    PushGraphicsContext(cr);
    HDC screen = GetDC(nullptr);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    EXPECT_TRUE(c.alphaBlend ? AlphaBlend(screen, 0, 0, w, h, mem, 0, 0, w, h, blend)
                             : BitBlt(screen, 0, 0, w, h, mem, 0, 0, SRCCOPY));
    ReleaseDC(nullptr, screen);
    PopGraphicsContext();
    cairo_destroy(cr);
    // Cairo requires a flush before the pixels are read directly, or pending drawing could be
    // missed.
    cairo_surface_flush(target);
    auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(target));
    EXPECT_EQ(px[0], c.topLeft) << "scale " << c.scale << (c.alphaBlend ? " AlphaBlend" : " BitBlt");
    EXPECT_EQ(px[1], c.next) << "scale " << c.scale << (c.alphaBlend ? " AlphaBlend" : " BitBlt");
    cairo_surface_destroy(target);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bitmap);
}

TEST(Gdi, TextOutAlignsOnTheGivenPoint) {
  Canvas c(200, 100);
  SetTextColor(c.dc, RGB(255, 255, 255));
  SetTextAlign(c.dc, TA_CENTER | TA_BOTTOM);
  EXPECT_TRUE(TextOut(c.dc, 100, 50, "MMMM", -1));
  int minX = 1000, maxX = -1, maxY = -1;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      // The threshold ignores faint antialiased edges that would blur the measured bounds.
      if (c.At(x, y)[3] > 128) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
      }
    }
  }
  ASSERT_GE(maxX, 0) << "nothing drawn";
  EXPECT_NEAR((minX + maxX) / 2.0, 100, 4);
  EXPECT_LT(maxY, 50);
  // These bytes are not valid UTF-8, and TextOut refuses them instead of drawing something in
  // their place.
  EXPECT_FALSE(TextOut(c.dc, 0, 0, "\xff\xfe", -1));
  EXPECT_FALSE(TextOut(nullptr, 0, 0, "a", -1));
}

TEST(Gdi, DrawTextMeasuresLines) {
  HDC dc = CreateCompatibleDC(nullptr);
  RECT one{0, 0, 0, 0}, two{0, 0, 0, 0};
  int h1 = DrawText(dc, "WWWW", -1, &one, DT_CALCRECT);
  int h2 = DrawText(dc, "A\r\nWWWW", -1, &two, DT_CALCRECT);
  EXPECT_GT(h1, 0);
  EXPECT_EQ(h2, h1);  // the height of one line
  // The width is that of the widest line, here WWWW, not of the first or last one as such.
  EXPECT_EQ(two.right, one.right);
  EXPECT_EQ(two.bottom, h1);
  RECT bad{0, 0, 0, 0}, marker{0, 0, 0, 0};
  DrawText(dc, "\xff", -1, &bad, DT_CALCRECT);
  DrawText(dc, "((BAD STRING))", -1, &marker, DT_CALCRECT);
  // DrawText, unlike TextOut, replaces text it cannot decode with this marker, so both measure
  // equally wide.
  EXPECT_EQ(bad.right, marker.right);
  DeleteDC(dc);
}

TEST(Gdi, OffscreenOfAnEmptyWindowStillCleansUp) {
  OffscreenDC off;
  // A null window gives a surface of size 0 but still a context, so End is needed to release it
  // and reset the members.
  off.Begin(nullptr);
  EXPECT_EQ(off.width, 0);
  EXPECT_EQ(off.height, 0);
  EXPECT_NE(off.dc, nullptr);
  off.End();
  EXPECT_EQ(off.dc, nullptr);
  EXPECT_EQ(off.bitmap, nullptr);
  EXPECT_EQ(off.previous, nullptr);
}

// A suite of its own, since GoogleTest does not let TEST and TEST_F share one suite name.
class Offscreen : public WindowTest {};

TEST_F(Offscreen, TheSurfaceHasTheClientSize) {
  HWND top = Top(0, 0, 120, 90);
  OffscreenDC off;
  off.Begin(top);
  RECT r;
  GetClientRect(top, &r);
  EXPECT_EQ(off.width, r.right);
  EXPECT_EQ(off.height, r.bottom);
  BITMAP info;
  ASSERT_EQ(GetObject(off.bitmap, sizeof info, &info), 32);
  EXPECT_EQ(info.bmWidth, r.right);
  off.End();
  off.Begin(top);  // may be begun again
  EXPECT_NE(off.dc, nullptr);
  off.End();
}

TEST_F(Offscreen, PaintingCopiesTheMemorySurfaceToTheWindow) {
  HWND top = Top(0, 0, 60, 60, WS_POPUP | WS_VISIBLE);
  OffscreenDC off;
  off.Begin(top);
  bool painted = false;
  Override() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
    // Answering false leaves other messages to their normal handling; true marks WM_PAINT as dealt
    // with.
    if (msg != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT all{0, 0, off.width, off.height};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(off.dc, &all, blue);
    DeleteObject(blue);
    EXPECT_TRUE(BitBlt(dc, 0, 0, off.width, off.height, off.dc, 0, 0, SRCCOPY));
    EndPaint(h, &ps);
    painted = true;
    return true;
  };
  // UpdateWindow delivers WM_PAINT before it returns, so the flag can be checked at once.
  EXPECT_TRUE(UpdateWindow(top));
  EXPECT_TRUE(painted);
  // The handler refers to the locals off and painted, so it must be removed before they go out of
  // scope and a later message reaches it.
  Override() = nullptr;
  off.End();
}

}  // namespace
