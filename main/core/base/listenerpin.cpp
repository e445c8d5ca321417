#include "core/base/listenerpin.h"

#include <sys/random.h>

void FillRandomBytes(void* out, size_t n) {
  auto* p = static_cast<unsigned char*>(out);
  while (n > 0) {
    const ssize_t got = getrandom(p, n, 0);
    if (got > 0) {
      p += got;
      n -= static_cast<size_t>(got);
    }
  }
}

std::string DrawListenerPin() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.";
  unsigned char bytes[12];
  FillRandomBytes(bytes, sizeof bytes);
  std::string pin;
  for (unsigned char b : bytes) pin.push_back(kAlphabet[b & 63]);  // 256 = 4 x 64: no bias
  return pin;
}

int ListenerPortWord(const char* word) {
  if (!word || !*word) return 0;
  long value = 0;
  for (const char* p = word; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + (*p - '0');
    if (value > 65535) return 0;
  }
  return static_cast<int>(value);
}
