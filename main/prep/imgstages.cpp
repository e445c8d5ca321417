/*
 * Copies, flips, crops, splits, inverts and re-codes images one row at a time, passing the pixels
 * through a scratch row of 8-bit, 16-bit or float samples. RowIO chooses the row calls for a depth
 * and for grey or colour, so one copying loop serves several storage kinds. A stage that makes a
 * new image works out its rectangle, creates the output, fills the colour and alpha rows, places
 * the result with InFrame and calls Consume last, since that may delete the input. InvertImage
 * writes back into its input instead.
 */
#include "prep/imgstages.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/kernels.h"
#include "image/capsule.h"
#include "image/factory.h"
#include "image/halfbuf.h"
#include "image/imgbuffer.h"

namespace {

enum class Depth { k8, k16, kFloat };

// FloatKind is tested first, so an image that reports a float kind, half included, goes through
// float rows whatever Is16Bit says.
Depth DepthOf(ImgBuffer* img) {
  if (img->FloatKind() != 0) return Depth::kFloat;
  return img->Is16Bit() ? Depth::k16 : Depth::k8;
}

// Rows of one depth, colour or grey, through the buffer's row calls.
struct RowIO {
  Depth depth;
  bool mono;

  // The choice comes from this image, but Get and Put may then be used on another one:
  // ConvertImageFormat takes the RowIO of its output and reads the input with it.
  static RowIO For(ImgBuffer* img) { return {DepthOf(img), img->IsMono() != 0}; }
  // A 16-bit colour pixel takes four samples (8 bytes), while 8-bit and float colour take three (3
  // and 12 bytes). MirrorImage passes this size to ReversePixels; a stride of 6 for 16-bit colour
  // would cut its pixels apart.
  size_t PixelBytes() const {
    const size_t sample = depth == Depth::k8 ? 1 : depth == Depth::k16 ? 2 : 4;
    return mono ? sample : depth == Depth::k16 ? 8 : 3 * sample;
  }
  // `row` must hold n pixels of PixelBytes() each. A RowBuffer of n does, as the largest pixel
  // takes 12 of its 16 bytes.
  void Get(ImgBuffer* img, int x, int y, int n, void* row) const {
    switch (depth) {
      case Depth::k8:
        if (mono)
          img->GetGrayRow8(x, y, n, static_cast<uint8_t*>(row));
        else
          img->GetRow8(x, y, n, static_cast<uint8_t*>(row));
        break;
      case Depth::k16:
        if (mono)
          img->GetGrayRow16(x, y, n, static_cast<uint16_t*>(row));
        else
          img->GetRow16(x, y, n, static_cast<uint16_t*>(row));
        break;
      default:
        if (mono)
          img->GetGrayRowFloat(x, y, n, static_cast<float*>(row));
        else
          img->GetRowFloat(x, y, n, static_cast<float*>(row));
        break;
    }
  }
  void Put(ImgBuffer* img, int x, int y, int n, const void* row) const {
    switch (depth) {
      case Depth::k8:
        if (mono)
          img->PutGrayRow8(x, y, n, static_cast<const uint8_t*>(row));
        else
          img->PutRow8(x, y, n, static_cast<const uint8_t*>(row));
        break;
      case Depth::k16:
        if (mono)
          img->PutGrayRow16(x, y, n, static_cast<const uint16_t*>(row));
        else
          img->PutRow16(x, y, n, static_cast<const uint16_t*>(row));
        break;
      default:
        if (mono)
          img->PutGrayRowFloat(x, y, n, static_cast<const float*>(row));
        else
          img->PutRowFloat(x, y, n, static_cast<const float*>(row));
        break;
    }
  }
};

// Scratch for a row of n pixels of any kind (16 bytes a pixel, aligned).
struct RowBuffer {
  // Four floats make the 16 bytes a pixel. An empty row still gets one pixel, so get() and bytes()
  // point at real storage.
  explicit RowBuffer(int n) : data(4 * size_t(n > 0 ? n : 1)) {}
  void* get() { return data.data(); }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(data.data()); }
  std::vector<float> data;
};

// Reverses the order of n pixels of `size` bytes each.
void ReversePixels(uint8_t* row, int n, size_t size) {
  // Limits `size` to 16 bytes.
  uint8_t tmp[16];
  // Whole pixels swap from both ends inwards, so the samples inside a pixel keep their order and
  // the middle one of an odd count stays put. With n of 0 or 1 nothing moves.
  for (int i = 0, j = n - 1; i < j; ++i, --j) {
    std::memcpy(tmp, row + size * i, size);
    std::memcpy(row + size * i, row + size * j, size);
    std::memcpy(row + size * j, tmp, size);
  }
}

RECT Clip(const RECT& r, int w, int h) {
  RECT c = {std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, w),
            std::min<LONG>(r.bottom, h)};
  // A rectangle wholly outside becomes empty rather than negative: left 120, right 150 in a width
  // of 100 gives right 100, which is raised to 120, so the width is 0.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

bool HasAlpha(ImgBuffer* img) { return img->GetAlphaFormat() == kAlphaPlane; }

// The image placed at (x0, y0) of a w x h frame: itself when it fills the
// frame, else in a capsule.
ImgBuffer* InFrame(ImgBuffer* img, int w, int h, int x0, int y0) {
  // The image needs no capsule when it already fills the frame. One without width or height also
  // comes back bare, so its size is then not the frame's.
  if (x0 == 0 && y0 == 0 && img->Wid() == w && img->Hei() == h) return img;
  if (img->Wid() <= 0 || img->Hei() <= 0) return img;
  return new ImgCapsule(img, w, h, x0, y0);
}

// Has to follow the last use of `image`. The flag is cleared in both cases because the caller owns
// the new result, whoever owned the input.
void Consume(ImgBuffer* image, int* borrowed) {
  if (!*borrowed) delete image;
  *borrowed = 0;
}

// Rows x0 .. x0+w-1 of rows y0 .. y0+h-1 of src into dst from (0, 0),
// alpha too when both have planes; `io` picks the row calls.
void CopyRect(ImgBuffer* src, int x0, int y0, int w, int h, ImgBuffer* dst, const RowIO& io) {
  RowBuffer row(w);
  std::vector<uint8_t> a(w > 0 ? size_t(w) : 1);
  // Alpha is copied only if dst already has its plane, so callers allocate it before calling.
  const bool alpha = HasAlpha(src) && HasAlpha(dst);
  for (int y = 0; y < h; ++y) {
    io.Get(src, x0, y0 + y, w, row.get());
    io.Put(dst, 0, y, w, row.get());
    if (!alpha) continue;
    src->GetAlphaRow(x0, y0 + y, w, a.data());
    dst->PutAlphaRow(0, y, w, a.data());
  }
}

// A new image of the model's family in a w x h size, with an alpha plane
// when the model has one (and `alpha`), and the model's metadata.
ImgBuffer* Like(ImgBuffer* model, int w, int h, bool alpha = true) {
  // The alpha plane is only allocated here; the caller still has to write its rows.
  ImgBuffer* img = NewImgBufferLike(w, h, model);
  if (alpha && HasAlpha(model)) img->AllocAlpha(kAlphaPlane);
  return img;
}

}  // namespace

ImgBuffer* MirrorImage(int bits, ImgBuffer* image, int* borrowed, const RECT& rect) {
  const int W = image->Wid(), H = image->Hei();
  const RECT r = Clip(rect, W, H);
  const int w = r.right - r.left, h = r.bottom - r.top;
  ImgBuffer* out = Like(image, w, h);
  const RowIO io = RowIO::For(out);
  const bool flipX = (bits & MIRROR_LEFT_RIGHT) != 0, flipY = (bits & MIRROR_TOP_BOTTOM) != 0;
  // The rectangle lies in the mirrored frame, so its source columns sit at the opposite side. With
  // W = 100 and a rectangle from 10 to 30, w is 20 and sx is 70: columns 70 to 89 are read and
  // then reversed, and output pixel 0 is input column 89, which is 100 - 1 - 10.
  const int sx = flipX ? W - w - r.left : r.left;
  const bool alpha = HasAlpha(out);
  RowBuffer row(w);
  std::vector<uint8_t> a(w > 0 ? size_t(w) : 1);
  for (int i = 0; i < h; ++i) {
    // Rows need no reversing, only another source row: with H = 50 and top 5, output row 0 reads
    // row 44, row 1 reads row 43.
    const int sy = flipY ? H - 1 - (r.top + i) : r.top + i;
    io.Get(image, sx, sy, w, row.get());
    if (flipX && w >= 2) ReversePixels(row.bytes(), w, io.PixelBytes());
    io.Put(out, 0, i, w, row.get());
    if (!alpha) continue;
    image->GetAlphaRow(sx, sy, w, a.data());
    if (flipX) std::reverse(a.begin(), a.begin() + w);
    out->PutAlphaRow(0, i, w, a.data());
  }
  out = InFrame(out, W, H, r.left, r.top);
  Consume(image, borrowed);
  return out;
}

ImgBuffer* CropImage(ImgBuffer* image, int* borrowed, const RECT& rect) {
  const int W = image->Wid(), H = image->Hei();
  // Only the unclipped size is compared, not the corner. Callers can get the input itself back,
  // with *borrowed as it was.
  if (rect.right - rect.left == W && rect.bottom - rect.top == H) return image;
  const RECT r = Clip(rect, W, H);
  const int w = r.right - r.left, h = r.bottom - r.top;
  ImgBuffer* out = Like(image, w, h);
  CopyRect(image, r.left, r.top, w, h, out, RowIO::For(image));
  out = InFrame(out, W, H, r.left, r.top);
  Consume(image, borrowed);
  return out;
}

ImgBuffer* ExtractChannel(int channel, ImgBuffer* image, int* borrowed) {
  // CHANNEL_ALL falls below CHANNEL_LUMA and so returns here too.
  if (channel < CHANNEL_LUMA || channel > CHANNEL_ALPHA || image->IsMono()) return image;
  RECT b;
  image->GetBounds(&b);
  const int w = b.right - b.left, h = b.bottom - b.top;
  const Depth depth = channel == CHANNEL_ALPHA ? Depth::k8 : DepthOf(image);
  ImgBuffer* out = depth == Depth::kFloat ? NewMonoFloat(w, h, nullptr, 0, image->GetWhiteLevel())
                   : depth == Depth::k16  ? NewMono48(w, h, nullptr, 0)
                                          : NewMono24(w, h, nullptr, 0);
  out->MetaCopyFrom(image);
  const bool alpha = channel != CHANNEL_ALPHA && HasAlpha(image);
  if (alpha) out->AllocAlpha(kAlphaPlane);
  RowBuffer in(w), grey(w);
  std::vector<uint8_t> a(w > 0 ? size_t(w) : 1);
  // Gives 0, 1, 2 for red, green, blue. The 8-bit rows run B, G, R, so they index with 2 - pick:
  // red reads sample 2, blue sample 0. Luma and alpha do not use it.
  const int pick = channel - CHANNEL_RED;  // R, G, B of float and 16-bit rows
  for (int y = 0; y < h; ++y) {
    const int sy = b.top + y;
    if (channel == CHANNEL_ALPHA) {
      image->GetAlphaRow(b.left, sy, w, grey.bytes());
      out->PutGrayRow8(0, y, w, grey.bytes());
    } else if (depth == Depth::kFloat) {
      float* p = static_cast<float*>(in.get());
      float* g = static_cast<float*>(grey.get());
      image->GetRowFloat(b.left, sy, w, p);
      for (int x = 0; x < w; ++x)
        g[x] = channel == CHANNEL_LUMA ? (p[3 * x] + 2 * p[3 * x + 1] + p[3 * x + 2]) * 0.25f
                                       : p[3 * x + pick];
      out->PutGrayRowFloat(0, y, w, g);
    } else if (depth == Depth::k16) {
      uint16_t* p = static_cast<uint16_t*>(in.get());
      uint16_t* g = static_cast<uint16_t*>(grey.get());
      image->GetRow16(b.left, sy, w, p);
      if (channel == CHANNEL_LUMA)
        LumaRow16(p, g, w);
      else
        for (int x = 0; x < w; ++x) g[x] = p[4 * x + pick];
      out->PutGrayRow16(0, y, w, g);
    } else {
      uint8_t* p = in.bytes();
      uint8_t* g = grey.bytes();
      image->GetRow8(b.left, sy, w, p);  // B, G, R
      // The luma sum is made in int and reaches at most 255 + 510 + 255 = 1020, so the shift gives
      // at most 255. It rounds down: a sum of 83 gives 20.
      for (int x = 0; x < w; ++x)
        g[x] = channel == CHANNEL_LUMA
                   ? static_cast<uint8_t>((p[3 * x] + 2 * p[3 * x + 1] + p[3 * x + 2]) >> 2)
                   : p[3 * x + 2 - pick];
      out->PutGrayRow8(0, y, w, g);
    }
    if (!alpha) continue;
    image->GetAlphaRow(b.left, sy, w, a.data());
    out->PutAlphaRow(0, y, w, a.data());
  }
  // Reads the input's size, so it must stay ahead of Consume.
  out = InFrame(out, image->Wid(), image->Hei(), b.left, b.top);
  Consume(image, borrowed);
  return out;
}

void InvertRow16(uint16_t* row, int n) {
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) row[4 * i + c] = static_cast<uint16_t>(65535 - row[4 * i + c]);
}

ImgBuffer* InvertImage(ImgBuffer* image) {
  image->OwnPixels();
  RECT b;
  image->GetBounds(&b);
  const int w = b.right - b.left;
  const RowIO io = RowIO::For(image);
  // Float and 8-bit colour rows hold three samples a pixel and can be inverted as one flat run;
  // 16-bit colour rows have a fourth that must be skipped, hence InvertRow16.
  const int samples = io.mono ? w : 3 * w;
  RowBuffer row(w);
  for (int y = b.top; y < b.bottom; ++y) {
    io.Get(image, b.left, y, w, row.get());
    if (io.depth == Depth::kFloat) {
      float* p = static_cast<float*>(row.get());
      // Not clamped: a sample of 1.5 becomes -0.5, and inverting again brings it back.
      for (int i = 0; i < samples; ++i) p[i] = 1.0f - p[i];
    } else if (io.depth == Depth::k16 && !io.mono) {
      InvertRow16(static_cast<uint16_t*>(row.get()), w);
    } else if (io.depth == Depth::k16) {
      uint16_t* p = static_cast<uint16_t*>(row.get());
      for (int i = 0; i < w; ++i) p[i] = static_cast<uint16_t>(65535 - p[i]);
    } else {
      uint8_t* p = row.bytes();
      for (int i = 0; i < samples; ++i) p[i] = static_cast<uint8_t>(255 - p[i]);
    }
    io.Put(image, b.left, y, w, row.get());
  }
  return image;
}

ImgBuffer* ConvertImageFormat(int format, ImgBuffer* image, int* borrowed) {
  if (format == kDepthHalfAlt) format = kDepthHalf;
  RECT b;
  image->GetBounds(&b);
  const int w = b.right - b.left, h = b.bottom - b.top;
  const bool mono = image->IsMono() != 0;
  const float level = image->GetWhiteLevel();
  ImgBuffer* out;
  switch (format) {
    case kDepth16:
      out = mono ? NewMono48(w, h, nullptr, 0) : NewGeneric48(w, h, nullptr, 0);
      break;
    case kDepthHalf:
      out = mono ? NewMonoHalf(w, h, nullptr, 0, level) : NewGenericHalf(w, h, nullptr, 0, level);
      break;
    case kDepthFloat:
      out = mono ? NewMonoFloat(w, h, nullptr, 0, level) : NewGenericFloat(w, h, nullptr, 0, level);
      break;
    default:
      out = mono ? NewMono24(w, h, nullptr, 0) : NewGeneric24(w, h, nullptr, 0);
      break;
  }
  out->MetaCopyFrom(image);
  // Must precede CopyRect, which skips the alpha rows when the target has no plane.
  if (HasAlpha(image)) out->AllocAlpha(kAlphaPlane);
  // Through the target's rows: the source converts its own samples.
  CopyRect(image, b.left, b.top, w, h, out, RowIO::For(out));
  out = InFrame(out, image->Wid(), image->Hei(), b.left, b.top);
  Consume(image, borrowed);
  return out;
}
