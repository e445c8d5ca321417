#include "prefs/safesave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <ctime>

namespace {
constexpr char kOpenError[] = "Couldn't open output file.";
constexpr char kWriteError[] = "Error writing file contents.";
}  // namespace

int SaveFileReplacing(const char* path, const char* text, size_t length, Str* error) {
  // A link is kept: the file it points at is the one replaced.
  char* real = realpath(path, nullptr);
  Str target(real ? real : path);
  std::free(real);
  path = target.Text();
  Str temp(path);
  temp.Append(".tmp-XXXXXX");
  char* name = const_cast<char*>(temp.Text());
  int fd = mkstemp(name);
  if (fd < 0) {
    if (error) error->Set(kOpenError);
    return 0;
  }
  // mkstemp makes the file private; a preset file gets the usual mode.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  bool ok = true;
  size_t done = 0;
  while (ok && done < length) {
    ssize_t n = write(fd, text + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(name, path) != 0) ok = false;
  if (!ok) {
    unlink(name);
    if (error) error->Set(kWriteError);
    return 0;
  }
  return 1;
}

int KeepFileAside(const char* path, Str* keptAs) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return 0;
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  Str target;
  target.Printf("%s.bad-%s", path, stamp);
  for (int n = 2; stat(target.Text(), &st) == 0 && n < 1000; ++n)
    target.Printf("%s.bad-%s-%d", path, stamp, n);
  if (rename(path, target.Text()) != 0) return 0;
  if (keptAs) *keptAs = target;
  return 1;
}
