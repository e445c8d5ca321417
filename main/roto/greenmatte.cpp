// The key's images, by rows on the pool: each pixel costs three dot
// products and three comparisons of the key.
#include "roto/greenmatte.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/parallel.h"
#include "image/imgbuffer.h"
#include "prefs/wfprefs.h"
#include "roto/greenkey.h"
#include "roto/rotooverlay.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

// Zero at every screen pixel of a 16-bit row; without branches, so the
// loop runs on vectors (the file is built with -O3).
void ClearScreen(const GreenScreenKey& k, const uint16_t* rgbx, int n, uint8_t* out) {
  // Repeats the test of GreenScreenKey::IsScreen, so a change to one must be made in the other or
  // the matte and the key display will disagree.
  for (int x = 0; x < n; ++x) {
    const float r = rgbx[4 * x], g = rgbx[4 * x + 1], b = rgbx[4 * x + 2];
    const float y = k.lumaR * r + k.lumaG * g + k.lumaB * b;
    const float along = k.alongR * r + k.alongG * g + k.alongB * b;
    const float across = k.acrossR * r + k.acrossG * g + k.acrossB * b;
    // The single & evaluates all three comparisons; && would bring back branches.
    const bool screen = (y >= k.lumaMin) & (along >= k.chromaMin) & (std::fabs(across) <= k.acrossMax);
    // Pixels that are not screen keep their value, so the row must be filled before this runs, and
    // an earlier matte survives when combining.
    out[x] = screen ? 0 : out[x];
  }
}

// At least one, so that the tasks have a row buffer even when the pool reports no threads.
int Workers() { return std::max(PoolThreadCount, 1); }

// Computes the matte row by row. The constructor sets up the key for 16-bit values and allocates
// one set of row buffers per worker, so Run allocates nothing; the key is only read while rows are
// processed.
class SetGrnScrnAlphaTask : public ParallelTask {
 public:
  SetGrnScrnAlphaTask(QilI* scene, int shot, ImgBuffer* colour, ImgBuffer* alpha, int combine)
      : colour(colour), alpha(alpha), combine(combine != 0), width(colour->Wid()) {
    SetupGreenScreenKey(&key, scene, shot, 65536);
    rgb.resize(static_cast<size_t>(Workers()));
    matte.resize(rgb.size());
    for (size_t t = 0; t < rgb.size(); ++t) {
      rgb[t].resize(4 * static_cast<size_t>(width));
      matte[t].resize(static_cast<size_t>(width));
    }
    grey.resize(alpha ? rgb.size() : 0);
    for (auto& g : grey) g.resize(4 * static_cast<size_t>(width));
  }

  void Run(int first, int count, int thread) override {
    const size_t t = static_cast<size_t>(thread) < rgb.size() ? static_cast<size_t>(thread) : 0;
    uint16_t* in = rgb[t].data();
    uint8_t* out = matte[t].data();
    for (int y = first; y < first + count; ++y) {
      colour->GetRow16(0, y, width, in);
      // Must come before ClearScreen, which only sets zeros and relies on the starting values.
      StartRow(y, out);
      ClearScreen(key, in, width, out);
      if (!alpha) {
        colour->PutAlphaRow(0, y, width, out);
        continue;
      }
      uint16_t* g = grey[t].data();
      // Multiplying by 257 widens 8 bits to the full 16-bit range: 255 becomes 65535 and 128
      // becomes 32896.
      for (int x = 0; x < width; ++x) g[4 * x] = g[4 * x + 1] = g[4 * x + 2] = g[4 * x + 3] = out[x] * 257;
      alpha->PutRow16(0, y, width, g);
    }
  }

 private:
  // The matte already there when combining (an alpha image without a plane
  // answers its non-black pixels as opaque), else everything kept.
  void StartRow(int y, uint8_t* out) {
    if (combine)
      (alpha ? alpha : colour)->GetAlphaRow(0, y, width, out);
    else
      std::memset(out, 255, static_cast<size_t>(width));
  }

  ImgBuffer* colour;
  ImgBuffer* alpha;
  bool combine;
  int width;
  GreenScreenKey key;
  std::vector<std::vector<uint16_t>> rgb, grey;
  std::vector<std::vector<uint8_t>> matte;
};

// A frame's key images: 8-bit rows of the frame in, bottom-up rows out.
class KeyImageTask : public ParallelTask {
 public:
  // 24-bit rows are padded to a multiple of four bytes, as bitmaps require: a width of 5 needs 15
  // bytes and gets 16. The stride has to equal the one MakeKeyImage allocates with. The key is set
  // up for a scale of 256 because the rows are read as 8-bit values.
  KeyImageTask(QilI* scene, int shot, ImgBuffer* frame, int bitCount, uint8_t* out)
      : frame(frame), out(out), w(frame->Wid()), h(frame->Hei()),
        stride(bitCount == 32 ? 4 * w : (3 * w + 3) & ~3) {
    SetupGreenScreenKey(&key, scene, shot, 256);
    rows.resize(static_cast<size_t>(Workers()));
    for (auto& r : rows) r.resize(3 * static_cast<size_t>(w));
  }
  int Stride() const { return stride; }

  void Run(int first, int count, int thread) override {
    const size_t t = static_cast<size_t>(thread) < rows.size() ? static_cast<size_t>(thread) : 0;
    uint8_t* bgr = rows[t].data();
    for (int y = first; y < first + count; ++y) {
      frame->GetRow8(0, y, w, bgr);
      // Image row 0 goes to the last row of the buffer, since the bitmap is stored bottom-up.
      WriteRow(y, bgr, out + static_cast<size_t>(h - 1 - y) * stride);
    }
  }

 protected:
  // The row holds blue first, while the key takes red first.
  bool Screen(const uint8_t* bgr) const { return key.IsScreen(bgr[2], bgr[1], bgr[0]); }
  // Rows may be written by several threads at once, so an implementation should write only to the
  // row it is given and leave members unchanged.
  virtual void WriteRow(int y, const uint8_t* bgr, uint8_t* row) = 0;

  ImgBuffer* frame;
  uint8_t* out;
  // The order matters: members are initialised as declared, and stride is computed from w.
  int w, h, stride;
  GreenScreenKey key;
  std::vector<std::vector<uint8_t>> rows;
};

class GreenScreenOverlayTask : public KeyImageTask {
 public:
  GreenScreenOverlayTask(QilI* scene, int shot, ImgBuffer* frame, int mask, uint8_t* out)
      : KeyImageTask(scene, shot, frame, 24, out), mask(mask != 0) {
    const double alpha = scene->greenScreenOverlayAlpha;
    // Opacity in 256ths, with 256 fully opaque. A value that is not finite counts as 0, which
    // leaves the frame showing unchanged.
    a = std::isfinite(alpha) ? static_cast<int>(std::lround(std::clamp(alpha, 0.0, 1.0) * 256)) : 0;
    const uint32_t colours[2] = {static_cast<uint32_t>(PrefColor(292)), static_cast<uint32_t>(PrefColor(293))};
    for (int k = 0; k < 2; ++k) {
      const int rgb[3] = {static_cast<int>(colours[k] & 0xFF), static_cast<int>(colours[k] >> 8 & 0xFF),
                          static_cast<int>(colours[k] >> 16 & 0xFF)};
      // The checker colours are multiplied by the opacity once here, so each pixel only has to
      // scale the frame's part. The index 2 - c turns red-first into the blue-first order of the
      // rows.
      for (int c = 0; c < 3; ++c) checker[k][2 - c] = a == 256 ? rgb[c] : rgb[c] * a >> 8;  // B, G, R
    }
    tile = RotoCheckerTile(w);
    shift = RotoCheckerShift(scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect), w, h);
  }

 private:
  void WriteRow(int y, const uint8_t* bgr, uint8_t* row) override {
    for (int x = 0; x < w; ++x, bgr += 3, row += 3) {
      const bool screen = Screen(bgr);
      if (mask) {
        std::memset(row, screen ? 255 : 0, 3);
      } else if (!screen) {
        std::memcpy(row, bgr, 3);
      } else {
        // One bit of x ^ y picks the colour. With a tile of 16 and no shift, x = 16, y = 0 gives
        // the second colour and x = 16, y = 16 the first again. The shift makes the squares span
        // more image rows.
        const int* c = checker[((x ^ (y >> shift)) & tile) ? 1 : 0];
        // For a frame value of 200, a checker value of 100 and a = 128, this is 100 + 50 = 150.
        // Both parts round down, so the sum cannot pass 255.
        for (int k = 0; k < 3; ++k) row[k] = static_cast<uint8_t>(a == 256 ? c[k] : (bgr[k] * (256 - a) >> 8) + c[k]);
      }
    }
  }

  bool mask;
  int a = 0, tile = 16, shift = 0;
  int checker[2][3] = {};
};

class MatteScreenOverlayTask : public KeyImageTask {
 public:
  MatteScreenOverlayTask(QilI* scene, int shot, ImgBuffer* frame, uint8_t* out)
      : KeyImageTask(scene, shot, frame, 32, out) {}

 private:
  // Swaps the row to red first. Screen pixels keep their colour and lose only their alpha.
  void WriteRow(int, const uint8_t* bgr, uint8_t* row) override {
    for (int x = 0; x < w; ++x, bgr += 3, row += 4) {
      row[0] = bgr[2];
      row[1] = bgr[1];
      row[2] = bgr[0];
      row[3] = Screen(bgr) ? 0 : 255;
    }
  }
};

// The caller must release the image returned. A frame without width or height is released here and
// answered as null, so callers can rely on positive sizes.
ImgBuffer* ShotFrame(QilI* scene, int shot, int frame) {
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT)) return nullptr;
  ShotImages* images = scene->GetShotImages(shot);
  ImgBuffer* image = images ? images->GetFrame(frame, 0) : nullptr;
  if (image && (image->Wid() <= 0 || image->Hei() <= 0)) {
    image->Release();
    return nullptr;
  }
  return image;
}

void FillHeader(BITMAPINFOHEADER* header, int w, int h, int bitCount) {
  *header = BITMAPINFOHEADER{};
  // The size of BITMAPINFOHEADER in bytes. The zeroed fields mean uncompressed, and a positive
  // height means bottom-up.
  header->biSize = 40;
  header->biWidth = w;
  header->biHeight = h;
  header->biPlanes = 1;
  header->biBitCount = static_cast<uint16_t>(bitCount);
}

// Runs the task of a frame's key image into a new buffer for the caller.
template <class Task, class... Args>
bool MakeKeyImage(QilI* scene, int shot, int frame, int bitCount, BITMAPINFOHEADER* header, uint8_t** pixels,
                  Args... args) {
  *pixels = nullptr;
  // On failure *pixels stays null and the header is left untouched.
  ImgBuffer* image = ShotFrame(scene, shot, frame);
  if (!image) return false;
  const int w = image->Wid(), h = image->Hei();
  // The same stride as in KeyImageTask, computed in size_t so that the byte count of a large frame
  // is not formed in int.
  const size_t stride = bitCount == 32 ? 4 * static_cast<size_t>(w) : (3 * static_cast<size_t>(w) + 3) & ~size_t{3};
  auto* out = static_cast<uint8_t*>(std::malloc(stride * h));
  if (out) {
    // The task lives in this block and borrows the image and the buffer, so all rows must be
    // finished before RunRotoRows returns.
    Task task(scene, shot, image, args..., out);
    RunRotoRows(&task, h);
    FillHeader(header, w, h, bitCount);
    *pixels = out;
  }
  // The frame is released whether or not the buffer could be allocated.
  image->Release();
  return out != nullptr;
}

}  // namespace

void ComputeShotGreenScreenAlpha(QilI* scene, int shot, int frame, ImgBuffer* colour, ImgBuffer* alpha,
                                 int combine) {
  (void)frame;  // the colour image is the frame's; the key is the shot's
  if (!colour || colour->Wid() <= 0 || colour->Hei() <= 0) return;
  // The alpha image may be larger than the colour image but not smaller, because every colour row
  // is written to it at full width.
  if (alpha && (alpha->Wid() < colour->Wid() || alpha->Hei() < colour->Hei())) return;
  // When combining, the existing plane is the starting matte and must not be replaced.
  if (!alpha && !combine) colour->AllocAlpha(kAlphaPlane);
  // A shot number out of range is not refused here: SetupGreenScreenKey then falls back to the
  // default thresholds.
  SetGrnScrnAlphaTask task(scene, shot, colour, alpha, combine);
  RunRotoRows(&task, colour->Hei());
}

void ComputeGreenScreenAlpha(QilI* scene, const ObjRef* object, int frame, ImgBuffer* colour, ImgBuffer* alpha,
                             int combine) {
  if (!object || object->row < 0 || object->row >= scene->GetSafeCount(A_OBJ)) return;
  ComputeShotGreenScreenAlpha(scene, scene->GetInt(A_OBJ, object->row, ObjF::Shot), frame, colour, alpha, combine);
}

bool MakeGreenScreenOverlay(QilI* scene, int shot, int frame, int mask, BITMAPINFOHEADER* header,
                            uint8_t** pixels) {
  // The 24 must match the bit count GreenScreenOverlayTask gives its base, as the buffer is sized
  // from this one; the same goes for the 32 of MatteScreenOverlayTask.
  return MakeKeyImage<GreenScreenOverlayTask>(scene, shot, frame, 24, header, pixels, mask);
}

bool MakeMatteScreenImage(QilI* scene, int shot, int frame, BITMAPINFOHEADER* header, uint8_t** pixels) {
  return MakeKeyImage<MatteScreenOverlayTask>(scene, shot, frame, 32, header, pixels);
}
