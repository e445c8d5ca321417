// DrawDib: the direct bit counts drawn with hard pixel edges and the DIB row
// order, the cached bitmap kept and replaced, foreign handles refused. The
// drawing goes to a Cairo image pushed as the current graphics context, as
// in a view's drawing pass; no display is needed.
#include "platform/drawdib.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dc.h"
#include "platform/kernel.h"

namespace {

constexpr uint32_t kMarker = 0xFF123456;  // ARGB of the untouched canvas

// A canvas that is the current graphics context while it lives.
class Canvas {
 public:
  Canvas(int width, int height) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cr_ = cairo_create(surface_);
    cairo_set_source_rgba(cr_, 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1);
    cairo_paint(cr_);
    PushGraphicsContext(cr_);
    dc_ = GetDC(nullptr);
  }
  ~Canvas() {
    ReleaseDC(nullptr, dc_);
    PopGraphicsContext();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  HDC dc() const { return dc_; }
  // ARGB of the canvas pixel (x, y), top-left origin.
  uint32_t At(int x, int y) {
    cairo_surface_flush(surface_);
    const uint8_t* row = cairo_image_surface_get_data(surface_) +
                         static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(row)[x];
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
  HDC dc_;
};

BITMAPINFOHEADER Header(int width, int height, int bitCount) {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bitCount);
  return h;
}

// The colour of a pixel given by its column and its row in memory.
uint32_t Rgb(int column, int memoryRow) {
  return 0xFF000000u | static_cast<uint32_t>(column * 2) << 16 |
         static_cast<uint32_t>(memoryRow * 2) << 8 |
         static_cast<uint32_t>((column + memoryRow) & 0xFF);
}

TEST(DrawDib, Direct32EnlargesTheSourceQuarterWithHardEdges) {
  const int n = 100;
  std::vector<uint8_t> pixels(n * n * 4);
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      uint32_t c = Rgb(col, row);
      uint8_t* p = &pixels[(row * n + col) * 4];
      p[0] = c & 0xFF;          // blue
      p[1] = (c >> 8) & 0xFF;   // green
      p[2] = (c >> 16) & 0xFF;  // red
      p[3] = 0x00;              // unused: must not make the pixel clear
    }
  }
  BITMAPINFOHEADER h = Header(n, n, kDibDirect32);
  HDRAWDIB dd = DrawDibOpen();
  Canvas canvas(210, 210);
  ASSERT_EQ(DrawDibDraw(dd, canvas.dc(), 0, 0, 200, 200, &h, pixels.data(), 50, 50, 50, 50, 0), 1);
  for (int y = 0; y < 210; ++y) {
    for (int x = 0; x < 210; ++x) {
      uint32_t want = kMarker;
      if (x < 200 && y < 200) {
        // Picture row 50 + y / 4 from the top: the memory rows are bottom-up.
        want = Rgb(50 + x / 4, n - 1 - (50 + y / 4));
      }
      ASSERT_EQ(canvas.At(x, y), want) << "at " << x << ", " << y;
    }
  }
  // Nothing was cached for a direct draw.
  EXPECT_EQ(static_cast<MacDrawDib*>(HandleObject(dd))->bitmap, nullptr);
  EXPECT_EQ(DrawDibClose(dd), 1);
}

TEST(DrawDib, Direct24ReadsRedGreenBlueFromPaddedRows) {
  const int w = 5, rows = 3, stride = 16;  // 15 bytes of pixels, rounded up to 16
  std::vector<uint8_t> pixels(stride * rows, 0xEE);
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < w; ++col) {
      uint32_t c = Rgb(col, row);
      uint8_t* p = &pixels[row * stride + col * 3];
      p[0] = (c >> 16) & 0xFF;  // red
      p[1] = (c >> 8) & 0xFF;   // green
      p[2] = c & 0xFF;          // blue
    }
  }
  BITMAPINFOHEADER h = Header(w, rows, kDibDirect24);
  HDRAWDIB dd = DrawDibOpen();
  Canvas canvas(12, 8);
  ASSERT_EQ(DrawDibDraw(dd, canvas.dc(), 4, 2, w, rows, &h, pixels.data(), 0, 0, w, rows, 0), 1);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 12; ++x) {
      bool inside = x >= 4 && x < 4 + w && y >= 2 && y < 2 + rows;
      uint32_t want = inside ? Rgb(x - 4, rows - 1 - (y - 2)) : kMarker;
      ASSERT_EQ(canvas.At(x, y), want) << "at " << x << ", " << y;
    }
  }
  DrawDibClose(dd);
}

TEST(DrawDib, CachedBitmapIsKeptForFramesOfOneSizeAndReplacedForAnother) {
  HDRAWDIB dd = DrawDibOpen();
  auto* object = static_cast<MacDrawDib*>(HandleObject(dd));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetKind(), kKindDrawDib);
  EXPECT_EQ(object->bitmap, nullptr);

  // 24-bit DIB: blue, green, red bytes; 2 x 2 with rows of 8 bytes.
  const uint8_t frame1[16] = {0x30, 0x20, 0x10, 0x31, 0x21, 0x11, 0, 0,
                              0x32, 0x22, 0x12, 0x33, 0x23, 0x13, 0, 0};
  BITMAPINFOHEADER h = Header(2, 2, 24);
  Canvas canvas(4, 4);
  ASSERT_EQ(DrawDibDraw(dd, canvas.dc(), 0, 0, 2, 2, &h, frame1, 0, 0, 2, 2, 0), 1);
  MacBitmap* first = object->bitmap;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Width(), 2);
  EXPECT_EQ(first->Height(), 2);
  // The bottom-up first row in memory is the picture's lower row.
  EXPECT_EQ(canvas.At(0, 1), 0xFF102030u);
  EXPECT_EQ(canvas.At(1, 0), 0xFF132333u);
  EXPECT_EQ(canvas.At(2, 0), kMarker);

  uint8_t frame2[16];
  std::memcpy(frame2, frame1, sizeof frame2);
  frame2[0] = 0x40;  // blue of the lower-left pixel
  ASSERT_EQ(DrawDibDraw(dd, canvas.dc(), 0, 0, 2, 2, &h, frame2, 0, 0, 2, 2, 0), 1);
  EXPECT_EQ(object->bitmap, first);
  EXPECT_EQ(canvas.At(0, 1), 0xFF102040u);

  const uint8_t frame3[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};  // 3 x 1
  BITMAPINFOHEADER h3 = Header(3, 1, 24);
  ASSERT_EQ(DrawDibDraw(dd, canvas.dc(), 0, 3, 3, 1, &h3, frame3, 0, 0, 3, 1, 0), 1);
  ASSERT_NE(object->bitmap, nullptr);
  EXPECT_EQ(object->bitmap->Width(), 3);
  EXPECT_EQ(object->bitmap->Height(), 1);
  EXPECT_EQ(canvas.At(2, 3), 0xFF090807u);
  EXPECT_EQ(DrawDibClose(dd), 1);
}

TEST(DrawDib, PalettedFramesUseTheColourTableAfterTheHeader) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info{};
  info.header = Header(4, 1, 8);
  info.colours[7] = RGBQUAD{0x01, 0x02, 0x03, 0};
  info.colours[9] = RGBQUAD{0xA1, 0xA2, 0xA3, 0};
  const uint8_t indices[4] = {7, 9, 9, 7};
  HDRAWDIB dd = DrawDibOpen();
  Canvas canvas(4, 1);
  ASSERT_EQ(DrawDibDraw(dd, canvas.dc(), 0, 0, 4, 1, &info.header, indices, 0, 0, 4, 1, 0), 1);
  EXPECT_EQ(canvas.At(0, 0), 0xFF030201u);
  EXPECT_EQ(canvas.At(1, 0), 0xFFA3A2A1u);
  DrawDibClose(dd);
}

TEST(DrawDib, AHandleOfAnotherKindDrawsNothing) {
  const uint8_t pixels[4] = {0xFF, 0xFF, 0xFF, 0};
  BITMAPINFOHEADER h = Header(1, 1, kDibDirect32);
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  Canvas canvas(2, 2);
  EXPECT_EQ(DrawDibDraw(event, canvas.dc(), 0, 0, 2, 2, &h, pixels, 0, 0, 1, 1, 0), 0);
  EXPECT_EQ(DrawDibDraw(nullptr, canvas.dc(), 0, 0, 2, 2, &h, pixels, 0, 0, 1, 1, 0), 0);
  EXPECT_EQ(canvas.At(0, 0), kMarker);
  EXPECT_EQ(canvas.At(1, 1), kMarker);
  CloseHandle(event);
  EXPECT_EQ(DrawDibClose(nullptr), 1);
}

TEST(DrawDib, AMemoryContextDrawsIntoItsBitmap) {
  const uint8_t pixels[4] = {0x30, 0x20, 0x10, 0};  // blue, green, red, unused
  BITMAPINFOHEADER h = Header(1, 1, kDibDirect32);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP target = CreateCompatibleBitmap(screen, 2, 2);
  SelectObject(memory, target);
  HDRAWDIB dd = DrawDibOpen();
  ASSERT_EQ(DrawDibDraw(dd, memory, 0, 0, 2, 2, &h, pixels, 0, 0, 1, 1, 0), 1);
  const uint8_t* rgba = BitmapPixels(static_cast<MacBitmap*>(target));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rgba[i * 4 + 0], 0x10);
    EXPECT_EQ(rgba[i * 4 + 1], 0x20);
    EXPECT_EQ(rgba[i * 4 + 2], 0x30);
    EXPECT_EQ(rgba[i * 4 + 3], 0xFF);
  }
  DrawDibClose(dd);
  DeleteDC(memory);
  DeleteObject(target);
  ReleaseDC(nullptr, screen);
}

}  // namespace
