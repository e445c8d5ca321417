/*
 * Converts rows of samples to and from 16-bit halves, and holds the software element conversions
 * with the table behind them. The row functions go through ToFloats and FromFloats, which test the
 * processor bit and pick the F16C or the portable form. Converters that scale samples or sort them
 * into channels work through a stack buffer of kPiece floats, so they need no heap and set no
 * limit of their own on the row length. Two of the pixel formats bypass that buffer for fused
 * vector code where WideRows allows it.
 */
#include "image/halfconv.h"

#include <cstddef>

#include "core/cpufeatures.h"
#include "image/rowconv_pvt.h"

namespace {

constexpr uint32_t HalfBitsToFloatBits(uint32_t h) {
  uint32_t sign = (h & 0x8000u) << 16;
  uint32_t exp = (h >> 10) & 0x1Fu;
  uint32_t frac = h & 0x3FFu;
  if (exp == 0x1F) {
    if (frac == 0) return sign | 0x7F800000u;
    // The quiet bit 0x00400000 is forced on, so the signalling pattern 0x7C01 becomes 0x7FC02000.
    // Without it the table would differ from the F16C form on such patterns.
    return sign | 0x7F800000u | 0x00400000u | (frac << 13);
  }
  if (exp == 0) {
    if (frac == 0) return sign;
    // Subnormal: normalise the fraction; every half is exact in a float.
    uint32_t e = 113;  // 127 - 15 + 1
    // Ends because frac is not zero here. Half 0x0001 takes ten shifts, which bring e down to 103,
    // so the result is 2^-24.
    while (!(frac & 0x400u)) {
      frac <<= 1;
      --e;
    }
    return sign | (e << 23) | ((frac & 0x3FFu) << 13);
  }
  // 112 is the difference of the exponent biases, 127 - 15. Half 0x3C00 has exponent 15, which
  // becomes 127: the float 1.0.
  return sign | ((exp + 112u) << 23) | (frac << 13);
}

constexpr std::array<uint32_t, 65536> MakeTable() {
  std::array<uint32_t, 65536> t{};
  for (uint32_t h = 0; h < 65536; ++h) t[h] = HalfBitsToFloatBits(h);
  return t;
}

inline bool UseF16C() { return (ProcessorFeatures() & PF_F16C) != 0; }
// The fused vector row conversions to halves (rowconv_avx2.cpp).
inline bool WideRows() { return UseF16C() && imgconv::UseAvx2Rows(); }

void ToFloats(const uint16_t* src, float* dst, int n) {
  if (UseF16C())
    halfconv::HalfToFloatRowF16C(src, dst, n);
  else
    halfconv::HalfToFloatRowTable(src, dst, n);
}

void FromFloats(const float* src, uint16_t* dst, int n) {
  if (UseF16C())
    halfconv::FloatToHalfRowF16C(src, dst, n);
  else
    halfconv::FloatToHalfRowTable(src, dst, n);
}

// The scaled converters form their products in pieces on the stack and
// hand them to the chosen float-to-half form.
constexpr int kPiece = 96;  // floats, a multiple of 3 and of 8

}  // namespace

// Constant-initialised: the table exists before any constructor runs.
alignas(64) constexpr std::array<uint32_t, 65536> HalfToFloatBits = MakeTable();

uint16_t FloatToHalf(float v) {
  uint32_t x = std::bit_cast<uint32_t>(v);
  uint16_t sign = static_cast<uint16_t>((x >> 16) & 0x8000u);
  uint32_t a = x & 0x7FFFFFFFu;
  if (a >= 0x7F800000u) {
    if (a == 0x7F800000u) return sign | 0x7C00;
    // The shift can drop every set fraction bit: 0x7F800001 leaves m at 0, which would read as
    // infinity, so the lowest bit is set instead.
    uint32_t m = (a >> 13) & 0x3FFu;
    return static_cast<uint16_t>(sign | 0x7C00u | (m ? m : 1u));
  }
  // 65520 is halfway between 65504, the largest finite half, and 65536, so the tie already rounds
  // up to infinity.
  if (a >= 0x477FF000u) return sign | 0x7C00;  // 65520 and above
  if (a >= 0x38800000u) {                      // 2^-14 and above: normal
    uint32_t r = a - (112u << 23);
    // Adds just under half of the 13 dropped bits, plus one when the lowest kept bit is odd, so an
    // exact tie carries only from an odd value. 0x3F801000 stays at 0x3C00, while 0x3F803000 goes
    // up to 0x3C02. A carry out of the fraction steps the exponent, which gives the correct next
    // half.
    r += 0xFFFu + ((r >> 13) & 1u);
    return static_cast<uint16_t>(sign | (r >> 13));
  }
  if (a <= 0x33000000u) return sign;  // 2^-25 and below
  uint32_t e = a >> 23;
  uint32_t m = (a & 0x7FFFFFu) | 0x800000u;
  // e is 102 to 112 here, so m is brought to units of 2^-24. For 2^-15, e is 112, the shift is 14
  // and res is 0x200.
  uint32_t shift = 126u - e;  // 14 .. 24
  uint32_t res = m >> shift;
  uint32_t rest = m & ((1u << shift) - 1u);
  uint32_t half = 1u << (shift - 1u);
  // Rounding up can turn 0x3FF into 0x400, which is the pattern of 2^-14, the smallest normal
  // half, so that case needs no extra step.
  if (rest > half || (rest == half && (res & 1u))) ++res;
  return static_cast<uint16_t>(sign | res);
}

namespace halfconv {

void HalfToFloatRowTable(const uint16_t* src, float* dst, int n) {
  for (int i = 0; i < n; ++i) dst[i] = HalfToFloat(src[i]);
}

}  // namespace halfconv

bool HalfUsesF16C() { return UseF16C(); }

void HalfToFloatRow(const uint16_t* src, float* dst, int n) {
  if (n > 0) ToFloats(src, dst, n);
}

void FloatToHalfRow(const float* src, uint16_t* dst, int n) {
  if (n > 0) FromFloats(src, dst, n);
}

void BytesToHalfRow(const uint8_t* src, int step, uint16_t* dst, int n) {
  const float c = 1.0f / 255.0f;  // 0.003921568859368563
  float piece[kPiece];
  for (int done = 0; done < n;) {
    int m = n - done < kPiece ? n - done : kPiece;
    // The index is widened before it is multiplied by step, so a long row with a wide step does
    // not overflow int.
    for (int i = 0; i < m; ++i) piece[i] = src[static_cast<std::ptrdiff_t>(done + i) * step] * c;
    FromFloats(piece, dst + done, m);
    done += m;
  }
}

namespace {
// Three samples per pixel from pixels of `size` elements at offsets
// o0, o1, o2, times scale, into 3n halves.
template <typename T>
void TripletsToHalf(const T* src, int size, int o0, int o1, int o2, uint16_t* dst, int n,
                    float scale) {
  // 32 pixels fill the 96 floats exactly, so no pixel is split between two pieces.
  constexpr int kPixels = kPiece / 3;
  float piece[kPiece];
  for (int done = 0; done < n;) {
    int m = n - done < kPixels ? n - done : kPixels;
    const T* s = src + static_cast<std::ptrdiff_t>(done) * size;
    for (int i = 0; i < m; ++i, s += size) {
      piece[3 * i + 0] = static_cast<float>(s[o0]) * scale;
      piece[3 * i + 1] = static_cast<float>(s[o1]) * scale;
      piece[3 * i + 2] = static_cast<float>(s[o2]) * scale;
    }
    FromFloats(piece, dst + 3 * static_cast<std::ptrdiff_t>(done), 3 * m);
    done += m;
  }
}
}  // namespace

void Rgba8ToHalfRow(const uint8_t* src, uint16_t* dst, int n, float scale) {
  TripletsToHalf(src, 4, 0, 1, 2, dst, n, scale);
}
void Bgr8ToHalfRow(const uint8_t* src, uint16_t* dst, int n, float scale) {
  if (WideRows()) return imgconv::avx2::Bgr8ToHalfRgb(src, dst, n, scale);
  // Offsets 2, 1, 0 turn the stored B, G, R into R, G, B.
  TripletsToHalf(src, 3, 2, 1, 0, dst, n, scale);
}
void Rgb16ToHalfRow(const uint16_t* src, uint16_t* dst, int n, float scale) {
  if (WideRows()) return imgconv::avx2::Rgbx16ToHalfRgb(src, dst, n, scale);
  // Size and offsets count elements of T, here uint16 values, not bytes.
  TripletsToHalf(src, 4, 0, 1, 2, dst, n, scale);
}

// ---------------------------------------------------------------------------
// Rows of the planar sampler

namespace {
// Converts the row's halves in pieces and hands each piece of whole pixels
// to `emit` (first pixel, pixel count, floats).
template <typename Emit>
void ForEachPiece(const ZSampleTask* t, int r, int perPixel, Emit emit) {
  if (t->count <= 0) return;
  const uint16_t* src = t->src + static_cast<std::ptrdiff_t>(r) * t->srcStride;
  // 32 colour pixels or 96 mono ones; emit receives the index of the piece's first pixel because
  // the float buffer restarts at 0 for each piece.
  const int pixelsPerPiece = kPiece / perPixel;
  float piece[kPiece];
  for (int done = 0; done < t->count;) {
    int m = t->count - done < pixelsPerPiece ? t->count - done : pixelsPerPiece;
    ToFloats(src + static_cast<std::ptrdiff_t>(done) * perPixel, piece, m * perPixel);
    emit(done, m, piece);
    done += m;
  }
}

float* OutRow(const ZSampleTask* t, int r) { return t->dst + static_cast<std::ptrdiff_t>(r) * t->dstStride; }

void ChannelRow(const ZSampleTask* t, int r, int channel) {
  float* out = OutRow(t, r);
  ForEachPiece(t, r, 3, [&](int first, int m, const float* f) {
    for (int i = 0; i < m; ++i) out[first + i] = f[3 * i + channel];
  });
}
}  // namespace

void HalfRgbToPlanesRow(const ZSampleTask* t, int r) {
  float* out = OutRow(t, r);
  // Held as ptrdiff_t so that 2 * ps below cannot overflow 32 bits.
  const std::ptrdiff_t ps = t->planeStride;
  ForEachPiece(t, r, 3, [&](int first, int m, const float* f) {
    for (int i = 0; i < m; ++i) {
      out[first + i] = f[3 * i];
      out[first + i + ps] = f[3 * i + 1];
      out[first + i + 2 * ps] = f[3 * i + 2];
    }
  });
}
void HalfRedRow(const ZSampleTask* t, int r) { ChannelRow(t, r, 0); }
void HalfGreenRow(const ZSampleTask* t, int r) { ChannelRow(t, r, 1); }
void HalfBlueRow(const ZSampleTask* t, int r) { ChannelRow(t, r, 2); }

void HalfLumaRow(const ZSampleTask* t, int r) {
  float* out = OutRow(t, r);
  // The parentheses fix the order of the additions; another grouping could round differently in
  // the last bit.
  ForEachPiece(t, r, 3, [&](int first, int m, const float* f) {
    for (int i = 0; i < m; ++i)
      out[first + i] = (0.2126f * f[3 * i] + 0.7152f * f[3 * i + 1]) + 0.0722f * f[3 * i + 2];
  });
}

void HalfMonoRow(const ZSampleTask* t, int r) {
  float* out = OutRow(t, r);
  ForEachPiece(t, r, 1, [&](int first, int m, const float* f) {
    for (int i = 0; i < m; ++i) out[first + i] = f[i];
  });
}
