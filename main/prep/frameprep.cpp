// The frame preparation pipeline: see the header.
#include "prep/frameprep.h"

#include <algorithm>
#include <vector>

#include "core/base/assert.h"
#include "image/capsule.h"
#include "image/colorpass.h"
#include "image/denoise.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "prep/gaussblur.h"
#include "prep/imgstages.h"
#include "prep/lumachroma.h"
#include "prep/warpmap.h"
#include "prep/warprun.h"
#include "prep/zazide.h"

namespace {

// Radians in a degree: FixColor gets the hue in radians, so a hue of 90 goes in as 1.5708.
constexpr double kDegrees = 0.017453292519943295;

// The flag is nonzero while the image is the caller's. Stages call this once they have made a
// replacement: an own image is deleted, a borrowed one is left alone, and the flag becomes 0
// because the replacement is owned either way.
void Drop(ImgBuffer* image, int* borrowed) {
  if (!*borrowed) delete image;
  *borrowed = 0;
}

// A frame of w x h without pixels.
ImgBuffer* EmptyFrame(int64_t w, int64_t h) { return new ImgCapsule(nullptr, int(w), int(h), 0, 0); }

// `fresh` (w x h) placed at (x0, y0) in a frame of fw x fh, unless it fills it.
ImgBuffer* Framed(ImgBuffer* fresh, int fw, int fh, int x0, int y0) {
  if (x0 == 0 && y0 == 0 && fresh->Wid() == fw && fresh->Hei() == fh) return fresh;
  return new ImgCapsule(fresh, fw, fh, x0, y0);
}

// A new image of the model's kind, with an alpha plane when it has one.
ImgBuffer* LikeWithAlpha(ImgBuffer* model, int w, int h) {
  ImgBuffer* out = NewImgBufferLike(w, h, model);
  if (model->GetAlphaFormat() == kAlphaPlane) out->AllocAlpha(kAlphaPlane);
  return out;
}

// The image owned by the caller, for a stage that works in place.
ImgBuffer* Owned(ImgBuffer* image, int* borrowed) {
  if (!*borrowed) return image;
  *borrowed = 0;
  // The clone takes the in-place changes, so the caller's pixels stay as they were; deleting the
  // original remains the caller's job.
  return image->Clone();
}

RECT Rect(const int64_t r[4]) { return RECT{LONG(r[0]), LONG(r[1]), LONG(r[2]), LONG(r[3])}; }

bool IsWhole(const RECT& r, int w, int h) { return r.left == 0 && r.top == 0 && r.right == w && r.bottom == h; }

// Gives the same codes as StoreFormat, so Finish can compare the two: 0 is 8-bit, 1 is 16-bit, 2
// is half and 3 the other float kind.
int FormatOf(ImgBuffer* image) {
  if (image->FloatKind() == 2) return 3;
  if (image->FloatKind() == 1) return 2;
  return image->Is16Bit() ? 1 : 0;
}

// Storage codes as ConvertImageFormat reads them: 100 is half too, and
// anything unknown 8-bit.
int StoreFormat(int code) {
  if (code == 100) return 2;
  return code >= 0 && code <= 3 ? code : 0;
}

// Denoise, mirror and colour map (left out under bypass), then the luma and
// chroma blur: the stages both orders run before their filters.
ImgBuffer* Adjust(PrepSpecHolder* holder, int parallel, ImgBuffer* img, int* borrowed, int flags,
                  const RECT& work, double pixelAspect) {
  const FetchSpec& s = *holder->spec;
  const bool bypass = flags & PREP_BYPASS;
  if (!bypass && s.denoise != 0) {
    // Without its work memory the denoiser gives nothing: the stage is left out.
    if (ImgBuffer* d = DenoiseImage(img, !*borrowed, parallel != 0, s.denoise)) {
      // Another pointer back is a new image and ours; the same pointer keeps its flag.
      if (d != img) *borrowed = 0;
      img = d;
    }
  }
  if (!bypass && s.mirror != 0) img = MirrorImage(s.mirror, img, borrowed, work);
  if (!bypass && s.colorMap) img = ApplyColorMap(holder, parallel, img, borrowed, work);
  if (s.lumaBlur != 0 || s.chromaBlur != 0) img = BlurLumaChroma(img, borrowed, s.lumaBlur, s.chromaBlur, pixelAspect);
  return img;
}

// Colour pass, curves, channel, invert and the storage format; the curve
// histograms stop after the colour pass.
ImgBuffer* Finish(PrepSpecHolder* holder, int parallel, ImgBuffer* img, int* borrowed, int flags) {
  const FetchSpec& s = *holder->spec;
  const bool bypass = flags & PREP_BYPASS;
  // The settings at which the colour pass is left out as changing nothing. The comparison is
  // exact, so an exposure of 0.001 already runs it.
  const bool neutral = s.levels[0] == 0 && s.levels[1] == 0.5 && s.levels[2] == 1 && s.exposure == 0 &&
                       s.color == 1 && s.hue == 0;
  if (!bypass && !neutral)
    img = FixColor(holder, parallel, img, borrowed, s.levels[0], s.levels[1], s.levels[2], s.exposure, s.color,
                   s.hue * kDegrees);
  // This return also skips the format conversion below, so the histograms see the working format.
  if (flags & PREP_BEFORE_CURVES) return img;
  if (!bypass && s.curveMask != 0) img = ApplyZazide(s, parallel, img, borrowed);
  if (!bypass && s.channel != 0 && !img->IsMono()) img = ExtractChannel(s.channel, img, borrowed);
  if (!bypass && s.invert) img = InvertImage(Owned(img, borrowed));
  const int store = StoreFormat(s.storeFormat);
  if (FormatOf(img) != store) img = ConvertImageFormat(store, img, borrowed);
  return img;
}

ImgBuffer* Resample(const WarpMap& map, int parallel, ImgBuffer* img, int* borrowed) {
  WarpRun run(map, img, *borrowed);
  WarpRun::MakeDestination(&run);  // Execute writes into it
  ImgBuffer* out = WarpRun::Execute(&run, parallel);
  // Only now, since Execute reads the source; the result is owned whatever the flag was.
  Drop(img, borrowed);
  return out;
}

// Averages of pairs: floats by halves, integers rounding down.
float Mean(float a, float b) { return (a + b) * 0.5f; }
// The shared bits plus half of the differing ones, which needs no 17th bit: 5 and 8 give 0 + (13
// >> 1) = 6.
uint16_t Mean(uint16_t a, uint16_t b) { return uint16_t((a & b) + ((a ^ b) >> 1)); }
uint8_t Mean(uint8_t a, uint8_t b) { return uint8_t((a + b) >> 1); }

// Output row y of the halving: samples `per` a pixel, rows read by `get`
// and written by `put`.
template <typename T, typename Get, typename Put>
void HalveRows(const RECT& r, int per, Get get, Put put) {
  const int w = r.right - r.left;
  std::vector<T> a(size_t(2 * w) * per), b(size_t(2 * w) * per), out(size_t(w) * per);
  for (int y = r.top; y < r.bottom; ++y) {
    get(2 * r.left, 2 * y, 2 * w, a.data());
    get(2 * r.left, 2 * y + 1, 2 * w, b.data());
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < per; ++c) {
        const size_t i = size_t(2 * x) * per + c;
        // Integers round down at each of the three means, so 1, 2 above 2, 3 gives 1 where the
        // exact mean is 2. The nesting is therefore part of the result.
        out[size_t(x) * per + c] = Mean(Mean(a[i], a[i + per]), Mean(b[i], b[i + per]));
      }
    put(0, y - r.top, w, out.data());
  }
}

// Interlaced frames: both fields through the order, merged back in frame rows.
ImgBuffer* BothFields(PrepSpecHolder* holder, int parallel, ImgBuffer* frame, int* borrowed, int flags,
                      ImgBuffer* (*order)(PrepSpecHolder*, int, ImgBuffer*, int*, int, int)) {
  ImgBuffer* fields[2];
  for (int parity = 0; parity < 2; ++parity) {
    // SplitField returns a new image, so the order owns it whatever the frame's flag says.
    int fieldBorrowed = 0;
    fields[parity] = order(holder, parallel, SplitField(frame, parity), &fieldBorrowed, flags, parity);
  }
  ImgBuffer *deven = fields[0], *dodd = fields[1];
  QM_ASSERT(deven->Wid() == dodd->Wid());
  QM_ASSERT(deven->Hei() - dodd->Hei() <= 1);
  RECT e, o;
  deven->GetBounds(&e);
  dodd->GetBounds(&o);
  const int left = std::min(e.left, o.left), right = std::max(e.right, o.right);
  // Even field row r is frame row 2r and odd field row r is 2r + 1. The bottoms are exclusive:
  // with both fields ending at 5, the last rows are 8 and 9, so the bottom is max(10, 9) = 10.
  const int top = std::min(2 * e.top, 2 * o.top + 1);
  const int bottom = std::max(2 * o.bottom, 2 * e.bottom - 1);
  const int fw = deven->Wid(), fh = deven->Hei() + dodd->Hei();
  ImgBuffer* merged = nullptr;
  if (right > left && bottom > top) {
    // Room is made only for the area that holds pixels; Framed puts it at its place so MergeField
    // can write in frame coordinates.
    ImgBuffer* fresh = LikeWithAlpha(deven, right - left, bottom - top);
    fresh->MetaCopyFrom(deven);
    merged = Framed(fresh, fw, fh, left, top);
    MergeField(merged, deven, 0);
    MergeField(merged, dodd, 1);
  } else {
    merged = EmptyFrame(fw, fh);
  }
  Drop(frame, borrowed);
  delete deven;
  delete dodd;
  return merged;
}

}  // namespace

ImgBuffer* SplitField(ImgBuffer* frame, int parity) {
  // An odd last row belongs to neither field: 1081 rows give two fields of 540.
  const int w = frame->Wid(), h = frame->Hei() / 2;
  const bool isFloat = frame->FloatKind() != 0, mono = frame->IsMono() != 0;
  ImgBuffer* out = !isFloat ? NewImgBufferLike(w, h, frame)
                   : mono   ? NewMonoFloat(w, h, nullptr, 0, frame->GetWhiteLevel())
                            : NewGenericFloat(w, h, nullptr, 0, frame->GetWhiteLevel());
  const bool alpha = frame->GetAlphaFormat() == kAlphaPlane;
  if (alpha) out->AllocAlpha(kAlphaPlane);
  out->MetaCopyFrom(frame);
  // Rows by depth: grey rows hold one value a pixel, colour rows three
  // floats or bytes, or four 16-bit words.
  const size_t per = mono ? 1 : 3;
  std::vector<float> rowF(isFloat ? per * size_t(w) : 0);
  std::vector<uint16_t> row16(frame->Is16Bit() && !isFloat ? (mono ? 1 : 4) * size_t(w) : 0);
  std::vector<uint8_t> row8(per * size_t(w)), a(w);
  for (int i = 0; i < h; ++i) {
    const int y = 2 * i + parity;
    if (isFloat && mono) {
      frame->GetGrayRowFloat(0, y, w, rowF.data());
      out->PutGrayRowFloat(0, i, w, rowF.data());
    } else if (isFloat) {
      frame->GetRowFloat(0, y, w, rowF.data());
      out->PutRowFloat(0, i, w, rowF.data());
    } else if (frame->Is16Bit() && mono) {
      frame->GetGrayRow16(0, y, w, row16.data());
      out->PutGrayRow16(0, i, w, row16.data());
    } else if (frame->Is16Bit()) {
      frame->GetRow16(0, y, w, row16.data());
      out->PutRow16(0, i, w, row16.data());
    } else if (mono) {
      frame->GetGrayRow8(0, y, w, row8.data());
      out->PutGrayRow8(0, i, w, row8.data());
    } else {
      frame->GetRow8(0, y, w, row8.data());
      out->PutRow8(0, i, w, row8.data());
    }
    if (alpha) {
      frame->GetAlphaRow(0, y, w, a.data());
      out->PutAlphaRow(0, i, w, a.data());
    }
  }
  return out;
}

void MergeField(ImgBuffer* dest, ImgBuffer* field, int parity) {
  RECT b;
  // Only rows inside the field's bounds are copied, so where the field has no pixels the
  // destination stays as it was.
  field->GetBounds(&b);
  const int w = b.right - b.left;
  if (w <= 0) return;
  const bool mono = field->IsMono(), isFloat = field->FloatKind() != 0;
  // The destination decides about alpha, so a field's alpha is dropped when there is no plane to
  // take it.
  const bool alpha = dest->GetAlphaFormat() == kAlphaPlane;
  std::vector<float> rowF(3 * size_t(w));
  std::vector<uint16_t> row16(4 * size_t(w));
  std::vector<uint8_t> a(w);
  for (int i = 0; i < b.bottom - b.top; ++i) {
    const int src = b.top + i, dst = parity + 2 * src;
    // dst grows with i, so the first row past the end finishes the copy.
    if (dst >= dest->Hei()) break;
    if (mono && isFloat) {
      field->GetGrayRowFloat(b.left, src, w, rowF.data());
      dest->PutGrayRowFloat(b.left, dst, w, rowF.data());
    } else if (mono) {
      field->GetGrayRow16(b.left, src, w, row16.data());
      dest->PutGrayRow16(b.left, dst, w, row16.data());
    } else if (isFloat) {
      field->GetRowFloat(b.left, src, w, rowF.data());
      dest->PutRowFloat(b.left, dst, w, rowF.data());
    } else {
      field->GetRow16(b.left, src, w, row16.data());
      dest->PutRow16(b.left, dst, w, row16.data());
    }
    if (alpha) {
      field->GetAlphaRow(b.left, src, w, a.data());
      dest->PutAlphaRow(b.left, dst, w, a.data());
    }
  }
}

ImgBuffer* HalveImage(ImgBuffer* image, int* borrowed, RECT* work) {
  // The caller's rectangle shrinks along, ready for another halving: 3, 0, 101, 80 becomes 1, 0,
  // 50, 40.
  const RECT r{work->left >> 1, work->top >> 1, work->right >> 1, work->bottom >> 1};
  *work = r;
  const int fw = image->Wid() / 2, fh = image->Hei() / 2;
  const int w = r.right - r.left, h = r.bottom - r.top;
  // A work area one pixel wide can vanish, as 0..1 becomes 0..0; the frame then has a size and no
  // pixels.
  if (w <= 0 || h <= 0) {
    Drop(image, borrowed);
    return EmptyFrame(fw, fh);
  }
  ImgBuffer* fresh = LikeWithAlpha(image, w, h);
  fresh->MetaCopyFrom(image);
  if (image->FloatKind() != 0) {
    HalveRows<float>(r, 3, [&](int x, int y, int n, float* p) { image->GetRowFloat(x, y, n, p); },
                     [&](int x, int y, int n, const float* p) { fresh->PutRowFloat(x, y, n, p); });
  } else if (image->Is16Bit()) {
    HalveRows<uint16_t>(r, 4, [&](int x, int y, int n, uint16_t* p) { image->GetRow16(x, y, n, p); },
                        [&](int x, int y, int n, const uint16_t* p) { fresh->PutRow16(x, y, n, p); });
  } else {
    HalveRows<uint8_t>(r, 3, [&](int x, int y, int n, uint8_t* p) { image->GetRow8(x, y, n, p); },
                       [&](int x, int y, int n, const uint8_t* p) { fresh->PutRow8(x, y, n, p); });
  }
  if (fresh->GetAlphaFormat() == kAlphaPlane) {
    std::vector<uint8_t> in(2 * size_t(w)), out(w);
    for (int y = 0; y < h; ++y) {
      image->GetAlphaRow(2 * r.left, 2 * (r.top + y), 2 * w, in.data());
      // Alpha takes the top left sample of each 2 x 2 block and is not averaged, so no value
      // arises that the input did not have.
      for (int x = 0; x < w; ++x) out[x] = in[2 * size_t(x)];
      fresh->PutAlphaRow(0, y, w, out.data());
    }
  }
  Drop(image, borrowed);
  return Framed(fresh, fw, fh, r.left, r.top);
}

// Runs the filters on the source pixels and resamples after them, the reverse of
// PrepareImageApply. When no warp is needed, halving, padding and cropping take the place of
// resampling.
ImgBuffer* PrepareImageRemove(PrepSpecHolder* holder, int parallel, ImgBuffer* img, int* borrowed, int flags,
                              int fieldIndex) {
  const FetchSpec& s = *holder->spec;
  const int W = img->Wid(), H = img->Hei();
  const bool bypass = flags & PREP_BYPASS;
  WarpMap map;
  map.Setup(s, fieldIndex, W, H, flags);
  // Needs Setup first; nonzero means that no pixel remains. The output size is still worked out
  // below, so that the empty frame has it.
  const int empty = map.PrepareRegions();
  RECT roi, work;
  bool cropWanted = false;
  int64_t outW, outH;
  if (flags & PREP_PADDED) {
    outW = map.paddedWidth, outH = map.paddedHeight;
    roi = RECT{0, 0, LONG(outW), LONG(outH)};
    work = RECT{0, 0, W, H};
  } else {
    outW = map.outWidth, outH = map.outHeight;
    roi = Rect(map.roiRect);
    work = Rect(map.workRect);
    cropWanted = !IsWhole(roi, int(outW), int(outH));
  }
  if (empty) {
    Drop(img, borrowed);
    return EmptyFrame(outW, outH);
  }
  img = Adjust(holder, parallel, img, borrowed, flags, work, map.pixelAspect);
  const bool whole = IsWhole(work, img->Wid(), img->Hei());
  if (!bypass && s.hipass != 0)
    img = HighPassImage(img, img->Is16Bit(), borrowed, s.hipass, map.pixelAspect,
                        whole ? RECT{0, 0, img->Wid(), img->Hei()} : work);
  if (!bypass && s.blur != 0)
    img = whole ? GaussBlurImage(img, img->Is16Bit(), borrowed, s.blur, map.pixelAspect)
                : GaussBlurRect(img, img->Is16Bit(), work, borrowed, s.blur, map.pixelAspect);
  if (map.needsResampling) {
    img = Resample(map, parallel, img, borrowed);
  } else {
    bool halved = false;
    // Subsample 4 runs for n = 2 and 1, two halvings; 1 runs none. HalveImage moves `work` along
    // each time.
    for (int n = map.subsample / 2; n > 0; n /= 2) {
      img = HalveImage(img, borrowed, &work);
      halved = true;
    }
    // The capsule keeps the image it is given, so a borrowed one is cloned first. The first two
    // numbers are its left and top position in the padded frame.
    const int64_t* pad = map.padPixels;
    if (pad[0] || pad[1] || pad[2] || pad[3])
      img = new ImgCapsule(Owned(img, borrowed), int(map.paddedWidth), int(map.paddedHeight), int(pad[0]),
                           int(pad[1]));
    // Halving already kept nothing outside the work area, so only an unhalved image is cropped.
    if (!halved && cropWanted && !bypass) img = CropImage(img, borrowed, roi);
  }
  return Finish(holder, parallel, img, borrowed, flags);
}

// Resamples or crops first and then adjusts and blurs, so those stages run on output pixels.
ImgBuffer* PrepareImageApply(PrepSpecHolder* holder, int parallel, ImgBuffer* img, int* borrowed, int flags,
                             int fieldIndex) {
  const FetchSpec& s = *holder->spec;
  const bool bypass = flags & PREP_BYPASS;
  WarpMap map;
  map.Setup(s, fieldIndex, img->Wid(), img->Hei(), flags);
  if (map.PrepareRegions()) {
    Drop(img, borrowed);
    return EmptyFrame(map.baseWidth, map.baseHeight);
  }
  const RECT work = Rect(map.workRect);
  if (map.needsResampling) {
    img = Resample(map, parallel, img, borrowed);
  } else {
    // Here padPixels is a rectangle in the padded frame, where PrepareImageRemove tests the same
    // four numbers against 0.
    const RECT base = Rect(map.padPixels);
    if (!IsWhole(base, int(map.paddedWidth), int(map.paddedHeight))) {
      ImgBuffer* cropped = CropImage(img, borrowed, base);
      // CropImage can return its input; only a new wrapper is taken apart. The source has to come
      // out before the wrapper is deleted, and a null one means no pixels, so an empty frame of
      // the base size takes its place.
      if (cropped != img) {
        // The base frame's pixels as an image of their own.
        ImgBuffer* inner = cropped->ReleaseSource();
        delete cropped;
        cropped = inner ? inner : EmptyFrame(base.right - base.left, base.bottom - base.top);
      }
      img = cropped;
    }
    // With a blur to follow the image stays uncropped, because the blur near the edge of `work`
    // draws on pixels outside it.
    if (!bypass && !IsWhole(work, int(map.baseWidth), int(map.baseHeight)) && s.blur == 0)
      img = CropImage(img, borrowed, work);
  }
  img = Adjust(holder, parallel, img, borrowed, flags, work, map.pixelAspect);
  if (!bypass && s.blur != 0) img = GaussBlurRect(img, img->Is16Bit(), work, borrowed, s.blur, map.pixelAspect);
  return Finish(holder, parallel, img, borrowed, flags);
}

ImgBuffer* PrepareFrame(PrepSpecHolder* holder, int parallel, ImgBuffer* image, int* borrowed, int flags) {
  auto order = holder->spec->apply ? PrepareImageApply : PrepareImageRemove;
  // Modes 1 and 2 prepare both fields alike here; 3 keeps the even rows and 4 the odd; any other
  // mode takes the frame whole.
  const int mode = holder->spec->interlace;
  if (mode == 1 || mode == 2) return BothFields(holder, parallel, image, borrowed, flags, order);
  if (mode == 3 || mode == 4) {
    const int parity = mode == 3 ? 0 : 1;
    int fieldBorrowed = 0;
    ImgBuffer* done = order(holder, parallel, SplitField(image, parity), &fieldBorrowed, flags, parity);
    // Shows the single field at frame height again: 540 field rows appear as 1080.
    ImgBuffer* shown = new FieldBuffer(done, parity, done->Wid(), 2 * done->Hei());
    Drop(image, borrowed);
    return shown;
  }
  return order(holder, parallel, image, borrowed, flags, 0);
}

ImgBuffer* PrepareFrameForSpec(const FetchSpec& spec, int parallel, ImgBuffer* image, int* borrowed, int flags) {
  // prep has to outlive the call, as PrepareFrame works through its holder.
  FramePrep prep(spec);
  return PrepareFrame(&prep.holder, parallel, image, borrowed, flags);
}

ImgBuffer* PrepareShotFrame(QilI* scene, int parallel, int shot, int frame, ImgBuffer* image, int* borrowed,
                            int flags) {
  FetchSpec spec;
  // Built anew on each call, so a scene change shows in the next frame prepared.
  FetchSpec::Build(&spec, scene, shot, frame, FULL_STAGE);
  return PrepareFrameForSpec(spec, parallel, image, borrowed, flags);
}

ImgBuffer* PrepareFrameHook(PrepSpecHolder* holder, int parallel, ImgBuffer* image, int keepInput) {
  // With keepInput the image survives the call. The flag is not handed back, so a result equal to
  // `image` tells the caller that nothing new was made.
  int borrowed = keepInput ? 1 : 0;
  return PrepareFrame(holder, parallel, image, &borrowed, 0);
}
