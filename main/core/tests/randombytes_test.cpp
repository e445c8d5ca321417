// Random bytes where a sandbox refuses the call: each child runs under a
// real seccomp filter, and must end within its time, not spin.
#include "core/base/randombytes.h"

#include <gtest/gtest.h>
#include <errno.h>
#include <sys/syscall.h>

#include <cstring>
#include <string>

#include "core/base/listenerpin.h"
#include "testing/refusedcalls.h"

namespace {

constexpr int kChildSeconds = 20;

// 0 when two draws of 32 bytes came and differ; 1 when a draw failed, 2
// when they are alike.
int TwoDraws() {
  unsigned char a[32], b[32];
  if (!FillRandomBytes(a, sizeof a) || !FillRandomBytes(b, sizeof b)) return 1;
  return std::memcmp(a, b, sizeof a) == 0 ? 2 : 0;
}

TEST(RandomBytesTest, ARefusedCallTakesTheBytesFromTheDevice) {
  const struct {
    const char* what;
    int error;
  } kCases[] = {
      {"no such call", ENOSYS},
      {"not permitted", EPERM},
      {"not ready for good", EAGAIN},
      {"interrupted for good", EINTR},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(RunWithCallsRefused({{SYS_getrandom, c.error}}, TwoDraws, kChildSeconds), 0) << c.what;
}

TEST(RandomBytesTest, APinIsDrawnWithTheCallRefused) {
  const int status = RunWithCallsRefused({{SYS_getrandom, ENOSYS}}, [] {
    std::string one, two;
    if (!DrawListenerPin(&one) || !DrawListenerPin(&two)) return 1;
    return one.size() == 12 && one != two ? 0 : 2;
  }, kChildSeconds);
  EXPECT_EQ(status, 0);
}

// With the device refused too, no bytes: said, and nothing to use.
TEST(RandomBytesTest, WithNoWayToRandomBytesTheFailureIsSaid) {
  const int status = RunWithCallsRefused({{SYS_getrandom, ENOSYS}, {SYS_openat, EACCES}, {SYS_open, EACCES}}, [] {
    unsigned char bytes[16];
    std::memset(bytes, 0x5a, sizeof bytes);
    std::string why;
    if (FillRandomBytes(bytes, sizeof bytes, &why)) return 1;
    for (unsigned char b : bytes)
      if (b != 0) return 2;
    std::string pin = "stale";
    if (DrawListenerPin(&pin) || !pin.empty()) return 3;
    const std::string want = "the system gave no random bytes (getrandom: " + std::string(std::strerror(ENOSYS)) +
                             "; /dev/urandom: " + std::strerror(EACCES) + ")";
    return why == want ? 0 : 4;
  }, kChildSeconds);
  EXPECT_EQ(status, 0);
}

}  // namespace
