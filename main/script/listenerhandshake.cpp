// The handshake of the assistant's connections.
#include "script/listenerhandshake.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/randombytes.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "script/listener.h"
#include "ui/dlgowner.h"

namespace {

LRESULT ShowNoLinkBox(void* text) {
  std::unique_ptr<std::string> owned(static_cast<std::string*>(text));
  MessageBox(GetDialogOwner(), owned->c_str(), "Quillmere", MB_OK | MB_ICONWARNING);
  return 0;
}

// An assistant's link refused for want of a nonce: said once a run, in the
// error log and a box, for the assistant's chat can only say that its link
// failed.
void SayNoNonce(const std::string& why) {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  auto* text = new std::string("Quillmere could not link Parlune: " + why + ".");
  if (TheErrorLog) ErrorLog::LogStamped(TheErrorLog, text->c_str());
  PostCall(ShowNoLinkBox, text);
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
  uint64_t v = 0;
  std::string why;
  if (!FillRandomBytes(&v, sizeof v, &why)) {
    // A nonce a client could foresee would let it pass for an assistant.
    c->handshake = -1;
    ListenerSendWord(c, "BADCMD");
    SayNoNonce(why);
    return;
  }
  char nonce[24];
  std::snprintf(nonce, sizeof nonce, "%" PRId64, static_cast<int64_t>(v >> 1));  // positive, as "%lld" reads it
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
  if (!FillRandomBytes(&k, 1)) k = 127;  // without random bytes, the longest
  std::this_thread::sleep_for(std::chrono::milliseconds((k & 127) * 8));
  c->handshake = -1;
}
