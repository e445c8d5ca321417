#include "core/base/fileseen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/replacing.h"

namespace {

// Files past this are not hashed again when their identity differs: a
// scene of hundreds of megabytes would be read whole before every save.
// Settings files are far below it.
constexpr off_t kRehashBytes = 16 << 20;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

FileSeen FromStat(const struct stat& st) {
  FileSeen s;
  s.taken = true;
  s.there = S_ISREG(st.st_mode);
  if (!s.there) return s;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime = st.st_mtim;
  return s;
}

// The regular file at `path`, open to read without waiting; -1 for
// anything else (errno ENOENT when nothing is there).
int OpenToLook(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// The hash of the file's bytes, read through `fd` up to `size`: false when
// they cannot be read whole or the file is not that long.
bool HashFile(int fd, off_t size, uint64_t* hash) {
  uint64_t h = SeenHash(nullptr, 0);
  std::vector<unsigned char> buf(1 << 16);
  off_t at = 0;
  for (;;) {
    const ssize_t n = pread(fd, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) h = (h ^ buf[static_cast<size_t>(i)]) * 1099511628211ULL;
    at += n;
    if (at > size) return false;
  }
  *hash = h;
  return at == size;
}

thread_local ReplaceOnlyAsSeen* tGuard = nullptr;

}  // namespace

uint64_t SeenHash(const void* bytes, size_t size) {
  uint64_t h = 14695981039346656037ULL;
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

FileSeen SeeFileOf(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    FileSeen none;
    none.taken = true;
    return none;
  }
  return FromStat(st);
}

FileSeen SeeFile(const char* path) {
  // A look, not a read: stat never opens (a FIFO would not wait anyway), and
  // a file the saver may not read is still told by its identity.
  struct stat st;
  if (!path || !*path || stat(path, &st) != 0) {
    FileSeen none;
    none.taken = true;
    return none;
  }
  return FromStat(st);
}

FileSeen SeeFileRead(const char* path, const void* bytes, size_t size) {
  FileSeen s = SeeFile(path);
  if (s.there) {
    s.hashed = true;
    s.hash = SeenHash(bytes, size);
  }
  return s;
}

SinceSeen CompareWithSeen(const char* path, const FileSeen& seen) {
  if (!seen.taken) return SinceSeen::kSame;
  struct stat st;
  if (!path || stat(path, &st) != 0) {
    // Nothing there (a link to nothing, one that loops): writing loses
    // nothing. A file that cannot be looked at may be anything.
    if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) return SinceSeen::kChanged;
    return seen.there ? SinceSeen::kGone : SinceSeen::kSame;
  }
  // Something that is no regular file (a FIFO, a folder) holds nothing a
  // save would lose; the save refuses it itself.
  if (!S_ISREG(st.st_mode)) return seen.there ? SinceSeen::kGone : SinceSeen::kSame;
  if (!seen.there) return SinceSeen::kChanged;  // made since it was found absent
  // The change time is not asked: a second name, a mode or an attribute
  // given to the file (the save's own backup makes one) writes nothing.
  if (st.st_dev == seen.dev && st.st_ino == seen.ino && st.st_size == seen.size && SameTime(st.st_mtim, seen.mtime))
    return SinceSeen::kSame;
  if (!seen.hashed || st.st_size != seen.size || st.st_size > kRehashBytes) return SinceSeen::kChanged;
  // Touched, or written again with what it held: nothing to lose.
  const int fd = OpenToLook(path);
  uint64_t h = 0;
  const bool same = fd >= 0 && HashFile(fd, st.st_size, &h) && h == seen.hash;
  if (fd >= 0) close(fd);
  return same ? SinceSeen::kSame : SinceSeen::kChanged;
}

bool StillAsSeen(const char* path, const FileSeen& seen) { return CompareWithSeen(path, seen) != SinceSeen::kChanged; }

ReplaceOnlyAsSeen::ReplaceOnlyAsSeen(const char* path)
    : target(FollowedPath(path)), before(SeeFile(target.c_str())), outer(tGuard) {
  tGuard = this;
}

ReplaceOnlyAsSeen::~ReplaceOnlyAsSeen() { tGuard = outer; }

ReplaceOnlyAsSeen* ReplaceOnlyAsSeen::Guarding(const std::string& target) {
  for (ReplaceOnlyAsSeen* g = tGuard; g; g = g->outer)
    if (g->target == target) return g;
  return nullptr;
}

bool ReplaceOnlyAsSeen::MayReplace() {
  if (StillAsSeen(target.c_str(), before)) return true;
  changed = true;
  errno = ESTALE;
  return false;
}

void ReplaceOnlyAsSeen::Replaced(int fd) {
  written = SeeFileOf(fd);
  // A second save within the scope replaces what the first one wrote.
  before = written;
}

namespace {

// "DIR/NAME_edited.EXT": one name a file, which the next keeping aside
// replaces. Two instances saving one settings file keep each other's aside
// at every save (the presets hold the recent scenes): numbered names would
// pile up a copy a save.
std::string NameBeside(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const size_t cut = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) ? dot : path.size();
  return path.substr(0, cut) + "_edited" + path.substr(cut);
}

// A settings file kept aside is read whole first: one past this (another
// program's file of gigabytes in its place) is not, and not written over.
constexpr size_t kAsideBytes = 64 << 20;

// The bytes of the regular file at `fd`, whole; false (errno set) when a
// read fails or they pass kAsideBytes.
bool ReadWhole(int fd, std::string* out) {
  out->clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
    if (out->size() > kAsideBytes) {
      errno = EFBIG;
      return false;
    }
  }
}

}  // namespace

bool KeepChangedAside(const char* path, const FileSeen& seen, const char* what, std::string* keptAs) {
  if (keptAs) keptAs->clear();
  if (!path || !*path || StillAsSeen(path, seen)) return true;
  const std::string file = FollowedPath(path);
  std::string bytes;
  const int fd = OpenToLook(file.c_str());
  const bool read = fd >= 0 && ReadWhole(fd, &bytes);
  const int why = fd < 0 || !read ? errno : 0;
  if (fd >= 0) close(fd);
  const std::string aside = read ? NameBeside(file) : std::string();
  if (!read || aside.empty() || !ReplaceMadeName(aside.c_str(), bytes.data(), bytes.size(), file.c_str())) {
    const int error = why ? why : errno ? errno : EEXIST;
    SaySaveNote(std::string("The ") + what + " " + file +
                " was written by another program since it was read, and could not be kept aside (" +
                std::strerror(error) + "): it is not written over.");
    errno = error;
    return false;
  }
  SaySaveNote(std::string("The ") + what + " " + file +
              " was written by another program since it was read: that file is kept as " +
              aside + ", and this one saved in its place.");
  if (keptAs) *keptAs = aside;
  return true;
}

namespace {

std::mutex gNotedLock;
struct Noting {
  FileSeen seen;
  std::string what;
};

std::map<std::string, Noting>& Noted() {
  static auto* noted = new std::map<std::string, Noting>;  // reached by saves at the very end
  return *noted;
}

// What the save wrote, with its bytes' hash where they are few (a settings
// file): another instance's save of the same bytes is then no change.
constexpr off_t kHashWrittenBytes = 1 << 20;

}  // namespace

void NoteFileSeen(const char* path, const FileSeen& seen, const char* what) {
  if (!path || !*path) return;
  const std::string key = FollowedPath(path);
  std::lock_guard<std::mutex> hold(gNotedLock);
  Noted()[key] = Noting{seen, what ? what : "settings file"};
}

bool NotedFileSeen(const char* path, FileSeen* out) {
  if (!path || !*path) return false;
  const std::string key = FollowedPath(path);
  std::lock_guard<std::mutex> hold(gNotedLock);
  const auto it = Noted().find(key);
  if (it == Noted().end()) return false;
  *out = it->second.seen;
  return true;
}

void ForgetFileSeen(const char* path) {
  if (!path || !*path) return;
  const std::string key = FollowedPath(path);
  std::lock_guard<std::mutex> hold(gNotedLock);
  Noted().erase(key);
}

bool BeforeReplacing(const std::string& target, bool madeName) {
  if (ReplaceOnlyAsSeen* guard = ReplaceOnlyAsSeen::Guarding(target)) return guard->MayReplace();
  if (madeName) return true;
  Noting noted;
  {
    std::lock_guard<std::mutex> hold(gNotedLock);
    const auto it = Noted().find(target);
    if (it == Noted().end()) return true;
    noted = it->second;
  }
  return KeepChangedAside(target.c_str(), noted.seen, noted.what.c_str());
}

void AfterReplacing(const std::string& target, int fd, bool madeName) {
  if (ReplaceOnlyAsSeen* guard = ReplaceOnlyAsSeen::Guarding(target)) guard->Replaced(fd);
  if (madeName) return;
  {
    std::lock_guard<std::mutex> hold(gNotedLock);
    if (Noted().find(target) == Noted().end()) return;
  }
  FileSeen written = SeeFileOf(fd);
  if (written.there && written.size <= kHashWrittenBytes) written.hashed = HashFile(fd, written.size, &written.hash);
  std::lock_guard<std::mutex> hold(gNotedLock);
  const auto it = Noted().find(target);
  if (it != Noted().end()) it->second.seen = written;
}
