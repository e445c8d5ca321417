#include "core/base/randombytes.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Tries of a call that was interrupted (EINTR) or not ready (EAGAIN): a
// sandbox answering one of those for good must not hold the caller.
constexpr int kMaxTries = 100;

bool TryAgain(int error, int* tries) { return (error == EINTR || error == EAGAIN) && ++*tries < kMaxTries; }

// 0, or the errno of the call's failure.
int FromCall(unsigned char* p, size_t n) {
  int tries = 0;
  while (n > 0) {
    const ssize_t got = getrandom(p, n, 0);
    if (got > 0) {
      p += got;
      n -= static_cast<size_t>(got);
    } else if (!(got < 0 && TryAgain(errno, &tries))) {
      return got < 0 ? errno : EIO;
    }
  }
  return 0;
}

// 0, or the errno of what failed. Only a character device is read: a
// sandbox may put a plain file or nothing at the name.
int FromDevice(unsigned char* p, size_t n) {
  int tries = 0, fd;
  while ((fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOCTTY)) < 0 && TryAgain(errno, &tries)) {
  }
  if (fd < 0) return errno;
  struct stat st{};
  int error = fstat(fd, &st) != 0 ? errno : S_ISCHR(st.st_mode) ? 0 : ENODEV;
  tries = 0;
  while (error == 0 && n > 0) {
    const ssize_t got = read(fd, p, n);
    if (got > 0) {
      p += got;
      n -= static_cast<size_t>(got);
    } else if (!(got < 0 && TryAgain(errno, &tries))) {
      error = got < 0 ? errno : EIO;
    }
  }
  close(fd);
  return error;
}

}  // namespace

bool FillRandomBytes(void* out, size_t n, std::string* why) {
  auto* p = static_cast<unsigned char*>(out);
  const int call = FromCall(p, n);
  if (call == 0) return true;
  const int device = FromDevice(p, n);
  if (device == 0) return true;
  std::memset(out, 0, n);
  if (why)
    *why = std::string("the system gave no random bytes (getrandom: ") + std::strerror(call) +
           "; /dev/urandom: " + std::strerror(device) + ")";
  return false;
}
