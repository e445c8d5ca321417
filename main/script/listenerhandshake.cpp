// The handshake of the assistant's connections.
#include "script/listenerhandshake.h"

#include <sys/random.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "script/listener.h"

namespace {

uint64_t FreshNonce() {
  uint64_t v = 0;
  while (getrandom(&v, sizeof v, 0) != sizeof v) {
  }
  return v >> 1;  // positive, so "%lld" and the reading agree
}

}  // namespace

void ListenerPluQuery(ListenerClient* c) {
  std::string pairing = ListenerStackString(c, 1);
  ListenerPop(c, 1);
  c->pairing = ListenerReadDecimal(pairing);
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
