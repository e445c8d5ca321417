#include "core/base/fileutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/base/folders.h"

namespace {

// Whole-file reads are for texts, maps and small binaries; a larger file is
// refused rather than allocated (and a Str length is an int).
constexpr int64_t kMaxWholeFileBytes = (int64_t{1} << 31) - 2;

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochOffset100ns = 116444736000000000ull;

// Opened for reading without waiting: a blocking open of a FIFO waits for
// a writer that may never come.
int OpenNoWait(const char* path) { return path ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1; }

}  // namespace

FILE* OpenRegularFile(const char* path) {
  const int fd = OpenNoWait(path);
  if (fd < 0) return nullptr;
  struct stat st;
  FILE* f = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "rb") : nullptr;
  if (!f) close(fd);
  return f;
}

namespace {

// The file's contents in a malloc'ed buffer with `extra` zero bytes after
// them; null for a missing, unreadable, empty, oversized or not regular
// file.
char* ReadWhole(const char* path, int extra, int64_t* sizeOut) {
  if (sizeOut) *sizeOut = 0;
  FILE* f = OpenRegularFile(path);
  if (!f) return nullptr;
  char* buf = nullptr;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size > 0 && size <= kMaxWholeFileBytes && std::fseek(f, 0, SEEK_SET) == 0) {
    buf = static_cast<char*>(std::malloc(static_cast<size_t>(size) + extra));
    if (buf && std::fread(buf, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
      std::free(buf);
      buf = nullptr;
    }
  }
  std::fclose(f);
  if (!buf) return nullptr;
  if (extra) buf[size] = 0;
  if (sizeOut) *sizeOut = size;
  return buf;
}

}  // namespace

int64_t GetFileSize(const char* path) {
  int fd = OpenNoWait(path);
  if (fd < 0) return 0;
  struct stat st;
  int64_t size = fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  close(fd);
  return size;
}

int GetFileModTime(const char* path, uint64_t* out) {
  *out = 0;
  int fd = OpenNoWait(path);
  if (fd < 0) return 0;
  struct stat st;
  int ok = fstat(fd, &st) == 0;
  close(fd);
  if (!ok) return 0;
  uint64_t t = static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000ull +
               static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100 + kEpochOffset100ns;
  // The high half in the low 32 bits: the layout the image readers keep.
  *out = (t << 32) | (t >> 32);
  return 1;
}

uint64_t FileStampOf(const struct stat& st) {
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u +
         kEpochOffset100ns;
}

bool StatRegularFile(const char* path, struct stat* st) {
  const int fd = OpenNoWait(path);
  if (fd < 0) return false;
  const bool ok = fstat(fd, st) == 0 && S_ISREG(st->st_mode);
  close(fd);
  return ok;
}

int FileExists(const char* path) {
  const int fd = OpenNoWait(path);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

char* ReadFileText(const char* path) { return ReadWhole(path, 1, nullptr); }

char* ReadFileBytes(const char* path, int64_t* size) { return ReadWhole(path, 0, size); }

FILE* OpenPrivateDumpFile(const char* path) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(path, kFlags, 0600);
  if (fd < 0 && errno == EEXIST) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) return nullptr;
    if (unlink(path) != 0) return nullptr;
    fd = open(path, kFlags, 0600);
  }
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "w");
  if (!f) close(fd);
  return f;
}

std::string DumpFilePath(const char* name) {
  return std::string(LogsFolder && *LogsFolder ? LogsFolder : "/tmp") + "/" + name;
}
