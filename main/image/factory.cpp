/*
 * Builds image buffers in three ways: over a caller's pixel block, with a block of their own, or
 * as a second view of another buffer's pixels. Own-block requests for the integer and 32-bit float
 * classes pass through Make, which tests the size, constructs, and swaps a result without pixels
 * for an empty buffer; half-float requests get the same size test at their call sites.
 * NewImgBuffer and NewImgBufferLike choose a class and hand over to these factories, while
 * DuplicateImgBuffer constructs directly from the source's layout.
 */
#include "image/factory.h"

#include "image/halfbuf.h"
#include "image/pixbuf.h"
#include "image/placeholder.h"

namespace {

constexpr int64_t kMaxSide = 65536;

// The class is made only when its block can exist; the constructor's
// stride arithmetic is 32-bit.
template <typename B, typename... Args>
ImgBuffer* Make(int w, int h, int samples, int bytes, Args... args) {
  if (!PixelBlockFits(w, h, samples, bytes)) return NewEmptyImgBuffer(w, h);
  B* b = new B(w, h, args...);
  // A size that fits can still end without memory, so the finished object is asked before it is
  // handed out.
  if (b->HasPixels()) return b;
  delete b;  // no block, so nothing goes to the spare slot
  return NewEmptyImgBuffer(w, h);
}

}  // namespace

bool PixelBlockFits(int64_t w, int64_t h, int samplesPerPixel, int bytesPerSample) {
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
  // Rows are padded to a multiple of four samples, not bytes: 3 samples at width 5 make 15,
  // rounded up to 16. The side limit above keeps these products far inside 64 bits.
  int64_t stride = (samplesPerPixel * w + 3) & ~int64_t(3);
  // At 16384 x 16384 with 3 samples, 2-byte data needs 1,610,612,736 bytes and passes; 4-byte data
  // needs 3,221,225,472 and is refused.
  return stride * h * bytesPerSample < (int64_t(1) << 31);
}

ImgBuffer* NewGeneric24(int w, int h, uint8_t* pixels, int owned) {
  // An adopted block skips the size test, so the caller must bring one that matches the size and
  // row padding. The same holds for the sibling factories below.
  if (pixels) return new Generic24(w, h, pixels, owned);
  return Make<Generic24>(w, h, 3, 1, static_cast<uint8_t*>(nullptr), 0);
}
ImgBuffer* NewGeneric48(int w, int h, uint16_t* pixels, int owned) {
  if (pixels) return new Generic48(w, h, pixels, owned);
  return Make<Generic48>(w, h, 3, 2, static_cast<uint16_t*>(nullptr), 0);
}
ImgBuffer* NewGenericFloat(int w, int h, float* pixels, int owned, float whiteLevel) {
  if (pixels) return new GenericFloat(w, h, pixels, owned, whiteLevel);
  return Make<GenericFloat>(w, h, 3, 4, static_cast<float*>(nullptr), 0, whiteLevel);
}
ImgBuffer* NewMono24(int w, int h, uint8_t* pixels, int owned) {
  if (pixels) return new Mono24(w, h, pixels, owned);
  return Make<Mono24>(w, h, 1, 1, static_cast<uint8_t*>(nullptr), 0);
}
ImgBuffer* NewMono48(int w, int h, uint16_t* pixels, int owned) {
  if (pixels) return new Mono48(w, h, pixels, owned);
  return Make<Mono48>(w, h, 1, 2, static_cast<uint16_t*>(nullptr), 0);
}
ImgBuffer* NewMonoFloat(int w, int h, float* pixels, int owned, float whiteLevel) {
  if (pixels) return new MonoFloat(w, h, pixels, owned, whiteLevel);
  return Make<MonoFloat>(w, h, 1, 4, static_cast<float*>(nullptr), 0, whiteLevel);
}

ImgBuffer* NewImgBuffer(int w, int h, int kind, int sourceDepth) {
  int k = kind == -1 ? sourceDepth : kind;
  ImgBuffer* b;
  switch (k) {
    case kDepth16:
      b = NewGeneric48(w, h, nullptr, 0);
      break;
    case kDepthHalf:
    case kDepthHalfAlt:
      // Half buffers do not go through Make, so the size has to be tested here first.
      b = PixelBlockFits(w, h, 3, 2) ? NewGenericHalf(w, h, nullptr, 0, 1.0f)
                                     : NewEmptyImgBuffer(w, h);
      break;
    case kDepthFloat:
      b = NewGenericFloat(w, h, nullptr, 0, 1.0f);
      break;
    default:
      b = NewGeneric24(w, h, nullptr, 0);
      break;
  }
  // This records the sourceDepth argument, not the chosen k: kind 3 with sourceDepth 1 gives a
  // float buffer marked as coming from 16-bit data.
  if (b) b->SetSourceDepth(sourceDepth);
  return b;
}

ImgBuffer* NewImgBufferLike(int w, int h, ImgBuffer* model) {
  bool mono = model->IsMono() != 0;
  ImgBuffer* b;
  // The model must not be null. FloatKind 2 means 32-bit float and 1 half; any other value is an
  // integer buffer, for which no white level is read.
  switch (model->FloatKind()) {
    case 2: {
      float level = model->GetWhiteLevel();
      b = mono ? NewMonoFloat(w, h, nullptr, 0, level) : NewGenericFloat(w, h, nullptr, 0, level);
      break;
    }
    case 1: {
      float level = model->GetWhiteLevel();
      if (!PixelBlockFits(w, h, mono ? 1 : 3, 2))
        b = NewEmptyImgBuffer(w, h);
      else
        b = mono ? NewMonoHalf(w, h, nullptr, 0, level) : NewGenericHalf(w, h, nullptr, 0, level);
      break;
    }
    default:
      if (model->Is16Bit())
        b = mono ? NewMono48(w, h, nullptr, 0) : NewGeneric48(w, h, nullptr, 0);
      else
        b = mono ? NewMono24(w, h, nullptr, 0) : NewGeneric24(w, h, nullptr, 0);
      break;
  }
  b->MetaCopyFrom(model);
  return b;
}

ImgBuffer* DuplicateImgBuffer(ImgBuffer* buffer) {
  if (!buffer) return nullptr;
  ImgLayout layout;
  void* pixels = nullptr;
  uint8_t* alphaPlane = nullptr;
  // Every refusal, here and in the switches, returns before an object is constructed, so there is
  // nothing to release.
  if (!buffer->GetLayout(&layout, &pixels, &alphaPlane) || !pixels) return nullptr;
  const int w = layout.width, h = layout.height;
  ImgBuffer* dup = nullptr;
  if (layout.channels == 3) {
    switch (layout.depth) {
      case kDepth8:
        dup = new Generic24(w, h, static_cast<uint8_t*>(pixels), 0);
        break;
      case kDepth16:
        dup = new Generic48(w, h, static_cast<uint16_t*>(pixels), 0);
        break;
      case kDepthHalf:
        dup = new GenericHalf(w, h, static_cast<uint16_t*>(pixels), 0, 1.0f);
        break;
      case kDepthFloat:
        dup = new GenericFloat(w, h, static_cast<float*>(pixels), 0, 1.0f);
        break;
      default:
        return nullptr;
    }
  } else if (layout.channels == 1) {
    switch (layout.depth) {
      case kDepth8:
        dup = new Mono24(w, h, static_cast<uint8_t*>(pixels), 0);
        break;
      case kDepth16:
        dup = new Mono48(w, h, static_cast<uint16_t*>(pixels), 0);
        break;
      case kDepthHalf:
        dup = new MonoHalf(w, h, static_cast<uint16_t*>(pixels), 0, 1.0f);
        break;
      case kDepthFloat:
        dup = new MonoFloat(w, h, static_cast<float*>(pixels), 0, 1.0f);
        break;
      default:
        return nullptr;
    }
  } else {
    return nullptr;
  }
  dup->SetSourceDepth(layout.depth);
  dup->MetaCopyFrom(buffer);
  dup->SetAttachment(buffer);  // the shared pixels live as long as dup
  // The 0 leaves the plane with its present owner; the attachment set above keeps that buffer
  // alive while dup uses it.
  if (alphaPlane) dup->AttachAlpha(alphaPlane, 0);
  return dup;
}

const char* DepthCodeName(int code) {
  switch (code) {
    case 0: return "8-bit int";
    case 1: return "16-bit int";
    case 2: return "16-bit float";
    case 3: return "32-bit float";
    case 100: return "obsolete 16-bit float";
    case -1: return "Any";
    default: return "Unknown";
  }
}
