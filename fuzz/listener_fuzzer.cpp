// What a local client sends is outside input: the PIN line and then any
// bytes into the tokenizer. The words run here are the stack's, which need
// neither the main thread nor the scene; the stack and the reply buffer
// must stay within their limits whatever arrives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/listener.h"
#include "script/listenerwords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  ListenerPinLine pin;
  size_t used = pin.Feed(bytes, size);
  if (!pin.done() || !pin.Matches("fuzzPIN")) {
    // Fuzz the command phase too when the PIN does not match.
    used = 0;
  }
  ListenerClient client;
  ListenerTokenizer tok(&client);
  auto run = [&client](int code, int) {
    if ((code >= kCmdClearStack && code <= kCmdDepth) || code == kCmdQlVersion) {
      ListenerDispatchCommand(&client, nullptr, code);
    }
  };
  auto endLine = [&client] { client.out.clear(); };
  tok.Feed(bytes + used, size - used, run, endLine);
  if (client.stack.size() > kListenerMaxStack) std::abort();
  for (const StackItem& item : client.stack) {
    if (item.kind == kItemString && item.text.size() > kListenerMaxString) std::abort();
  }
  return 0;
}
