// The derivation of the assistant's handshake answer, shared by the
// listener's check and the assistant's reply.
#include "script/listeneranswer.h"

#include <cstdio>

#include "core/random.h"

namespace {

// Fixed values of the derivation; changing one breaks every assistant.
constexpr int kFirstDiscard = 11, kFirstHalfDraws = 7, kSecondHalfDraws = 5;
constexpr int kShiftA = 17, kShiftB = 41;
constexpr int64_t kAddA = 0x3C6EF372, kAddB = 0x1B873593;
constexpr int64_t kModulus1 = 2147483563, kModulus2 = 2147483399;

// Not a plain remainder: with modulus 7, 5 gives 6, 6 wraps to 1, and -1 gives 6.
int32_t Reduce(int64_t value, int64_t modulus) {
  int64_t r = value % (modulus - 1);
  if (r < 0) r += modulus - 1;
  return static_cast<int32_t>(r + 1);  // 1 .. modulus - 1: never a dead state
}

// Every draw advances the generator, so the discarded ones count too; n of 0 gives 0.
int32_t DrawLast(RRand48* g, int n) {
  int32_t last = 0;
  for (int k = 0; k < n; ++k) last = ShuffledRandom(g);
  return last;
}

}  // namespace

// Stops at the first non-digit, so "12a" reads as 12 and empty text as 0; unsigned arithmetic
// makes overlong numbers wrap modulo 2^64.
int64_t ListenerReadDecimal(const std::string& text) {
  const char* p = text.c_str();
  bool negative = *p == '-';
  if (negative) ++p;
  uint64_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint64_t>(*p++ - '0');
  return static_cast<int64_t>(negative ? (0 - v) : v);
}

std::string ListenerHandshakeAnswer(const std::string& nonceText) {
  const int64_t v = ListenerReadDecimal(nonceText);
  const uint64_t u = static_cast<uint64_t>(v);
  RRand48 g{};
  // Folds both halves of the number into the seed: 0x0000000100000003 gives 2.
  ShuffledRandomSeed(&g, static_cast<int32_t>(static_cast<uint32_t>(u >> 32) ^ static_cast<uint32_t>(u)));
  DrawLast(&g, kFirstDiscard);
  // The sum is taken in 64 bits because state plus a 31-bit value can exceed int32_t.
  g.s1 = Reduce(int64_t{g.s1} + static_cast<int64_t>((u >> kShiftA) & 0x7FFFFFFF), kModulus1);
  g.s2 = Reduce(int64_t{g.s2} + static_cast<int64_t>((u >> kShiftB) & 0x7FFFFFFF), kModulus2);
  const uint32_t first = static_cast<uint32_t>(DrawLast(&g, kFirstHalfDraws));
  // Continues from the state the first half left, so the order and number of draws shape the
  // second.
  g.s1 = Reduce(int64_t{g.s1} + kAddA, kModulus1);
  g.s2 = Reduce(int64_t{g.s2} + kAddB, kModulus2);
  const uint32_t second = static_cast<uint32_t>(DrawLast(&g, kSecondHalfDraws));
  // Holds sixteen zero-padded hex digits and the terminator.
  char text[20];
  std::snprintf(text, sizeof text, "%08X%08X", first, second);
  return text;
}

