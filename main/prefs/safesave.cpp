#include "prefs/safesave.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/fileutil.h"

namespace {
constexpr char kOpenError[] = "Couldn't open output file.";
constexpr char kWriteError[] = "Error writing file contents.";
// The temporary file is the path with this and six random characters.
constexpr char kTempInfix[] = ".tmp-";
}  // namespace

int SaveFileReplacing(const char* path, const char* text, size_t length, Str* error) {
  // A link is kept: the file it points at is the one replaced.
  char* real = realpath(path, nullptr);
  Str target(real ? real : path);
  std::free(real);
  path = target.Text();
  Str temp(path);
  temp.Append(kTempInfix);
  temp.Append("XXXXXX");
  char* name = const_cast<char*>(temp.Text());
  int fd = mkstemp(name);
  if (fd < 0) {
    if (error) error->Set(kOpenError);
    return 0;
  }
  // mkstemp makes the file private. A file that is there keeps its mode (a
  // read-only file stays read-only); a new one gets the usual mode.
  struct stat old;
  if (stat(path, &old) == 0) {
    fchmod(fd, old.st_mode & 07777);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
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

namespace {
// path + ".bad-YYYYMMDD-HHMMSS", with a counter when that is taken.
void AsideName(const char* path, Str* out) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  out->Printf("%s.bad-%s", path, stamp);
  struct stat st;
  for (int n = 2; stat(out->Text(), &st) == 0 && n < 1000; ++n)
    out->Printf("%s.bad-%s-%d", path, stamp, n);
}
}  // namespace

int KeepFileAside(const char* path, Str* keptAs) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return 0;
  Str target;
  AsideName(path, &target);
  if (rename(path, target.Text()) != 0) return 0;
  if (keptAs) *keptAs = target;
  return 1;
}

int KeepFileCopyAside(const char* path, Str* keptAs) {
  if (!path) return 0;
  // Byte for byte: the file may hold anything.
  int64_t size = 0;
  char* bytes = ReadFileBytes(path, &size);
  struct stat st;
  if (!bytes && (stat(path, &st) != 0 || st.st_size != 0)) return 0;
  Str target;
  AsideName(path, &target);
  int ok = SaveFileReplacing(target.Text(), bytes ? bytes : "",
                             bytes ? static_cast<size_t>(size) : 0, nullptr);
  std::free(bytes);
  if (ok && keptAs) *keptAs = target;
  return ok;
}

int RemoveLeftoverTemps(const char* path) {
  if (!path || !path[0]) return 0;
  Str folder(path), prefix;
  const char* slash = std::strrchr(path, '/');
  if (slash) {
    folder.SetMidC(path, 0, static_cast<int>(slash - path) + 1);
    prefix.Set(slash + 1);
  } else {
    folder.Set("./");
    prefix.Set(path);
  }
  prefix.Append(kTempInfix);
  const size_t prefixLen = static_cast<size_t>(prefix.Len());
  DIR* dir = opendir(folder.Text());
  if (!dir) return 0;
  int removed = 0;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, prefix.Text(), prefixLen) != 0 || std::strlen(name) != prefixLen + 6)
      continue;
    Str full(folder);
    full.Append(name);
    struct stat st;
    if (lstat(full.Text(), &st) == 0 && S_ISREG(st.st_mode) && unlink(full.Text()) == 0) removed++;
  }
  closedir(dir);
  return removed;
}
