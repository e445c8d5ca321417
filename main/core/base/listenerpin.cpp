/*
 * Draws a listener PIN, hands it from one program to the next through an environment entry, and
 * parses port words. TakeHandedPin fills the single process-wide string that HandedPin then
 * returns by reference.
 */
#include "core/base/listenerpin.h"

#include <cstdlib>

#include "core/base/randombytes.h"

bool DrawListenerPin(std::string* pin, std::string* why) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.";
  unsigned char bytes[12];
  pin->clear();
  if (!FillRandomBytes(bytes, sizeof bytes, why)) return false;
  for (unsigned char b : bytes) pin->push_back(kAlphabet[b & 63]);  // 256 = 4 x 64: no bias
  return true;
}

namespace {
std::string& Handed() {
  static auto* pin = new std::string;  // read at exit too
  return *pin;
}
}  // namespace

std::string HandedPinEntry(const std::string& pin) { return std::string(kHandedPinVariable) + "=" + pin; }

void TakeHandedPin() {
  const char* pin = std::getenv(kHandedPinVariable);
  if (!pin) return;
  // Copied before unsetenv, since getenv's pointer leads into the environment itself.
  Handed() = pin;
  unsetenv(kHandedPinVariable);
}

const std::string& HandedPin() { return Handed(); }

int ListenerPortWord(const char* word) {
  if (!word || !*word) return 0;
  long value = 0;
  for (const char* p = word; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + (*p - '0');
    // Tested after each digit, so a long word cannot overflow value: "70000" reaches 7000, then
    // 70000, and is refused.
    if (value > 65535) return 0;
  }
  return static_cast<int>(value);
}
