// File handles, attributes, times and copying.
#include "platform/kernel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/fileutil.h"
#include "core/base/replacing.h"
#include "platform/kernel_pvt.h"

namespace {

// Serves Win32-style file calls from POSIX descriptors. CreateFile wraps a descriptor in a MacFile
// behind a HANDLE, and GetFileTime gets it back through FileDescriptorOf, which answers -1 for a
// handle of another kind. File times pass through FileTimeFromPosix and are then split into the
// two halves of a FILETIME. CopyFile works on bare descriptors instead, so it closes its source
// itself.
constexpr size_t kCopyBlock = 8192;

FILETIME ToFileTime(const timespec& t) {
  uint64_t v = FileTimeFromPosix(t.tv_sec, t.tv_nsec);
  // The low 32 bits go first: 0x100000002 becomes low 2, high 1.
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

// Looks at the owner's mode bits alone: 0444 counts as read-only, while 0644 and 0000 do not.
bool ReadOnlyForOwner(mode_t mode) { return (mode & S_IRUSR) && !(mode & S_IWUSR); }

bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    // A zero return counts as failure too, since retrying with n unchanged could loop forever.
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

}  // namespace

int MacFile::Close() {
  if (fd < 0) return 0;
  int rc = close(fd);
  // Cleared even when close fails, so a second Close returns 0 and cannot hit a descriptor number
  // reused since.
  fd = -1;
  return rc == 0 ? 1 : 0;
}

uint64_t FileTimeFromPosix(int64_t seconds, int64_t nanoseconds) {
  // Counts in units of 100 ns: 1 second and 250 ns give 10000002 before the offset is added.
  return static_cast<uint64_t>(seconds) * 10000000ull + static_cast<uint64_t>(nanoseconds / 100) +
         kFileTimeEpochOffset;
}

HANDLE CreateFile(const char* path, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
  if (!path) return INVALID_HANDLE_VALUE;
  int flags = O_RDONLY;
  // Access with neither generic bit set stays read-only.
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
  // A plain writable file yields 0, so failure must be told by INVALID_FILE_ATTRIBUTES, not by
  // zero.
  DWORD attributes = 0;
  if (ReadOnlyForOwner(st.st_mode)) attributes |= FILE_ATTRIBUTE_READONLY;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  return attributes;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  int fd = FileDescriptorOf(file);
  struct stat st;
  // On failure the outputs are left untouched; a caller may pass null for times it does not want.
  if (fd < 0 || fstat(fd, &st) != 0) return FALSE;
  if (creation) *creation = ToFileTime(st.st_ctim);
  if (lastAccess) *lastAccess = ToFileTime(st.st_atim);
  if (lastWrite) *lastWrite = ToFileTime(st.st_mtim);
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  // The high halves decide unless equal; comparing rather than subtracting avoids wraparound.
  if (a->dwHighDateTime != b->dwHighDateTime) return a->dwHighDateTime < b->dwHighDateTime ? -1 : 1;
  if (a->dwLowDateTime != b->dwLowDateTime) return a->dwLowDateTime < b->dwLowDateTime ? -1 : 1;
  return 0;
}

// The copy goes into a temporary file that replaces the destination only when
// complete (core/base/replacing.h), so a failed read or a full disk leaves the
// old destination whole; through a link, the linked file is replaced.
BOOL CopyFile(const char* source, const char* destination, BOOL failIfExists) {
  if (!source || !destination) return FALSE;
  struct stat st;
  // If stat fails, as for a destination that does not exist yet, no refusal applies.
  if (stat(destination, &st) == 0 && (S_ISDIR(st.st_mode) || ReadOnlyForOwner(st.st_mode) || failIfExists))
    return FALSE;
  int from = OpenRegularFd(source);
  if (from < 0) return FALSE;
  ReplacingFile to;
  if (!to.Open(destination)) {
    close(from);
    return FALSE;
  }
  const bool copied = CopyData(from, to.Fd());
  close(from);
  // Commit runs only after a complete copy, and its own failure also returns FALSE.
  return copied && to.Commit() ? TRUE : FALSE;
}
