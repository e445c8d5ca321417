// GDI objects and the stock objects; bitmap pixels and their Cairo surface.
#include "platform/gdi.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "platform/dc.h"

namespace {

// Makes the objects behind the GDI calls and keeps a bitmap's picture in two forms: `pixels`,
// which callers read and write, and a Cairo surface, which drawing and blits use. `imageNewer`
// tells which of the two is current. Asking for a surface converts the pixels into it unless
// drawing has made the surface newer; asking for the pixels converts the surface back and clears
// the flag. Callers should therefore get either form from BitmapPixels or the BitmapSurface
// functions. Stock objects are made on first request, shared, and kept out of DeleteObject's reach
// by their `stock` flag.
MacGDIObject* gStock[18] = {};
bool gStockMade = false;
MacBitmap gStockBitmap;
bool gStockBitmapMade = false;

MacBrush* NewBrush(COLORREF c, bool stock) {
  auto* b = new MacBrush;
  b->color = ColorFromRef(c);
  // ColorFromRef ignores the top byte, so 0xFFFFFFFF would come out as opaque white; it is caught
  // here and painted as clear, while `color` keeps the white.
  b->nsColor = c == 0xFFFFFFFF ? MacColor{0, 0, 0, 0} : b->color;
  b->stock = stock;
  return b;
}

MacPen* NewPen(int style, int width, COLORREF c, bool stock) {
  auto* p = new MacPen;
  p->penStyle = style;
  p->width = width > 0 ? width : 1;
  p->color = ColorFromRef(c);
  p->nsColor = c == 0xFFFFFFFF ? MacColor{0, 0, 0, 0} : p->color;
  p->stock = stock;
  return p;
}

void MakeStockObjects() {
  gStockMade = true;
  gStock[WHITE_BRUSH] = NewBrush(0xFFFFFF, true);
  gStock[LTGRAY_BRUSH] = NewBrush(0xC0C0C0, true);
  gStock[GRAY_BRUSH] = NewBrush(0x808080, true);
  gStock[DKGRAY_BRUSH] = NewBrush(0x404040, true);
  gStock[BLACK_BRUSH] = NewBrush(0x000000, true);
  MacBrush* nullBrush = NewBrush(0, true);
  nullBrush->color.alpha = 0;
  nullBrush->nsColor.alpha = 0;
  gStock[NULL_BRUSH] = nullBrush;
  gStock[WHITE_PEN] = NewPen(0, 1, 0xFFFFFF, true);
  gStock[BLACK_PEN] = NewPen(0, 1, 0x000000, true);
  gStock[NULL_PEN] = NewPen(0, 1, 0xFFFFFFFF, true);
  auto* font = new MacFont;  // no native font: the default text font applies
  font->stock = true;
  // One font object fills all seven slots; its `stock` flag keeps a DeleteObject through one
  // handle from breaking the other six.
  for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT}) {
    gStock[i] = font;
  }
}

// Room for the colour table follows the header in the same block: 2 entries for 1 bpp, 16 for 4
// and 256 for 8, four bytes each and zeroed. The block must be released with free, as ~MacBitmap
// does.
BITMAPINFOHEADER* NewHeader(int width, int height, int bpp) {
  size_t colours = bpp <= 8 ? (size_t{1} << bpp) : 0;
  auto* h = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER) + colours * 4));
  h->biSize = 40;
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<WORD>(bpp);
  h->biSizeImage = static_cast<DWORD>(width * 4 * std::abs(height));
  h->biXPelsPerMeter = h->biYPelsPerMeter = 2834;
  return h;
}

// Leaves `pixels` null; MakeImage or CopyFromDIB allocates them from this stride, which counts
// four bytes a pixel even under a 1 bpp header.
MacBitmap* NewBitmap(int width, int height, int bpp) {
  auto* b = new MacBitmap;
  b->header = NewHeader(width, height, bpp);
  b->stride = width * 4;
  return b;
}

// The 127 rounds to nearest. A round trip can still lose a step: 200 at alpha 128 becomes (25600 +
// 127) / 255 = 100, and back (25500 + 64) / 128 = 199.
inline uint8_t Premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }
inline uint8_t Unpremultiply(uint8_t c, uint8_t a) {
  // Alpha 0 leaves no colour to recover, so a fully transparent pixel comes back black; the test
  // also avoids a division by zero.
  if (a == 0) return 0;
  int v = (c * 255 + a / 2) / a;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// One RGBA pixel as Cairo's premultiplied ARGB32.
uint32_t PremultipliedArgb(const uint8_t* s) {
  uint8_t a = s[3];
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(Premultiply(s[0], a)) << 16 |
         static_cast<uint32_t>(Premultiply(s[1], a)) << 8 | Premultiply(s[2], a);
}

// Pixels (RGBA, bottom row first) into the surface (premultiplied ARGB32,
// top row first), and back.
void PixelsToSurface(MacBitmap* b) {
  int w = b->Width(), h = b->Height();
  // Cairo requires a flush before its image memory is touched directly and mark_dirty after
  // writing, or it may go on using stale contents.
  cairo_surface_flush(b->image);
  uint8_t* dst = cairo_image_surface_get_data(b->image);
  int dstStride = cairo_image_surface_get_stride(b->image);
  for (int row = 0; row < h; ++row) {
    // Row 0 of the surface is the top of the picture, the last row in memory: with h = 3, rows 0,
    // 1, 2 read memory rows 2, 1, 0.
    const uint8_t* s = b->pixels + static_cast<size_t>(h - 1 - row) * b->stride;
    uint32_t* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(row) * dstStride);
    for (int x = 0; x < w; ++x, s += 4) d[x] = PremultipliedArgb(s);
  }
  cairo_surface_mark_dirty(b->image);
}

void SurfaceToPixels(MacBitmap* b) {
  int w = b->Width(), h = b->Height();
  cairo_surface_flush(b->image);
  const uint8_t* src = cairo_image_surface_get_data(b->image);
  int srcStride = cairo_image_surface_get_stride(b->image);
  for (int row = 0; row < h; ++row) {
    const uint32_t* s = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(row) * srcStride);
    uint8_t* d = b->pixels + static_cast<size_t>(h - 1 - row) * b->stride;
    for (int x = 0; x < w; ++x, d += 4) {
      uint32_t p = s[x];
      uint8_t a = p >> 24;
      d[0] = Unpremultiply((p >> 16) & 0xFF, a);
      d[1] = Unpremultiply((p >> 8) & 0xFF, a);
      d[2] = Unpremultiply(p & 0xFF, a);
      d[3] = a;
    }
  }
}

bool EnsureSurface(MacBitmap* b) {
  if (!MakeImage(b)) return false;
  if (!b->image) {
    int w = b->Width(), h = b->Height();
    // An empty bitmap still gets a 1 x 1 surface. Cairo answers a failed creation with a surface
    // in an error state, not with null, which is why the status is tested below.
    b->image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w > 0 ? w : 1, h > 0 ? h : 1);
  }
  return cairo_surface_status(b->image) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

MacColor ColorFromRef(COLORREF c) {
  return MacColor{(c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f, 1.0f};
}

COLORREF RefFromColor(const MacColor& c) {
  // Truncation, with a guard against the float falling a hair short of the
  // byte it came from.
  auto byte = [](float v) { return static_cast<COLORREF>(static_cast<int>(v * 255.0f + 1e-4f)); };
  return byte(c.red) | byte(c.green) << 8 | byte(c.blue) << 16;
}

MacBitmap::~MacBitmap() {
  if (image) cairo_surface_destroy(image);
  if (image2x) cairo_surface_destroy(image2x);
  // The pixel buffers and the header are released with free, so a buffer handed to SetBitmapBits2x
  // has to come from malloc or calloc, not from new.
  std::free(pixels);
  std::free(pixels2x);
  std::free(header);
}

int MacBitmap::GetObjectInfo(int size, void* out) {
  if (!out) return 32;
  if (size != 32) return 0;
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = header ? header->biWidth : 0;
  bm.bmHeight = header ? header->biHeight : 0;
  bm.bmWidthBytes = stride;
  bm.bmPlanes = header ? header->biPlanes : 1;
  bm.bmBitsPixel = 32;
  // Going through BitmapPixels brings finished drawing into the buffer first; reading `pixels`
  // directly could give an older picture.
  bm.bmBits = BitmapPixels(this);
  std::memcpy(out, &bm, 32);
  return 32;
}

MacFont::~MacFont() {
  if (nsFont) pango_font_description_free(nsFont);
}

int MacFont::GetObjectInfo(int size, void* out) {
  if (!out) return 60;
  if (size < 60) return 0;
  std::memcpy(out, &logFont, 60);
  return 60;
}

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index > 17) return nullptr;
  if (!gStockMade) MakeStockObjects();
  return gStock[index];
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!object) return FALSE;
  auto* obj = static_cast<MacGDIObject*>(object);
  // Stock objects are shared, so deleting one reports success and does nothing. `refCount` is not
  // consulted: other objects go at once, even if something still points to them.
  if (!obj->stock) delete obj;
  return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF color) { return NewBrush(color, false); }

HPEN CreatePen(int style, int width, COLORREF color) { return NewPen(style, width, color, false); }

namespace {
bool FamilyHasItalic(const char* family) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoFontFamily** families = nullptr;
  int n = 0;
  pango_font_map_list_families(map, &families, &n);
  bool italic = false;
  for (int i = 0; i < n && !italic; ++i) {
    if (g_ascii_strcasecmp(pango_font_family_get_name(families[i]), family) != 0) continue;
    PangoFontFace** faces = nullptr;
    int nf = 0;
    pango_font_family_list_faces(families[i], &faces, &nf);
    for (int j = 0; j < nf && !italic; ++j) {
      PangoFontDescription* d = pango_font_face_describe(faces[j]);
      PangoStyle s = pango_font_description_get_style(d);
      italic = s == PANGO_STYLE_ITALIC || s == PANGO_STYLE_OBLIQUE;
      pango_font_description_free(d);
    }
    g_free(faces);
  }
  g_free(families);
  return italic;
}
}  // namespace

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return nullptr;
  auto* font = new MacFont;
  font->logFont = *lf;
  // One byte longer than the copied field, so the name is terminated even when it fills all
  // LF_FACESIZE bytes.
  char face[LF_FACESIZE + 1] = {0};
  std::memcpy(face, lf->lfFaceName, LF_FACESIZE);
  PangoFontDescription* d = pango_font_description_new();
  gchar* family = g_utf8_make_valid(face, -1);
  pango_font_description_set_family(d, family);
  // The size is in points, one point a pixel of the client coordinates.
  pango_font_description_set_absolute_size(d, std::abs(lf->lfHeight) * PANGO_SCALE);
  pango_font_description_set_weight(d, lf->lfWeight == FW_BOLD ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  if (lf->lfItalic) {
    if (FamilyHasItalic(family)) {
      pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
    } else {
      font->slanted = true;  // drawn sheared by 14 degrees
    }
  }
  g_free(family);
  font->nsFont = d;
  return font;
}

void CopyFromDIB(MacBitmap* b, const void* bits, const RGBQUAD* table) {
  if (!b || !bits || !b->header) return;
  int width = b->header->biWidth;
  int height = b->header->biHeight;
  int rows = std::abs(height);
  int bpp = b->header->biBitCount;
  if (!b->pixels) b->pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(b->stride) * rows, 1));
  // DIB rows are padded to four bytes: 5 pixels at 24 bpp are 120 bits, (120 + 31) / 32 = 4 words,
  // so 16 bytes.
  size_t srcStride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  const uint8_t* src = static_cast<const uint8_t*>(bits);
  bool bottomUp = height > 0;
  if (bpp == 32 && bottomUp) {
    std::memcpy(b->pixels, src, static_cast<size_t>(b->stride) * rows);
  } else {
    for (int i = 0; i < rows; ++i) {
      const uint8_t* s = src + srcStride * (bottomUp ? i : rows - 1 - i);
      uint8_t* d = b->pixels + static_cast<size_t>(i) * b->stride;
      for (int x = 0; x < width; ++x, d += 4) {
        switch (bpp) {
          case 1: {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1, bit 5.
            uint8_t v = (s[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
            d[0] = d[1] = d[2] = v;
            d[3] = 255;
            break;
          }
          case 4:
          case 8: {
            // At 4 bpp the even pixel sits in the high half of the byte: 0xA3 gives 10 for x = 0
            // and 3 for x = 1.
            int index = bpp == 4 ? (x & 1 ? s[x >> 1] & 0xF : s[x >> 1] >> 4) : s[x];
            // Without a table the colour bytes stay as they were: zero, and so opaque black, in a
            // freshly made buffer.
            if (table) {
              d[0] = table[index].rgbRed;
              d[1] = table[index].rgbGreen;
              d[2] = table[index].rgbBlue;
            }
            d[3] = 255;
            break;
          }
          case 24:
            d[0] = s[x * 3 + 2];
            d[1] = s[x * 3 + 1];
            d[2] = s[x * 3];
            d[3] = 255;
            break;
          case 32:
            // Taken unchanged, so 32 bpp input must already have the byte order of `pixels`.
            std::memcpy(d, s + x * 4, 4);
            break;
          default:
            break;  // other depths are not converted
        }
      }
    }
  }
  // The new pixels win over drawing still waiting in the surface; with the flag left set, the next
  // BitmapPixels would overwrite them with the old picture.
  b->imageNewer = false;
}

bool MakeImage(MacBitmap* b) {
  if (!b || !b->header) return false;
  if (!b->pixels) {
    // The extra byte keeps the request above zero for an empty bitmap, where calloc may answer
    // null and look like a failure. Zeroed pixels are fully transparent.
    b->pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(b->stride) * b->Height() + 1, 1));
  }
  return b->pixels != nullptr;
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits) {
  MacBitmap* b = NewBitmap(width, height, static_cast<int>(bitsPerPixel));
  if (bits) CopyFromDIB(b, bits, nullptr);
  MakeImage(b);
  return b;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (!dc || width <= 0 || height <= 0) return nullptr;
  MacBitmap* b = NewBitmap(width, height, 32);
  MakeImage(b);
  return b;
}

// Ownership passes with TRUE; after FALSE the buffer still belongs to the caller. A null buffer
// drops the double-resolution picture.
BOOL SetBitmapBits2x(HBITMAP bitmap, uint8_t* pixels2x) {
  auto* obj = static_cast<MacGDIObject*>(bitmap);
  if (!obj || obj->GetKind() != kGdiBitmap) return FALSE;
  auto* b = static_cast<MacBitmap*>(obj);
  if (!b->pixels) return FALSE;
  std::free(b->pixels2x);
  b->pixels2x = pixels2x;
  if (b->image2x) {
    cairo_surface_destroy(b->image2x);
    b->image2x = nullptr;
  }
  return TRUE;
}

int GetObject(HGDIOBJ object, int size, void* buffer) {
  if (!object) return 0;
  return static_cast<MacGDIObject*>(object)->GetObjectInfo(size, buffer);
}

uint8_t* BitmapPixels(MacBitmap* b) {
  if (!b) return nullptr;
  if (b->imageNewer && b->image && b->pixels) SurfaceToPixels(b);
  // Cleared because the caller may write through the returned pointer: BitmapSurfaceForReading
  // skips its conversion while the flag is set and would miss those changes.
  b->imageNewer = false;
  return b->pixels;
}

cairo_surface_t* BitmapSurfaceForReading(MacBitmap* b) {
  if (!b || !EnsureSurface(b)) return nullptr;
  // The pixels may have been rewritten since the last copy: unless drawing
  // made the surface newer, it is converted again now.
  if (!b->imageNewer) PixelsToSurface(b);
  return b->image;
}

cairo_surface_t* BitmapSurfaceForDrawing(MacBitmap* b) {
  cairo_surface_t* s = BitmapSurfaceForReading(b);
  // Set after the conversion above; set before it, drawing would start on a surface without the
  // latest pixels.
  if (s) b->imageNewer = true;
  return s;
}

cairo_surface_t* BitmapSurfaceForTarget(MacBitmap* b, cairo_t* target) {
  double sx = 1, sy = 1;
  if (target) cairo_surface_get_device_scale(cairo_get_target(target), &sx, &sy);
  // Drawing into the bitmap reaches only its 1x pixels; once it has, the
  // double-resolution picture no longer shows what the bitmap holds.
  if (!b || !b->pixels2x || b->imageNewer || (sx <= 1 && sy <= 1)) return BitmapSurfaceForReading(b);
  const int w = b->Width(), h = b->Height();
  if (!b->image2x) {
    b->image2x = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * w, 2 * h);
    cairo_surface_set_device_scale(b->image2x, 2, 2);
  }
  if (cairo_surface_status(b->image2x) != CAIRO_STATUS_SUCCESS) return BitmapSurfaceForReading(b);
  // Converted at every copy, as the 1x picture is: callers may rewrite the
  // pixels between draws.
  cairo_surface_flush(b->image2x);
  uint8_t* dst = cairo_image_surface_get_data(b->image2x);
  const int dstStride = cairo_image_surface_get_stride(b->image2x);
  const size_t srcStride = static_cast<size_t>(b->stride) * 2;
  for (int row = 0; row < 2 * h; ++row) {
    const uint8_t* s = b->pixels2x + static_cast<size_t>(2 * h - 1 - row) * srcStride;
    uint32_t* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(row) * dstStride);
    for (int x = 0; x < 2 * w; ++x, s += 4) d[x] = PremultipliedArgb(s);
  }
  cairo_surface_mark_dirty(b->image2x);
  return b->image2x;
}

MacBitmap* StockBitmap() {
  if (!gStockBitmapMade) {
    gStockBitmapMade = true;
    gStockBitmap.header = NewHeader(1, 1, 1);
    gStockBitmap.stride = 4;
    // The object is static, so DeleteObject must not reach `delete` with it. It has no pixels
    // until MakeImage first runs on it.
    gStockBitmap.stock = true;
  }
  return &gStockBitmap;
}
