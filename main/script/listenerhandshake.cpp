// The handshake of the assistant's connections.
#include "script/listenerhandshake.h"

#include <sys/random.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/random.h"
#include "script/listener.h"

namespace {

// Fixed values shared with the assistant's side.
constexpr int kFirstDiscard = 11, kFirstHalfDraws = 7, kSecondHalfDraws = 5;
constexpr int kShiftA = 17, kShiftB = 41;
constexpr int64_t kAddA = 0x3C6EF372, kAddB = 0x1B873593;
constexpr int64_t kModulus1 = 2147483563, kModulus2 = 2147483399;

int32_t Reduce(int64_t value, int64_t modulus) {
  int64_t r = value % (modulus - 1);
  if (r < 0) r += modulus - 1;
  return static_cast<int32_t>(r + 1);  // 1 .. modulus - 1: never a dead state
}

int32_t DrawLast(RRand48* g, int n) {
  int32_t last = 0;
  for (int k = 0; k < n; ++k) last = ShuffledRandom(g);
  return last;
}

int64_t ReadDecimal(const std::string& text) {
  const char* p = text.c_str();
  bool negative = *p == '-';
  if (negative) ++p;
  uint64_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint64_t>(*p++ - '0');
  return static_cast<int64_t>(negative ? (0 - v) : v);
}

uint64_t FreshNonce() {
  uint64_t v = 0;
  while (getrandom(&v, sizeof v, 0) != sizeof v) {
  }
  return v >> 1;  // positive, so "%lld" and the reading agree
}

}  // namespace

std::string ListenerHandshakeAnswer(const std::string& nonceText) {
  const int64_t v = ReadDecimal(nonceText);
  const uint64_t u = static_cast<uint64_t>(v);
  RRand48 g{};
  ShuffledRandomSeed(&g, static_cast<int32_t>(static_cast<uint32_t>(u >> 32) ^ static_cast<uint32_t>(u)));
  DrawLast(&g, kFirstDiscard);
  g.s1 = Reduce(int64_t{g.s1} + static_cast<int64_t>((u >> kShiftA) & 0x7FFFFFFF), kModulus1);
  g.s2 = Reduce(int64_t{g.s2} + static_cast<int64_t>((u >> kShiftB) & 0x7FFFFFFF), kModulus2);
  const uint32_t first = static_cast<uint32_t>(DrawLast(&g, kFirstHalfDraws));
  g.s1 = Reduce(int64_t{g.s1} + kAddA, kModulus1);
  g.s2 = Reduce(int64_t{g.s2} + kAddB, kModulus2);
  const uint32_t second = static_cast<uint32_t>(DrawLast(&g, kSecondHalfDraws));
  char text[20];
  std::snprintf(text, sizeof text, "%08X%08X", first, second);
  return text;
}

void ListenerPluQuery(ListenerClient* c) {
  std::string pairing = ListenerStackString(c, 1);
  ListenerPop(c, 1);
  c->pairing = ReadDecimal(pairing);
  if (!c->expected.empty()) {
    ListenerSendWord(c, "BADCMD");
    return;
  }
  char nonce[24];
  std::snprintf(nonce, sizeof nonce, "%" PRId64, static_cast<int64_t>(FreshNonce()));
  c->expected = ListenerHandshakeAnswer(nonce);
  ListenerSendString(c, nonce);
}

void ListenerPluResponse(ListenerClient* c) {
  std::string answer = ListenerStackString(c, 1);
  ListenerPop(c, 1);
  if (c->expected.empty() || c->handshake == -1) {
    ListenerSendWord(c, "BADCMD");
    return;
  }
  if (answer == c->expected) {
    c->handshake = 1;
    return;
  }
  // A wrong answer costs up to a second, and no later one is heard.
  uint8_t k = 0;
  while (getrandom(&k, 1, 0) != 1) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds((k & 127) * 8));
  c->handshake = -1;
}
