#include "ml/nerova_engine/cityhash.h"

#include <cstring>
#include <utility>

namespace CoreML {

namespace {

constexpr uint64_t k0 = 0xc3a5c85c97cb3127ull;
constexpr uint64_t k1 = 0xb492b66fbe98f273ull;
constexpr uint64_t k2 = 0x9ae16a3b2f90404full;
constexpr uint64_t k3 = 0xc949d7c7509e6557ull;

uint64_t fetch64(const char* p) {
  uint8_t b[8];
  std::memcpy(b, p, 8);
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
  return v;
}

uint64_t fetch32(const char* p) {
  uint8_t b[4];
  std::memcpy(b, p, 4);
  return uint64_t(b[0]) | uint64_t(b[1]) << 8 | uint64_t(b[2]) << 16 | uint64_t(b[3]) << 24;
}

uint64_t rotate(uint64_t v, int shift) { return shift == 0 ? v : (v >> shift) | (v << (64 - shift)); }
uint64_t rotateByAtLeast1(uint64_t v, int shift) { return (v >> shift) | (v << ((64 - shift) & 63)); }
uint64_t shiftMix(uint64_t v) { return v ^ (v >> 47); }

uint64_t hashLen16(uint64_t u, uint64_t v) {
  constexpr uint64_t kMul = 0x9ddfea08eb382d69ull;
  uint64_t a = (u ^ v) * kMul;
  a ^= a >> 47;
  uint64_t b = (v ^ a) * kMul;
  b ^= b >> 47;
  return b * kMul;
}

uint64_t hashLen0to16(const char* s, size_t len) {
  if (len > 8) {
    const uint64_t a = fetch64(s), b = fetch64(s + len - 8);
    return hashLen16(a, rotateByAtLeast1(b + len, static_cast<int>(len))) ^ b;
  }
  if (len >= 4) return hashLen16(len + (fetch32(s) << 3), fetch32(s + len - 4));
  if (len > 0) {
    const uint8_t a = s[0], b = s[len >> 1], c = s[len - 1];
    const uint32_t y = uint32_t(a) + (uint32_t(b) << 8);
    const uint32_t z = static_cast<uint32_t>(len) + (uint32_t(c) << 2);
    return shiftMix(y * k2 ^ z * k3) * k2;
  }
  return k2;
}

uint64_t hashLen17to32(const char* s, size_t len) {
  const uint64_t a = fetch64(s) * k1, b = fetch64(s + 8);
  const uint64_t c = fetch64(s + len - 8) * k2, d = fetch64(s + len - 16) * k0;
  return hashLen16(rotate(a - b, 43) + rotate(c, 30) + d, a + rotate(b ^ k3, 20) - c + len);
}

std::pair<uint64_t, uint64_t> weakHashLen32WithSeeds(const char* s, uint64_t a, uint64_t b) {
  const uint64_t w = fetch64(s), x = fetch64(s + 8), y = fetch64(s + 16), z = fetch64(s + 24);
  a += w;
  b = rotate(b + a + z, 21);
  const uint64_t c = a;
  a += x;
  a += y;
  b += rotate(a, 44);
  return {a + z, b + c};
}

uint64_t hashLen33to64(const char* s, size_t len) {
  uint64_t z = fetch64(s + 24);
  uint64_t a = fetch64(s) + (len + fetch64(s + len - 16)) * k0;
  uint64_t b = rotate(a + z, 52);
  uint64_t c = rotate(a, 37);
  a += fetch64(s + 8);
  c += rotate(a, 7);
  a += fetch64(s + 16);
  const uint64_t vf = a + z;
  const uint64_t vs = b + rotate(a, 31) + c;
  a = fetch64(s + 16) + fetch64(s + len - 32);
  z += fetch64(s + len - 8);  // the variant: 1.0.3 assigns here
  b = rotate(a + z, 52);
  c = rotate(a, 37);
  a += fetch64(s + len - 24);
  c += rotate(a, 7);
  a += fetch64(s + len - 16);
  const uint64_t wf = a + z;
  const uint64_t ws = b + rotate(a, 31) + c;
  const uint64_t r = shiftMix((vf + ws) * k2 + (wf + vs) * k0);
  return shiftMix(r * k0 + vs) * k2;
}

}  // namespace

uint64_t cityHash64(const char* s, size_t len) {
  if (len <= 16) return hashLen0to16(s, len);
  if (len <= 32) return hashLen17to32(s, len);
  if (len <= 64) return hashLen33to64(s, len);
  uint64_t x = fetch64(s + len - 40);
  uint64_t y = fetch64(s + len - 16) + fetch64(s + len - 56);
  uint64_t z = hashLen16(fetch64(s + len - 48) + len, fetch64(s + len - 24));
  std::pair<uint64_t, uint64_t> v = weakHashLen32WithSeeds(s + len - 64, len, z);
  std::pair<uint64_t, uint64_t> w = weakHashLen32WithSeeds(s + len - 32, y + k1, x);
  x = x * k1 + fetch64(s);
  len = (len - 1) & ~size_t(63);
  do {
    x = rotate(x + y + v.first + fetch64(s + 8), 37) * k1;
    y = rotate(y + v.second + fetch64(s + 48), 42) * k1;
    x ^= w.second;
    y += v.first + fetch64(s + 40);
    z = rotate(z + w.first, 33) * k1;
    v = weakHashLen32WithSeeds(s, v.second * k1, x + w.first);
    w = weakHashLen32WithSeeds(s + 32, z + y, fetch64(s + 16));
    std::swap(z, x);
    s += 64;
    len -= 64;
  } while (len != 0);
  return hashLen16(hashLen16(v.first, w.first) + shiftMix(y) * k1 + z, hashLen16(v.second, w.second) + x);
}

}  // namespace CoreML
