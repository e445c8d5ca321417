// File handles, attributes, times and copying.
#include "platform/kernel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/fileutil.h"
#include "platform/kernel_pvt.h"

namespace {

constexpr size_t kCopyBlock = 8192;

FILETIME ToFileTime(const timespec& t) {
  uint64_t v = FileTimeFromPosix(t.tv_sec, t.tv_nsec);
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

bool ReadOnlyForOwner(mode_t mode) { return (mode & S_IRUSR) && !(mode & S_IWUSR); }

bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Copies the rest of one descriptor into another; false on a read error or
// a short write.
bool CopyData(int from, int to) {
  char block[kCopyBlock];
  for (;;) {
    ssize_t r = read(from, block, sizeof block);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) return true;
    if (!WriteAll(to, block, static_cast<size_t>(r))) return false;
  }
}

// A new file beside the destination (same folder, so the final rename stays
// within one file system); created exclusively so nothing else is reused.
int CreateTempBeside(const std::string& destination, mode_t mode, std::string* tempPath) {
  static std::atomic<unsigned> counter{0};
  size_t slash = destination.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? destination : destination.substr(slash + 1);
  // Keeps the temporary name within the file system's name limit.
  if (base.size() > 200) base.resize(200);
  for (int attempt = 0; attempt < 100; attempt++) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%d.%u.tmp", static_cast<int>(getpid()), counter++);
    *tempPath = folder + "." + base + suffix;
    int fd = open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

int MacFile::Close() {
  if (fd < 0) return 0;
  int rc = close(fd);
  fd = -1;
  return rc == 0 ? 1 : 0;
}

uint64_t FileTimeFromPosix(int64_t seconds, int64_t nanoseconds) {
  return static_cast<uint64_t>(seconds) * 10000000ull + static_cast<uint64_t>(nanoseconds / 100) +
         kFileTimeEpochOffset;
}

HANDLE CreateFile(const char* path, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
  if (!path) return INVALID_HANDLE_VALUE;
  int flags = O_RDONLY;
  if (access & GENERIC_WRITE) flags = (access & GENERIC_READ) ? O_RDWR : O_WRONLY;
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: break;
  }
  // Created files are plain data: never executable or set-id.
  int fd = open(path, flags | O_CLOEXEC, 0666);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  return MakeHandle(new MacFile(fd));
}

int FileDescriptorOf(HANDLE h) {
  MacObject* obj = HandleObject(h);
  if (!obj || obj->GetKind() != kKindFile) return -1;
  return static_cast<MacFile*>(obj)->fd;
}

DWORD GetFileAttributes(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return INVALID_FILE_ATTRIBUTES;
  DWORD attributes = 0;
  if (ReadOnlyForOwner(st.st_mode)) attributes |= FILE_ATTRIBUTE_READONLY;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  return attributes;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  int fd = FileDescriptorOf(file);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return FALSE;
  if (creation) *creation = ToFileTime(st.st_ctim);
  if (lastAccess) *lastAccess = ToFileTime(st.st_atim);
  if (lastWrite) *lastWrite = ToFileTime(st.st_mtim);
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  if (a->dwHighDateTime != b->dwHighDateTime) return a->dwHighDateTime < b->dwHighDateTime ? -1 : 1;
  if (a->dwLowDateTime != b->dwLowDateTime) return a->dwLowDateTime < b->dwLowDateTime ? -1 : 1;
  return 0;
}

// The copy goes into a temporary file that replaces the destination only when
// complete, so a failed read or a full disk leaves the old destination whole.
BOOL CopyFile(const char* source, const char* destination, BOOL failIfExists) {
  if (!source || !destination) return FALSE;
  std::string target = destination;
  mode_t mode = 0666;
  struct stat st;
  if (stat(destination, &st) == 0) {
    if (S_ISDIR(st.st_mode) || ReadOnlyForOwner(st.st_mode) || failIfExists) return FALSE;
    // Writing through a link reaches the linked file, as truncating it did.
    char resolved[PATH_MAX];
    if (realpath(destination, resolved)) target = resolved;
    mode = st.st_mode & 0777;
  }
  int from = OpenRegularFd(source);
  if (from < 0) return FALSE;
  std::string tempPath;
  int to = CreateTempBeside(target, mode, &tempPath);
  if (to < 0) {
    close(from);
    return FALSE;
  }
  // The umask applied at creation; an existing destination keeps its bits.
  if (mode != 0666) fchmod(to, mode);
  bool ok = CopyData(from, to);
  close(from);
  ok = fsync(to) == 0 && ok;
  ok = close(to) == 0 && ok;
  ok = ok && rename(tempPath.c_str(), target.c_str()) == 0;
  if (!ok) unlink(tempPath.c_str());
  return ok ? TRUE : FALSE;
}
