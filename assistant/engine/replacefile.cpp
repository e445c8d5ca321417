#include "assistant/engine/replacefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ReplaceFileWith(const char* path, const void* data, size_t size, const char* modeOf) {
  if (!path || !*path) {
    errno = EINVAL;
    return false;
  }
  std::string temp = std::string(path) + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  // mkstemp makes the file private: a file that was there keeps its mode,
  // a new one gets the mode a new file would.
  struct stat old {};
  if (stat(modeOf ? modeOf : path, &old) == 0 && S_ISREG(old.st_mode)) {
    fchmod(fd, old.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  // The reason kept is the first failure's, not the clean-up's.
  bool done = WriteAll(fd, data, size) && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && std::rename(temp.c_str(), path) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    unlink(temp.c_str());
    errno = error;
  }
  return done;
}
