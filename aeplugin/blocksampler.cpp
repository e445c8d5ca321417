/*
 * Turns blocks of map coordinates into output pixels through one of three samplers. Each sampler
 * writes zeros at once for an image without pixels, replaces unusable coordinates by 0 while a
 * mask remembers them, and clamps positions to the image before GatherPixels reads them into float
 * channel blocks. Clamping comes first so that an element destined for 0 still reads a pixel of
 * the image. Masks and map weight are applied next, and StorePixels converts the result to the
 * depth's own type.
 */
#include "aeplugin/blocksampler.h"

#include <cstring>
#include <initializer_list>

namespace {

// Beyond this magnitude a float has no fraction and tap coordinates collapse;
// past 2^31 the integer conversions fail. Such coordinates, the infinities and
// NaN count as outside.
constexpr float kLargestUsable = 16777215.0f;  // 2^24 - 1

// xs = x where usable, else 0; mask 1 where usable.
void KeepUsable(const FloatBlock& x, FloatBlock& xs, FloatBlock& mask) {
  SetInRange(mask, -kLargestUsable, x, kLargestUsable);
  // The clamp turns NaN into -kLargestUsable, which the mask then zeroes.
  SetClamp(xs, -kLargestUsable, x, kLargestUsable);
  // Infinity times 0 is NaN, so the product needs the clamped value: an infinite x becomes
  // 16777215 and only then 0.
  xs.MulEq(mask);
}

// The map's coordinates with the unusable ones at 0, and the mask of usable
// elements.
void UsableCoordinates(const MapCoordinateBlock& m, FloatBlock& x, FloatBlock& y,
                       FloatBlock& usable) {
  FloatBlock usableY;
  KeepUsable(m.x, x, usable);
  KeepUsable(m.y, y, usableY);
  // One unusable axis rules out the whole element: x = NaN with y = 5 gives the position (0, 5)
  // and usable 0.
  usable.MulEq(usableY);
}

// The factor of Nearest and BiLinear: the map weight kept within 0 to 1 (a
// NaN weight gives 0), so no weight writes NaN or passes full scale, times
// the inside and usable masks.
void WeightFactor(FloatBlock& factor, const FloatBlock& insideX, const FloatBlock& insideY,
                  const FloatBlock& weight, const FloatBlock& usable) {
  FloatBlock kept;
  SetClamp(kept, 0.0f, weight, 1.0f);
  SetMul3(factor, insideX, insideY, kept);
  factor.MulEq(usable);
}

// The gather and store switches treat whatever is neither 8 nor 16 as float, so this test agrees
// with them just for depths 8, 16 and 32.
bool IsIntegerDepth(const BlockSampler& s) { return s.depth != 32; }

bool HasNoPixels(const BlockSampler& s) { return !s.pixels || s.width <= 0 || s.height <= 0; }

void StoreTransparentBlack(const BlockSampler& s, int count, void* out) {
  std::memset(out, 0, size_t(count) * size_t(s.pixelBytes));
}

template <class Channel>
void GatherFrom(const BlockSampler& s, const int64_t* offsets, int n, FloatBlock& r, FloatBlock& g,
                FloatBlock& b, FloatBlock& a) {
  const char* base = static_cast<const char*>(s.pixels);
  for (int i = 0; i < n; ++i) {
    const Channel* p = reinterpret_cast<const Channel*>(base + offsets[i]);
    *a.ElementAt(i) = float(p[0]);
    *r.ElementAt(i) = float(p[1]);
    *g.ElementAt(i) = float(p[2]);
    *b.ElementAt(i) = float(p[3]);
  }
}

// Truncation toward zero, saturated so that no value outside the channel's
// range (or NaN) reaches the conversion.
template <class Channel>
Channel ToChannel(float v, float max) {
  // Negated so that NaN, which fails every ordered comparison, returns here as well.
  if (!(v > 0.0f)) return 0;
  if (v >= max) return Channel(max);
  return Channel(v);
}

template <class Channel>
void StoreTo(const BlockSampler& s, const FloatBlock& r, const FloatBlock& g, const FloatBlock& b,
             const FloatBlock& a, int n, void* out, float max) {
  char* base = static_cast<char*>(out);
  for (int i = 0; i < n; ++i) {
    Channel* p = reinterpret_cast<Channel*>(base + size_t(i) * size_t(s.pixelBytes));
    p[0] = ToChannel<Channel>(*a.ElementAt(i), max);
    p[1] = ToChannel<Channel>(*r.ElementAt(i), max);
    p[2] = ToChannel<Channel>(*g.ElementAt(i), max);
    p[3] = ToChannel<Channel>(*b.ElementAt(i), max);
  }
}

struct Channels {
  FloatBlock r, g, b, a;

  FloatBlock& operator[](int k) { return k == 0 ? r : k == 1 ? g : k == 2 ? b : a; }
};

void Gather(const BlockSampler& s, const FloatBlock& x, const FloatBlock& y, Channels& p) {
  GatherPixels(s, x, y, p.r, p.g, p.b, p.a);
}

void Store(const BlockSampler& s, Channels& p, void* out) {
  StorePixels(s, p.r, p.g, p.b, p.a, out);
}

}  // namespace

void GatherPixels(const BlockSampler& s, const FloatBlock& x, const FloatBlock& y, FloatBlock& r,
                  FloatBlock& g, FloatBlock& b, FloatBlock& a) {
  int64_t offsets[FloatBlock::kCapacity];
  PixelOffsets(offsets, x, y, s.rowBytes, s.pixelBytes);
  const int n = x.Count();
  for (FloatBlock* c : {&r, &g, &b, &a}) c->SetCount(n, 0);
  switch (s.depth) {
    case 8:
      return GatherFrom<uint8_t>(s, offsets, n, r, g, b, a);
    case 16:
      return GatherFrom<uint16_t>(s, offsets, n, r, g, b, a);
    default:
      return GatherFrom<float>(s, offsets, n, r, g, b, a);
  }
}

void StorePixels(const BlockSampler& s, const FloatBlock& r, const FloatBlock& g,
                 const FloatBlock& b, const FloatBlock& a, void* out) {
  const int n = r.Count();
  switch (s.depth) {
    case 8:
      return StoreTo<uint8_t>(s, r, g, b, a, n, out, 255.0f);
    case 16:
      // The limit is the type's range, not full scale, so a 16-bit value of 40000 is stored as it
      // is.
      return StoreTo<uint16_t>(s, r, g, b, a, n, out, 65535.0f);
    default: {
      char* base = static_cast<char*>(out);
      for (int i = 0; i < n; ++i) {
        float* p = reinterpret_cast<float*>(base + size_t(i) * size_t(s.pixelBytes));
        p[0] = *a.ElementAt(i);
        p[1] = *r.ElementAt(i);
        p[2] = *g.ElementAt(i);
        p[3] = *b.ElementAt(i);
      }
    }
  }
}

void SampleNearest(const BlockSampler& s, const MapCoordinateBlock& m, void* out) {
  if (HasNoPixels(s)) return StoreTransparentBlack(s, m.x.Count(), out);
  const float w = float(s.width), h = float(s.height);
  FloatBlock x, y, usable;
  UsableCoordinates(m, x, y, usable);
  FloatBlock rx, ry, insideX, insideY;
  // The masks test the rounded position: at width 100, x = 100.4 rounds to 100, counts as inside
  // and reads column 99, while 100.6 rounds to 101 and gives 0.
  SetRound(rx, x);
  SetRound(ry, y);
  // One pixel past each edge still takes the edge pixel.
  SetInRange(insideX, -1.0f, rx, w);
  SetInRange(insideY, -1.0f, ry, h);
  SetClamp(rx, 0.0f, rx, w - 1.0f);
  SetClamp(ry, 0.0f, ry, h - 1.0f);
  Channels p;
  Gather(s, rx, ry, p);
  FloatBlock factor;
  WeightFactor(factor, insideX, insideY, m.weight, usable);
  // No rounding here, so an integer channel is truncated by the store: 103 at factor 0.5 is 51.5
  // and is written as 51, where SampleBilinear writes 52.
  for (int k = 0; k < 4; ++k) p[k].MulEq(factor);
  Store(s, p, out);
}

void SampleBilinear(const BlockSampler& s, const MapCoordinateBlock& m, void* out) {
  if (HasNoPixels(s)) return StoreTransparentBlack(s, m.x.Count(), out);
  const float wLast = float(s.width) - 1.0f, hLast = float(s.height) - 1.0f;
  FloatBlock x, y, usable;
  UsableCoordinates(m, x, y, usable);
  FloatBlock fx, ix, fy, iy;
  SetSplitFloor(fx, x, ix);
  SetSplitFloor(fy, y, iy);
  FloatBlock x0, x1, y0, y1;
  SetClamp(x0, 0.0f, ix, wLast);
  // In the last column both neighbours clamp to the same pixel, so the blend returns it unchanged.
  // The insideX mask below tests the floor alone: at width 100, x = 99.6 has floor 99 and is kept,
  // while x = -0.25 has floor -1 and gives 0.
  SetAddClamp(x1, 0.0f, ix, 1.0f, wLast);
  SetClamp(y0, 0.0f, iy, hLast);
  SetAddClamp(y1, 0.0f, iy, 1.0f, hLast);
  Channels p00, p10, p01, p11;
  Gather(s, x0, y0, p00);
  Gather(s, x1, y0, p10);
  Gather(s, x0, y1, p01);
  Gather(s, x1, y1, p11);
  FloatBlock insideX, insideY, factor;
  SetInRange(insideX, 0.0f, ix, wLast);
  SetInRange(insideY, 0.0f, iy, hLast);
  WeightFactor(factor, insideX, insideY, m.weight, usable);
  Channels v;
  FloatBlock top, bottom;
  for (int k = 0; k < 4; ++k) {
    SetLerp(top, p00[k], p10[k], fx);
    SetLerp(bottom, p01[k], p11[k], fx);
    SetLerp(v[k], top, bottom, fy);
    if (IsIntegerDepth(s)) {
      SetMulRound(v[k], v[k], factor);
    } else {
      v[k].MulEq(factor);
    }
  }
  Store(s, v, out);
}

void SampleKernel(const BlockSampler& s, const MapCoordinateBlock& m, void* out) {
  if (HasNoPixels(s) || !s.table) return StoreTransparentBlack(s, m.x.Count(), out);
  const float wLast = float(s.width) - 1.0f, hLast = float(s.height) - 1.0f;
  FloatBlock x, y, usable;
  UsableCoordinates(m, x, y, usable);
  FloatBlock px, bx, py, by, entry;
  SetSplitPhase(px, x, s.phases, -float(s.tapOffsetX), bx);
  SetSplitPhase(py, y, s.phases, -float(s.tapOffsetY), by);
  // The table is ordered by y phase, then x phase: with stride 16 and 64 phases, y phase 2 and x
  // phase 3 start at 1024 * 2 + 16 * 3 = 2096. With stride 40 and phases up to 63 the largest
  // start is 163800, which a float holds exactly.
  SetWeightedSum(entry, s.entryStride * s.phases, py, s.entryStride, px);

  // The columns' clamped coordinates and inside masks serve every tap row.
  constexpr int kMaxTaps = 6;
  FloatBlock cx[kMaxTaps], insideX[kMaxTaps];
  // Capped to the arrays' length. The table lookup still steps by s.tapsX, since that is the
  // layout of an entry.
  const int tapsX = s.tapsX < kMaxTaps ? s.tapsX : kMaxTaps;
  const int tapsY = s.tapsY < kMaxTaps ? s.tapsY : kMaxTaps;
  for (int c = 0; c < tapsX; ++c) SetAddClampMask(cx[c], 0.0f, bx, float(c), wLast, insideX[c]);

  Channels acc;
  for (int k = 0; k < 4; ++k) acc[k].Fill(0.0f);
  FloatBlock sum, cy, insideY, w;
  sum.Fill(0.0f);
  Channels p;
  for (int r = 0; r < tapsY; ++r) {
    SetAddClampMask(cy, 0.0f, by, float(r), hLast, insideY);
    // Every tap weight of the row is multiplied by insideY, so this one product removes unusable
    // elements from the sums.
    insideY.MulEq(usable);
    for (int c = 0; c < tapsX; ++c) {
      Gather(s, cx[c], cy, p);
      SetLookup(w, s.table + r * s.tapsX + c, entry);
      SetMul3(w, w, insideX[c], insideY);
      for (int k = 0; k < 4; ++k) SetMulAdd(acc[k], w, p[k], acc[k]);
      sum.AddEq(w);
    }
  }
  FloatBlock inv;
  // Renormalises by the weight that fell inside: a sum of 0.8 gives 1.25. A sum of 0 gives 1, so
  // an element with no tap inside is multiplied by 1 and stays 0.
  SetSafeReciprocal(inv, sum);
  // Not limited to 0 to 1 first, as the other samplers do; the clamp to alphaMax below bounds the
  // result.
  acc.a.MulEq(m.weight);
  for (int k = 0; k < 4; ++k) {
    const float hi = k == 3 ? s.alphaMax : s.colourMax;
    if (IsIntegerDepth(s)) {
      SetMulRoundClamp(acc[k], 0.0f, acc[k], inv, hi);
    } else {
      SetMulClamp(acc[k], 0.0f, acc[k], inv, hi);
    }
  }
  Store(s, acc, out);
}
