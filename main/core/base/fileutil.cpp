#include "core/base/fileutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/str.h"
#include "core/base/userfolderenv.h"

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

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

// Said, not only logged: a file of the user's that is not read changes
// what the program does (a key map, a layout, a script not there).
void SaySkipped(const char* path, const char* why) {
  if (!TheErrorLog) return;
  Str text;
  text.Printf("%s is %s: it was skipped.", path, why);
  ErrorLog::Message(TheErrorLog, text);
}

}  // namespace

int OpenRegularFd(const char* path, FileOpenResult* how, int flags, int mode) {
  FileOpenResult dummy;
  FileOpenResult& result = how ? *how : dummy;
  result = FileOpenResult::kAbsent;
  if (!path || !*path) return -1;
  const int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
  if (fd < 0) {
    const int error = errno;
    // A link whose file is gone is there, and was meant: said, not quiet.
    struct stat named {};
    const bool dangling = error == ENOENT && lstat(path, &named) == 0 && S_ISLNK(named.st_mode);
    if ((error == ENOENT || error == ENOTDIR) && !dangling) return -1;
    result = FileOpenResult::kSkipped;
    if (dangling) {
      SaySkipped(path, "a symbolic link to a file that is not there");
      return -1;
    }
    // A socket gives ENXIO, as a FIFO opened for writing with no reader does.
    if (error == ENXIO) {
      SaySkipped(path, "no regular file");
    } else {
      Str why;
      why.Printf("not to be opened (%s)", std::strerror(error));
      SaySkipped(path, why);
    }
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const mode_t kind = st.st_mode;
    close(fd);
    result = FileOpenResult::kSkipped;
    SaySkipped(path, KindOf(kind));
    return -1;
  }
  // Reads and writes of a regular file wait as they always do.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  result = FileOpenResult::kOpened;
  return fd;
}

int (*gReadFaultHook)() = nullptr;

namespace {

// The seam's stream: every read of the descriptor goes through ReadFd.
ssize_t SeamRead(void* cookie, char* buf, size_t n) { return ReadFd(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buf, n); }
int SeamSeek(void* cookie, off64_t* at, int whence) {
  const off_t to = lseek(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), *at, whence);
  if (to < 0) return -1;
  *at = to;
  return 0;
}
int SeamClose(void* cookie) { return close(static_cast<int>(reinterpret_cast<intptr_t>(cookie))); }

FILE* SeamStream(int fd) {
  cookie_io_functions_t io{};
  io.read = SeamRead;
  io.seek = SeamSeek;
  io.close = SeamClose;
  FILE* f = fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "rb", io);
  // Readers fstat the stream's descriptor.
  if (f) f->_fileno = fd;
  return f;
}

}  // namespace

ssize_t ReadFd(int fd, void* buf, size_t n) {
  if (gReadFaultHook) {
    if (const int error = gReadFaultHook()) {
      errno = error;
      return -1;
    }
    if (n > kSeamReadBytes) n = kSeamReadBytes;
  }
  for (;;) {
    const ssize_t got = read(fd, buf, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::string ReadFailedText(const char* path, int error, const char* then) {
  std::string text = std::string(path ? path : "") + " could not be read (" + std::strerror(error ? error : EIO) + ")";
  if (then && *then) text += std::string(": ") + then;
  return text + ".";
}

void SayReadFailed(const char* path, int error, const char* then) {
  if (TheErrorLog) ErrorLog::Message(TheErrorLog, ReadFailedText(path, error, then).c_str());
}

bool ReadAllOf(const char* path, std::string* bytes, const char* then) {
  bytes->clear();
  FILE* f = OpenRegularFile(path);
  if (!f) return false;
  char block[1 << 16];
  for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes->append(block, n);
  const bool failed = std::ferror(f);
  const int error = errno;
  std::fclose(f);
  if (!failed) return true;
  bytes->clear();
  SayReadFailed(path, error, then);
  return false;
}

FILE* OpenReadWhole(const char* path, std::string* bytes, const char* then) {
  return ReadAllOf(path, bytes, then) ? fmemopen(bytes->data(), bytes->size(), "r") : nullptr;
}

FILE* OpenRegularFile(const char* path, FileOpenResult* how) {
  const int fd = OpenRegularFd(path, how);
  if (fd < 0) return nullptr;
  FILE* f = gReadFaultHook ? SeamStream(fd) : fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

FILE* CreateRegularFile(const char* path, const char* mode) {
  const int flags = O_WRONLY | O_CREAT | (mode[0] == 'a' ? O_APPEND : O_TRUNC);
  const int fileMode = NewFileModeIn(path, 0666);
  const int fd = OpenRegularFd(path, nullptr, flags, fileMode);
  if (fd < 0) return nullptr;
  // A log or marker of the programs' own folders that an earlier start
  // made under a looser umask is the user's alone from now on.
  struct stat st {};
  if (fileMode == 0600 && fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077))
    fchmod(fd, 0600);
  FILE* f = fdopen(fd, mode);
  if (!f) close(fd);
  return f;
}

bool ReadFileStart(const char* path, size_t max, std::string* out, FileOpenResult* how) {
  out->clear();
  const int fd = OpenRegularFd(path, how);
  if (fd < 0) return false;
  out->resize(max);
  size_t got = 0;
  while (got < max) {
    const ssize_t n = ReadFd(fd, &(*out)[got], max - got);
    if (n < 0) {
      const int error = errno;
      close(fd);
      out->clear();
      SayReadFailed(path, error);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  out->resize(got);
  return true;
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
      if (std::ferror(f)) SayReadFailed(path, errno);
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
