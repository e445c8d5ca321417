#include "core/base/replacing.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/base/fileseen.h"
#include "core/base/randombytes.h"
#include "core/base/userfolderenv.h"

namespace {
constexpr int kRandomChars = 6;  // mkstemp's XXXXXX

int (*gStepHook)(const char*) = nullptr;
// Before each step that changes the disk: a test's seam for a kill or a
// failure there (false, errno set, for a step the test fails).
bool Step(const char* what) {
  const int fail = gStepHook ? gStepHook(what) : 0;
  if (fail) errno = fail;
  return fail == 0;
}

int (*gSyncHook)(const char*) = nullptr;
// Whether an fsync or a close that proves a save on the disk answered
// yes (`answer` 0), or the seam's refusal in its place, as a disk that
// fails answers (EIO, ENOSPC, EDQUOT): the call itself is made either way.
bool Confirmed(const char* what, int answer) {
  if (const int fail = gSyncHook ? gSyncHook(what) : 0) {
    errno = fail;
    return false;
  }
  return answer == 0;
}

int (*gLockHook)(int op) = nullptr;
// flock(2), but for a test's seam that answers as a file system with no
// locks does (an errno instead of the lock).
int LockFile(int fd, int op) {
  if (const int fail = gLockHook ? gLockHook(op) : 0) {
    errno = fail;
    return -1;
  }
  return flock(fd, op);
}

// How flock answers where the file system has no locks to give: an NFS
// mount without its lock service, some FUSE file systems. Saves there go
// without the lock rather than not at all.
bool NoLocksHere(int why) { return why == ENOLCK || why == ENOSYS || why == EOPNOTSUPP; }

// Said once a run: with no lock, two programs saving one file no longer
// take turns, which the user may want to know before trusting a share.
void SayNoLocks(const std::string& dir, int why) {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  std::string text = "Files saved in " + dir + " are saved without a lock (" + std::strerror(why) +
                     "): a save there does not wait for another program writing the same file.";
  SaySaveNote(text);
}

long (*gFsTypeHook)(int fd) = nullptr;
// Whether a lock on the file at `fd` is this machine's only: a network file
// system or FUSE (sshfs keeps each mount's locks its own) may have another
// machine's save behind a file whose lock here is free.
bool LocksStayOnThisMachine(int fd) {
  long type = gFsTypeHook ? gFsTypeHook(fd) : 0;
  struct statfs fs;
  if (type == 0) {
    if (fstatfs(fd, &fs) != 0) return true;  // unknown: not provably abandoned
    type = static_cast<long>(fs.f_type);
  }
  switch (static_cast<unsigned long>(type) & 0xffffffffu) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x01021997:  // 9p
    case 0x65735546:  // FUSE (sshfs, bindfs, ntfs-3g and the like)
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x00C36400:  // Ceph
    case 0x0BD00BD0:  // Lustre
    case 0x01161970:  // GFS2
    case 0x7461636F:  // OCFS2
    case 0x73757245:  // Coda
    case 0x564C:      // NCP
      return true;
    default:
      return false;
  }
}

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// FNV-1a of a file's name: what its temporaries' names carry.
uint32_t NameHash(const char* base, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<unsigned char>(base[i])) * 16777619u;
  return h;
}

// The longest name `dir` holds (TempStem cuts a stem to it).
size_t NameMaxOf(const std::string& dir) {
  const long nameMax = pathconf(dir.c_str(), _PC_NAME_MAX);
  return static_cast<size_t>(nameMax <= 0 || nameMax > NAME_MAX ? NAME_MAX : nameMax);
}

// ".<name>.<hash>.tmp-" (or ".old-" for a copy aside): the hash is of the
// whole name, so the stem stays the same file's when a long name is cut to
// fit.
std::string TempStem(const std::string& dir, const std::string& base, const char* kind = "tmp") {
  const uint32_t h = NameHash(base.data(), base.size());
  char tail[32];
  std::snprintf(tail, sizeof tail, ".%08x.%s-", h, kind);
  size_t room = NameMaxOf(dir) - 1 - std::strlen(tail) - kRandomChars;
  return "." + base.substr(0, room) + tail;
}

// mkstemp's characters, whatever the locale.
bool IsMkstempChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool EndsInMkstempChars(const char* name, size_t n) {
  return n >= kRandomChars && std::all_of(name + n - kRandomChars, name + n, IsMkstempChar);
}

// What a name says of being a save's temporary (TempStem's "tmp" kind and
// mkstemp's six characters): a user's file may look alike, so only the
// name TempStem gives is taken.
enum class TempName {
  kNone,     // not the form, or a hash that is not its NAME's
  kOwn,      // ".NAME.xxxxxxxx.tmp-" with NAME's own hash in lower case
  kMaybeCut  // the form at the folder's longest name: NAME may be the start
             // of a longer one, cut to fit, whose hash it carries
};
constexpr size_t kTempTail = 1 + 8 + 5 + kRandomChars;  // ".%08x.tmp-" + XXXXXX

TempName TempNameOf(const char* name, size_t nameMax, uint32_t* hash) {
  const size_t n = std::strlen(name);
  if (n <= kTempTail + 1 || name[0] != '.' || !EndsInMkstempChars(name, n)) return TempName::kNone;
  const char* t = name + n - kTempTail;
  if (t[0] != '.' || std::strncmp(t + 9, ".tmp-", 5) != 0) return TempName::kNone;
  uint32_t h = 0;
  for (int i = 1; i <= 8; ++i) {
    const char c = t[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return TempName::kNone;
    h = h * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  *hash = h;
  if (NameHash(name + 1, static_cast<size_t>(t - name - 1)) == h) return TempName::kOwn;
  return n == nameMax ? TempName::kMaybeCut : TempName::kNone;
}

// kRandomChars letters and digits, as mkstemp's.
std::string RandomChars() {
  static std::atomic<uint64_t> counter{0};
  uint64_t v = 0;
  if (!FillRandomBytes(&v, sizeof v)) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    v = (static_cast<uint64_t>(getpid()) << 40) ^ static_cast<uint64_t>(now.tv_nsec) ^
        (counter++ * 0x9e3779b97f4a7c15ull);
  }
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string out(kRandomChars, 'X');
  for (char& c : out) {
    c = kChars[v % 62];
    v /= 62;
  }
  return out;
}

// The folder `dir`, open to name files in it: names relative to it reach
// a file whose whole path would pass PATH_MAX (a temporary's is longer than
// its file's). -1 when it cannot be opened.
int OpenFolder(const std::string& dir) {
  return open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A new temporary "<stem>XXXXXX" in the folder `dirFd` (whose path is
// `dir`), created with `mode` (the umask or the folder's default ACL
// applies) and locked: another save's sweep may take it before the lock, so
// it is ours only while it still has its name. -1 (errno set) when none
// can be made.
int MakeLockedTemp(int dirFd, const std::string& dir, const std::string& stem, std::string* name,
                   mode_t mode = 0600) {
  for (int tries = 0;; tries++) {
    const std::string base = stem + RandomChars();
    const int fd = Step("create temporary")
                       ? openat(dirFd, base.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode)
                       : -1;
    if (fd < 0 && errno == EEXIST && tries < 100) continue;
    if (fd < 0) return -1;
    *name = dir + "/" + base;
    int locked = 0;
    while ((locked = LockFile(fd, LOCK_EX) == 0 ? 0 : errno) == EINTR) {
    }
    struct stat mine;
    const bool named = fstat(fd, &mine) == 0 && mine.st_nlink > 0;
    if (named && (locked == 0 || NoLocksHere(locked))) {
      // Without a lock no sweep takes it either: a sweep removes only what
      // it holds locked.
      if (locked) SayNoLocks(dir, locked);
      return fd;
    }
    // A sweep took it before the lock (try another name), or the lock
    // failed: the name goes with it, if it is still this file.
    struct stat now;
    if (named && fstatat(dirFd, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == mine.st_dev &&
        now.st_ino == mine.st_ino)
      unlinkat(dirFd, base.c_str(), 0);
    close(fd);
    if (locked && !NoLocksHere(locked)) {
      errno = locked;
      return -1;
    }
    if (tries >= 100) {
      errno = EAGAIN;
      return -1;
    }
  }
}

// The program's own copies of what it writes in place (a file's old
// contents, and its new ones where the file's folder takes no file) live in
// a folder of the user folder that only the user may enter: beside a file
// in a folder others may write, a copy could be read, planted or believed.
constexpr char kCopiesFolder[] = "save copies";
constexpr char kCopyTemp[] = ".copy-";  // a copy being made, named once whole

// What the copies folder could not take, for SaveErrorText: set by the save
// of this thread that failed for it, cleared as the next one opens.
thread_local int tRefusedError = 0;
thread_local std::string tRefusedText;

// `text` is what refused the save with errno, for SaveErrorText to say
// before the system's words.
void NoteRefusedBy(const std::string& text) {
  tRefusedError = errno;
  tRefusedText = text;
}

void NoteRefused(const std::string& folder, const char* what) { NoteRefusedBy(folder + " cannot take " + what); }

// Whether the folder at `dirFd` takes no rename or removal: chattr's
// append-only or immutable attribute. A temporary made there could neither
// be renamed over its file nor removed, by this save or any sweep.
bool TakesNoRename(int dirFd) {
  struct statx sx;
  if (statx(dirFd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, 0, &sx) != 0) return false;
  const uint64_t fixed = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  return (sx.stx_attributes & sx.stx_attributes_mask & fixed) != 0;
}

// Refuses a save into the folder `dir` (open at `dirFd`) that takes no
// rename, before anything is made there: false, errno EPERM and the reason
// noted.
bool TakesRenames(int dirFd, const std::string& dir) {
  if (!TakesNoRename(dirFd)) return true;
  errno = EPERM;
  NoteRefusedBy(dir + " takes no rename (its attributes make it append-only or immutable)");
  return false;
}

// The error of this thread's save that landed but whose flush to the disk
// failed (SaveUnconfirmed), cleared as the next one opens.
thread_local int tUnconfirmedError = 0;

void NoteUnconfirmed(int error) { tUnconfirmedError = error; }

// The copies folder open, its path in `path`; made (0700) when `make` and
// missing (`*made` then true). -1 (errno set) when it cannot be had, or is
// not the saver's own (EACCES): then nothing of a save is kept there.
int OpenCopiesFolder(bool make, std::string* path, bool* made = nullptr) {
  if (made) *made = false;
  // The program's user folder is the one the environment names (the start
  // sets it from the same variables); the model libraries carry this file
  // without the program's folder globals.
  std::string user;
  if (!UserFolderFromEnvironment(&user)) {
    *path = "the user folder";
    errno = ENOENT;
    return -1;
  }
  *path = user + "/" + kCopiesFolder;
  bool madeNow = make && mkdir(path->c_str(), 0700) == 0;
  if (make && !madeNow && errno == ENOENT && MakeFolderPath(user)) madeNow = mkdir(path->c_str(), 0700) == 0;
  if (made) *made = madeNow;
  const int fd = open(path->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || ((st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0)) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

// An unnamed file of the saver's in `dir` (empty: none there), else in the
// copies folder; -1 (errno set, the refusal noted) when neither takes one.
int UnnamedFile(const std::string& dir) {
  const int fd = dir.empty() ? -1 : open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string folder;
  const int copies = OpenCopiesFolder(true, &folder);
  int out = copies < 0 ? -1 : openat(copies, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (out < 0 && copies >= 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    // A file system without unnamed files: a named one, unnamed at once.
    std::string name;
    out = MakeLockedTemp(copies, folder, kCopyTemp, &name);
    if (out >= 0) unlinkat(copies, BaseOf(name).c_str(), 0);
  }
  const int why = errno;
  if (copies >= 0) close(copies);
  errno = why;
  if (out < 0) NoteRefused(folder, "the new contents");
  return out;
}

// FNV-1a, 64 bits, of `size` bytes.
uint64_t Fnv64(const char* bytes, size_t size) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
  return h;
}

// What a copy's name in the copies folder records of the file it belongs
// to: its whole path (the hash of its folder's real path and its name), its
// identity, and the hash of the contents the write puts in it, by which the
// next look knows the file whole. "KEY-DEV-INO-NEWHASH-" in hex, then six
// random characters.
struct CopyRecord {
  uint64_t key = 0, dev = 0, ino = 0, newHash = 0;
};

uint64_t PathKey(const std::string& target) {
  char* real = realpath(DirOf(target).c_str(), nullptr);
  const std::string whole = real ? std::string(real) + "/" + BaseOf(target) : target;
  std::free(real);
  return Fnv64(whole.data(), whole.size());
}

std::string CopyStem(const CopyRecord& r) {
  char stem[96];
  std::snprintf(stem, sizeof stem, "%016llx-%llx-%llx-%016llx-", static_cast<unsigned long long>(r.key),
                static_cast<unsigned long long>(r.dev), static_cast<unsigned long long>(r.ino),
                static_cast<unsigned long long>(r.newHash));
  return stem;
}

// The value of the lower-case hex digit `c`, whatever the locale; -1 for
// any other character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The record in the copy name `name`; false for any other name.
bool ParseCopyName(const char* name, CopyRecord* r) {
  uint64_t* fields[] = {&r->key, &r->dev, &r->ino, &r->newHash};
  const char* at = name;
  for (uint64_t* field : fields) {
    int digits = 0;
    *field = 0;
    for (int v; (v = HexValue(*at)) >= 0 && digits < 16; ++at, ++digits)
      *field = *field * 16 + static_cast<uint64_t>(v);
    if (digits == 0 || *at++ != '-') return false;
  }
  return std::strlen(at) == kRandomChars && EndsInMkstempChars(at, kRandomChars);
}

// The copies folder's index. A copy lives in "i-DEV-INO" (the identity of
// the file it was made of), named by its whole record; an empty marker of
// the same name in "p-KEY" (the hash of the file's path) finds it by path.
// So a file's copies are had by its identity through any of its names,
// after it or its folder is renamed and through a bind mount, and by its
// path where the file there has another identity now (replaced since, or a
// file system whose numbers change across mounts), each with one look at a
// name, never a read of the whole folder, however many copies it holds.
std::string IdentityFolder(uint64_t dev, uint64_t ino) {
  char name[48];
  std::snprintf(name, sizeof name, "i-%llx-%llx", static_cast<unsigned long long>(dev),
                static_cast<unsigned long long>(ino));
  return name;
}

std::string PathFolder(uint64_t key) {
  char name[24];
  std::snprintf(name, sizeof name, "p-%016llx", static_cast<unsigned long long>(key));
  return name;
}

// The index folder `name` in the copies folder `copies`, open; made (0700)
// when `make` and missing, `*made` then true. -1 (errno set) when it cannot
// be had, or is not the saver's own folder.
int OpenIndexFolder(int copies, const std::string& name, bool make, bool* made = nullptr) {
  if (made) *made = false;
  if (make && mkdirat(copies, name.c_str(), 0700) == 0 && made) *made = true;
  const int fd = openat(copies, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_uid != geteuid())) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

// Takes the copy `name` (of `r`) out of the index: its name, its marker,
// and the folders that leaves empty (another copy's keeps its folder).
void RemoveFromIndex(int copies, const CopyRecord& r, const std::string& name) {
  const std::string byIdentity = IdentityFolder(r.dev, r.ino), byPath = PathFolder(r.key);
  for (const std::string* folder : {&byIdentity, &byPath}) {
    const int d = OpenIndexFolder(copies, *folder, false);
    if (d < 0) continue;
    unlinkat(d, name.c_str(), 0);
    close(d);
    unlinkat(copies, folder->c_str(), AT_REMOVEDIR);
  }
}

// The names in the index folder `name` of `copies` (none where it is not
// there); a copy being made that a kill left there goes.
std::vector<std::string> IndexNames(int copies, const std::string& name);

// FNV-1a over the first `size` bytes at `fd`; false (errno set) when they
// cannot be read.
bool HashOf(int fd, off_t size, uint64_t* hash) {
  uint64_t h = 14695981039346656037ull;
  std::vector<unsigned char> buf(1 << 16);
  for (off_t at = 0; at < size;) {
    const ssize_t n = pread(fd, buf.data(), static_cast<size_t>(std::min<off_t>(size - at, buf.size())), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    for (ssize_t i = 0; i < n; ++i) h = (h ^ buf[static_cast<size_t>(i)]) * 1099511628211ull;
    at += n;
  }
  *hash = h ^ static_cast<uint64_t>(size);
  return true;
}

// The copies in the copies folder of the file at `target` that no save
// holds: removed where the file is whole, else kept under a name of their
// own, which are returned (see CheckCutSaves).
std::vector<std::string> JudgeCopies(const std::string& target);
void ForgetCopiesOf(uint64_t dev, uint64_t ino);

}  // namespace

// The folders a batch's saves renamed into, of every thread that joined it.
struct ReplacingBatch::Folders {
  std::mutex lock;
  std::vector<std::string> dirs;
};

namespace {
// On for a thread within a ReplacingBatch, with the batch's folders.
thread_local bool tBatch = false;
thread_local ReplacingBatch::Folders* tBatchFolders = nullptr;
std::atomic<long> gFolderSyncs{0};

// Flushes the folder `dir` to the disk now; false (errno set) when the
// system cannot confirm it. A file system with no flush for folders
// (EINVAL, ENOTSUP) has nothing more to give, and is not a failure.
bool SyncFolderNow(const std::string& dir) {
  const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return false;
  bool ok = Step("sync folder") && Confirmed("sync folder", fsync(d));
  if (!ok && (errno == EINVAL || errno == ENOTSUP)) ok = true;
  const int why = errno;
  close(d);
  errno = why;
  if (ok) gFolderSyncs++;
  return ok;
}

// The same, or within a batch of this thread, noted for the batch's end
// (true: the batch's end says how it went).
bool SyncFolder(const std::string& dir) {
  if (tBatch && tBatchFolders) {
    std::lock_guard<std::mutex> hold(tBatchFolders->lock);
    std::vector<std::string>& dirs = tBatchFolders->dirs;
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    return true;
  }
  return SyncFolderNow(dir);
}

// The temporaries of this process's saves in progress, each with its save.
std::mutex gLiveLock;
std::vector<std::pair<std::string, ReplacingFile*>> gLive;

void SetLive(const std::string& temp, ReplacingFile* file) {
  std::lock_guard<std::mutex> hold(gLiveLock);
  for (auto at = gLive.begin(); at != gLive.end(); ++at)
    if (at->second == file) {
      gLive.erase(at);
      break;
    }
  if (!temp.empty()) gLive.emplace_back(temp, file);
}

ReplacingFile* LiveSaveOf(const std::string& temp) {
  std::lock_guard<std::mutex> hold(gLiveLock);
  for (const auto& live : gLive)
    if (live.first == temp) return live.second;
  return nullptr;
}

// The second names KeepBackup gave files: not names of the file's own.
struct BackupName {
  dev_t dev;
  ino_t ino;
  std::string name;
};
std::vector<BackupName> gBackups;  // under gLiveLock

// The names of the file of `st` that are not backups KeepBackup made.
nlink_t OwnNames(const struct stat& st) {
  std::lock_guard<std::mutex> hold(gLiveLock);
  nlink_t names = st.st_nlink;
  for (auto at = gBackups.begin(); at != gBackups.end();) {
    struct stat b;
    if (lstat(at->name.c_str(), &b) != 0 || b.st_dev != at->dev || b.st_ino != at->ino) {
      at = gBackups.erase(at);  // replaced or gone since
      continue;
    }
    if (at->dev == st.st_dev && at->ino == st.st_ino && names > 1) names--;
    ++at;
  }
  return names;
}

bool InGroup(gid_t gid) {
  if (gid == getegid()) return true;
  gid_t groups[256];
  const int n = getgroups(256, groups);
  return std::find(groups, groups + std::max(n, 0), gid) != groups + std::max(n, 0);
}

// Whether a new file can be given the owner and group of `st`: else a rename
// would make the file the saver's.
bool CanGiveOwner(const struct stat& st) {
  return geteuid() == 0 || (st.st_uid == geteuid() && InGroup(st.st_gid));
}

// How a save of the regular or missing file at `target` goes; `st` and
// `exists` say what is there.
ReplaceWay Decide(const std::string& target, bool refuseReadOnly, struct stat* st, bool* exists,
                  bool* readOnly) {
  *exists = lstat(target.c_str(), st) == 0;
  if (!*exists) return ReplaceWay::kRename;
  // Links that still lead on after every hop go round in a loop.
  if (S_ISLNK(st->st_mode)) {
    errno = ELOOP;
    return ReplaceWay::kRefused;
  }
  // Only a file is written over: a folder, a FIFO, a socket or a device in
  // its place stays as it is.
  if (!S_ISREG(st->st_mode)) {
    errno = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
    return ReplaceWay::kRefused;
  }
  // Renaming over a file its permissions protect would take that away; over
  // another user's, it would take the file itself.
  const bool writable = access(target.c_str(), W_OK) == 0;
  // A file system mounted read-only (a bind mount, a locked stick) takes
  // no save, whoever's the file: said as it is, not as the file's mode.
  if (!writable && errno == EROFS) return ReplaceWay::kRefused;
  if ((refuseReadOnly && ((st->st_mode & 0222) == 0 || !writable)) ||
      (!writable && st->st_uid != geteuid())) {
    *readOnly = true;
    errno = EACCES;
    return ReplaceWay::kRefused;
  }
  return OwnNames(*st) > 1 || !CanGiveOwner(*st) ? ReplaceWay::kInPlace : ReplaceWay::kRename;
}

// How a save of a name the program makes beside a file goes: a link or a
// file there (anyone's, of any names) is replaced by the rename, never
// followed, written through or taken after, so `exists` stays false; a
// folder, FIFO, socket or device is left as it is.
ReplaceWay DecideMadeName(const std::string& name, struct stat* st, bool* exists) {
  *exists = false;
  if (lstat(name.c_str(), st) != 0 || S_ISLNK(st->st_mode) || S_ISREG(st->st_mode)) return ReplaceWay::kRename;
  errno = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
  return ReplaceWay::kRefused;
}

// The extended attributes a replaced file keeps: the user's own and the
// ACL's entries (the mode holds only its owner, mask and other bits).
bool KeptAttribute(const char* name) {
  return std::strncmp(name, "user.", 5) == 0 || std::strcmp(name, "system.posix_acl_access") == 0;
}

// A saved file whose mode is not what it was (or was asked) is said: the
// save did land, but who may read or write it changed.
void SayModeNotHad(const char* path, mode_t got, mode_t want) {
  char text[PATH_MAX + 200];
  std::snprintf(text, sizeof text,
                "%s is saved, but with mode %04o, not %04o: its file system refuses or ignores the mode.",
                path, static_cast<unsigned>(got), static_cast<unsigned>(want));
  SaySaveNote(text);
}

bool AttributeRefused(int why) { return why == ENOTSUP || why == EPERM || why == EACCES; }

// The permission bits `mode` of a file whose access ACL `acl` (the
// kernel's form) is lost, made to grant no one more than the ACL did: a
// named user or group falls to the group's or the others' bits, so both
// keep only what every named entry had (under the mask), and the group's
// are its own entry's, not the mask's.
mode_t ModeWithoutAcl(mode_t mode, const std::string& acl) {
  unsigned group = (mode >> 3) & 7, mask = 7, named = 7;
  for (size_t at = 4; at + 8 <= acl.size(); at += 8) {
    const auto byte = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(acl[at + i])); };
    const unsigned tag = byte(0) | byte(1) << 8, perm = (byte(2) | byte(3) << 8) & 7;
    if (tag == 0x04) group = perm;                   // the owning group
    if (tag == 0x10) mask = perm;                    // the mask
    if (tag == 0x02 || tag == 0x08) named &= perm;  // a named user or group
  }
  named &= mask;
  return (mode & ~static_cast<mode_t>(077)) | static_cast<mode_t>((group & mask & named) << 3) |
         (mode & named & 7);
}

// Gives the file at `fd` the kept extended attributes of the file at
// `from`; false (errno set) when one cannot be given. An access ACL the
// file system will not write is put in `lostAcl` (it is not given).
bool CopyAttributes(const std::string& from, int fd, std::string* lostAcl) {
  std::vector<char> names;
  for (;;) {
    const ssize_t n = listxattr(from.c_str(), nullptr, 0);
    if (n < 0) return errno == ENOTSUP || errno == ENODATA;
    if (n == 0) return true;
    names.resize(static_cast<size_t>(n));
    const ssize_t got = listxattr(from.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // grew since: ask again
  }
  std::vector<char> value;
  for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    if (!KeptAttribute(name)) continue;
    ssize_t n = getxattr(from.c_str(), name, nullptr, 0);
    if (n < 0 && errno == ENODATA) continue;  // gone meanwhile
    if (n < 0) return false;
    value.resize(static_cast<size_t>(n));
    n = getxattr(from.c_str(), name, value.data(), value.size());
    if (n < 0) return false;
    // A file system that holds no user attributes (a FAT stick) or will
    // not write them (a read-only attribute mount answers EACCES or EPERM
    // on the saver's own temporary) loses only a note; an ACL it will not
    // write is left to the caller, whose mode must then grant no more.
    if (fsetxattr(fd, name, value.data(), static_cast<size_t>(n), 0) == 0) continue;
    if (!AttributeRefused(errno)) return false;
    if (std::strcmp(name, "system.posix_acl_access") == 0) lostAcl->assign(value.data(), static_cast<size_t>(n));
  }
  return true;
}

// Gives the file at `fd` the permission bits `mode`. A file system that
// holds no modes (a FAT stick through FUSE answers ENOSYS, the kernel's
// vfat EPERM for what it cannot keep) is not asked, so long as the file as
// it is grants no more than `mode` would.
bool HoldsNoModes(int why) { return why == ENOSYS || why == EPERM || why == ENOTSUP; }

// Asks the mode `want` of the file at `fd` and reads back what it has
// (`got`: a file system may answer chmod and keep its own): chmod's errno,
// 0 when it answered yes, -1 (errno set) when the file cannot be read back.
int TryMode(int fd, mode_t want, mode_t* got) {
  const int why = Step("mode") && fchmod(fd, want) == 0 ? 0 : errno;
  struct stat now;
  if (fstat(fd, &now) != 0) return -1;
  *got = now.st_mode & 07777;
  return why;
}

// Removes the temporary `name` in `dir` when no save holds it (its lock is
// free). A sweep of the whole folder (`anyFile`) takes only what MakeLockedTemp
// made for this user and that no commit has given a mode yet: the saver's
// own regular 0600 file; a user's file of the same form keeps its mode.
bool RemoveIfStale(int dirFd, const char* name, bool anyFile) {
  // Relative to the folder, so a name near PATH_MAX is reached as a save reaches it.
  const int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st, now;
  const bool ours = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    (!anyFile || (st.st_uid == geteuid() && (st.st_mode & 07777) == 0600));
  // The name still the file that was judged, not one put in its place since.
  // A free lock proves a temporary abandoned only where every save's lock
  // is seen here; elsewhere it may be another machine's save in progress.
  const bool removed = ours && !LocksStayOnThisMachine(fd) && LockFile(fd, LOCK_EX | LOCK_NB) == 0 &&
                       fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
                       now.st_ino == st.st_ino && unlinkat(dirFd, name, 0) == 0;
  close(fd);
  return removed;
}

// Whether `name` is the start `cut` (a temporary's NAME at its full length)
// of a name whose hash is `hash`: the file of a temporary whose stem was cut.
bool IsCutFrom(const char* name, const std::string& cut, uint32_t hash) {
  const size_t n = std::strlen(name);
  return n > cut.size() && !cut.compare(0, cut.size(), name, cut.size()) && NameHash(name, n) == hash;
}

void (*gSweepFolderHook)(const char*) = nullptr;

// Removes temporaries of the stem (empty: of any file) that no save holds
// any more.
int RemoveStale(const std::string& dir, const std::string& stem) {
  if (gSweepFolderHook) gSweepFolderHook(dir.c_str());
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  const bool anyFile = stem.empty();
  const size_t nameMax = anyFile ? NameMaxOf(dir) : 0;
  struct Cut {
    std::string name, base;
    uint32_t hash;
  };
  std::vector<Cut> cuts;  // temporaries whose file may be a longer name of the folder
  int removed = 0;
  while (dirent* e = readdir(d)) {
    uint32_t hash = 0;
    if (anyFile) {
      const TempName kind = TempNameOf(e->d_name, nameMax, &hash);
      if (kind == TempName::kMaybeCut)
        cuts.push_back({e->d_name, std::string(e->d_name + 1, std::strlen(e->d_name) - kTempTail - 1), hash});
      if (kind != TempName::kOwn) continue;
    } else if (std::strlen(e->d_name) != stem.size() + kRandomChars ||
               stem.compare(0, stem.size(), e->d_name, stem.size()) ||
               !EndsInMkstempChars(e->d_name, std::strlen(e->d_name))) {
      continue;
    }
    if (RemoveIfStale(dirfd(d), e->d_name, anyFile)) removed++;
  }
  // A cut stem's hash is of the whole name: the temporary is a save's only
  // where a file of the folder has that name (a new file's stays for its
  // own next save, which knows the whole name).
  if (!cuts.empty()) {
    rewinddir(d);
    while (dirent* e = readdir(d))
      for (auto at = cuts.begin(); at != cuts.end(); ++at)
        if (IsCutFrom(e->d_name, at->base, at->hash)) {
          if (RemoveIfStale(dirfd(d), at->name.c_str(), anyFile)) removed++;
          cuts.erase(at);
          break;
        }
  }
  closedir(d);
  return removed;
}
}  // namespace

ReplacingBatch::ReplacingBatch(ReplacingBatch* outer) : was(tBatch), wasFolders(tBatchFolders) {
  // Within a batch of this thread, the outermost one syncs.
  owner = !outer && !(was && wasFolders);
  folders = outer ? outer->folders : owner ? new Folders : wasFolders;
  tBatch = true;
  tBatchFolders = folders;
}

ReplacingBatch::~ReplacingBatch() {
  End();
  if (owner) delete folders;
}

bool ReplacingBatch::End() {
  if (ended) return true;
  ended = true;
  tBatch = was;
  tBatchFolders = wasFolders;
  if (!owner) return true;
  std::vector<std::string> dirs;
  {
    std::lock_guard<std::mutex> hold(folders->lock);
    dirs.swap(folders->dirs);
  }
  // Every folder is flushed, whichever fails: the first failure is said.
  int failed = 0;
  for (const std::string& dir : dirs)
    if (!SyncFolderNow(dir) && !failed) failed = errno ? errno : EIO;
  if (!failed) return true;
  NoteUnconfirmed(failed);
  errno = failed;
  return false;
}

long ReplacingFolderSyncs() { return gFolderSyncs.load(); }

bool SyncFolderOf(const char* path) {
  tUnconfirmedError = 0;
  if (!path || !*path || SyncFolder(DirOf(path))) return true;
  NoteUnconfirmed(errno);
  return false;
}

ReplaceWay WayToReplace(const char* path, bool refuseReadOnly) {
  struct stat st;
  bool exists = false, readOnly = false;
  return Decide(FollowedPath(path), refuseReadOnly, &st, &exists, &readOnly);
}

int RemoveStaleTempsIn(const char* folder) { return folder && *folder ? RemoveStale(folder, std::string()) : 0; }

int RemoveStaleTempsBeside(const char* path) {
  return path && *path ? RemoveStale(DirOf(FollowedPath(path)), std::string()) : 0;
}

void SetSweepFolderHook(void (*hook)(const char* folder)) { gSweepFolderHook = hook; }

bool RemoveStaleTemp(const char* path) {
  if (!path || !*path) return false;
  const std::string name = BaseOf(path);
  if (!EndsInMkstempChars(name.c_str(), name.size())) return false;
  const int dirFd = open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  const bool removed = RemoveIfStale(dirFd, name.c_str(), true);
  close(dirFd);
  return removed;
}

std::string FollowedPath(const char* path) {
  std::string at = path;
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char buf[PATH_MAX];
    ssize_t n = readlink(at.c_str(), buf, sizeof buf - 1);
    if (n <= 0) break;
    std::string link(buf, static_cast<size_t>(n));
    at = link[0] == '/' ? link : DirOf(at) + "/" + link;
  }
  return at;
}


ReplacingFile::~ReplacingFile() { Abort(); }

bool ReplacingFile::Open(const char* path, bool refuseReadOnly) {
  Abort();
  readOnly = inPlace = damaged = madeAsNew = modeNotKept = aclNotKept = false;
  lostAcl.clear();
  aside.clear();
  had = false;
  handOver = awaitingFile = unconfirmed = false;
  tRefusedError = tUnconfirmedError = 0;
  // A name the program makes is replaced as it is: a link planted there
  // is not followed.
  target = madeName ? std::string(path) : FollowedPath(path);
  // A new file of the programs' own folders is the user's alone, whatever
  // the umask; an asked mode stays the caller's.
  if (ownDefault || newMode < 0) {
    ownDefault = InOwnFolders(DirOf(target));
    newMode = ownDefault ? 0600 : -1;
  }
  if (ReplacingFile* owner = LiveSaveOf(target); owner && owner->inPlace) {
    // The owner writes in place and has no temporary to rename over: this
    // save's contents wait in an unnamed file of their own and go to it.
    fd = UnnamedFile(DirOf(owner->target));
    if (fd < 0) return false;
    handOver = true;
    owner->awaitingFile = true;
    return true;
  }
  if (ReplacingFile* owner = LiveSaveOf(target)) owner->awaitingFile = true;
  struct stat st;
  bool exists = false;
  const ReplaceWay way =
      madeName ? DecideMadeName(target, &st, &exists) : Decide(target, refuseReadOnly, &st, &exists, &readOnly);
  if (way == ReplaceWay::kRefused) return false;
  // What killed saves left beside the file goes; the copies of a save
  // killed while writing it in place stay for the next look, or go once
  // this save has made the file whole again (Commit).
  const std::string dir = DirOf(target), stem = TempStem(dir, BaseOf(target));
  if (!tBatch) RemoveStale(dir, stem);
  had = exists && !madeName;
  if (had) {
    hadDev = static_cast<uint64_t>(st.st_dev);
    hadIno = static_cast<uint64_t>(st.st_ino);
  }
  dirFd = OpenFolder(dir);
  if (dirFd < 0) return false;
  if (way == ReplaceWay::kInPlace) return OpenInPlace(dir);
  if (!TakesRenames(dirFd, dir)) return false;
  // A new file gets what open(O_CREAT, 0666) gives there. In a folder that
  // hands down a default ACL the system applies it, not the umask, so the
  // temporary is made with 0666; elsewhere it is made private (0600, which
  // the start's sweep knows a killed save's temporary by) and given the
  // umask's mode at the commit.
  std::string name;
  madeAsNew = !exists && attributesFrom.empty() && newMode < 0 &&
              getxattr(dir.c_str(), "system.posix_acl_default", nullptr, 0) > 0;
  fd = MakeLockedTemp(dirFd, dir, stem, &name, madeAsNew ? 0666 : 0600);
  if (fd < 0) {
    const int why = errno;
    if ((why == EACCES || why == EPERM) && exists && OpenInPlace(dir)) return true;
    // Written in place it would have saved but for the folder of the
    // program's own copies: that is the reason said.
    errno = tRefusedError ? tRefusedError : why;
    return false;
  }
  temp = live = name;
  SetLive(live, this);
  return true;
}

// The file keeps its inode: the new contents wait whole in an unnamed
// temporary file, in the file's folder where it takes one.
bool ReplacingFile::OpenInPlace(const std::string& dir) {
  if (access(target.c_str(), W_OK) != 0) return false;
  fd = UnnamedFile(dir);
  if (fd < 0) return false;
  inPlace = true;
  live = dir + "/" + TempStem(dir, BaseOf(target)) + "inplace";
  SetLive(live, this);
  return true;
}

namespace {
// Copies `size` bytes from `in` to `out`, both from offset 0.
bool CopyBytes(int in, int out, off_t size) {
  std::vector<char> buf(1 << 16);
  for (off_t at = 0; at < size;) {
    const ssize_t n = pread(in, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // cut short meanwhile
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w =
          Step("copy") ? pwrite(out, buf.data() + done, static_cast<size_t>(n - done), at + done) : -1;
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
    at += n;
  }
  return true;
}
}  // namespace

namespace {
// Copies `size` bytes at `out` into the index of `copies` (at `folder`) as
// the copy of `record`, named (in `*named`) only once whole, and its name
// and marker flushed to the disk with the folders made for them (the copies
// folder's own too where `madeCopies`): the copy held locked, or -1 (errno
// set) with nothing of it left.
int PutInIndex(int copies, const std::string& folder, const CopyRecord& record, int out, off_t size,
               bool madeCopies, std::string* named) {
  const std::string byIdentity = IdentityFolder(record.dev, record.ino), byPath = PathFolder(record.key);
  bool madeI = false, renamed = false;
  const int in = OpenIndexFolder(copies, byIdentity, true, &madeI);
  std::string temp;
  const int copy = in < 0 ? -1 : MakeLockedTemp(in, folder + "/" + byIdentity, kCopyTemp, &temp);
  *named = CopyStem(record) + (temp.empty() ? RandomChars() : temp.substr(temp.size() - kRandomChars));
  bool ok = copy >= 0 && CopyBytes(out, copy, size) && Step("sync copy aside") &&
            Confirmed("sync copy aside", fsync(copy)) && Step("name copy aside") &&
            (renamed = renameat(in, BaseOf(temp).c_str(), in, named->c_str()) == 0);
  const int byName = ok ? OpenIndexFolder(copies, byPath, true) : -1;
  const int marker =
      byName < 0 ? -1 : openat(byName, named->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  ok = ok && marker >= 0;
  if (marker >= 0) close(marker);
  // On the disk before the file is written over, batch or none: a copy
  // the system cannot confirm under its name, and that name's folder, may
  // be gone after a crash. The marker is not flushed (a flush of a folder
  // costs a save in place on a disk milliseconds): a crash while the file
  // is written leaves it the same file, found by its identity.
  ok = ok && Step("sync folder") && Confirmed("sync folder", fsync(in)) && (!madeI || SyncFolderNow(folder)) &&
       (!madeCopies || SyncFolderNow(DirOf(folder)));
  const int why = errno;
  if (!ok && renamed) RemoveFromIndex(copies, record, *named);
  if (!ok && !renamed && copy >= 0) unlinkat(in, BaseOf(temp).c_str(), 0);
  if (!ok && in >= 0) unlinkat(copies, byIdentity.c_str(), AT_REMOVEDIR);
  if (!ok && copy >= 0) close(copy);
  if (byName >= 0) close(byName);
  if (in >= 0) close(in);
  errno = why;
  return ok ? copy : -1;
}
}  // namespace

// The old contents of the file at `out` (of `st`), copied aside before it
// is written over, into the copies folder under a name that records the
// file and what its new contents are (given only once the copy is whole
// and on the disk, and held locked until it goes). False (errno set, the
// refusal noted) when a copy cannot be made whole there: the file is then
// not written, as a write that failed or was killed could not be undone.
bool ReplacingFile::KeepAside(int out, const struct stat& st, uint64_t newHash) {
  CopyRecord record;
  record.key = PathKey(target);  // first: realpath leaves errno as it likes
  record.dev = static_cast<uint64_t>(st.st_dev);
  record.ino = static_cast<uint64_t>(st.st_ino);
  record.newHash = newHash;
  std::string folder;
  bool madeCopies = false;
  const int copies = OpenCopiesFolder(true, &folder, &madeCopies);
  int copy = -1;
  std::string named;
  // A look that found an index folder empty may remove it between its
  // making here and the copy's naming (ENOENT): made again.
  for (int tries = 0; copies >= 0 && copy < 0 && tries < 3; ++tries) {
    copy = PutInIndex(copies, folder, record, out, st.st_size, madeCopies, &named);
    if (copy < 0 && errno != ENOENT) break;
  }
  if (copy < 0) {
    const int why = errno;
    if (copies >= 0) close(copies);
    errno = why;
    NoteRefused(folder, "a copy of the old contents");
    return false;
  }
  asideFd = copy;
  copiesFd = copies;
  aside = folder + "/" + IdentityFolder(record.dev, record.ino) + "/" + named;
  return true;
}

namespace {
// The file at `path` open to be written in place, once no other save writes
// it (a save of another process: they would mix); -1 (errno set) when it is
// not a regular file or stays busy.
int OpenToWriteInPlace(const std::string& path) {
  const int out = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (out < 0) return -1;
  struct stat st;
  if (fstat(out, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(out);
    errno = EINVAL;
    return -1;
  }
  for (int waited = 0; LockFile(out, LOCK_EX | LOCK_NB) != 0; waited++) {
    const int why = errno;
    if (why == EINTR) continue;
    // No lock to be had here: written without one, as nothing else there
    // can take turns either.
    if (NoLocksHere(why)) {
      SayNoLocks(DirOf(path), why);
      break;
    }
    if (why != EWOULDBLOCK || waited == 1000) {
      close(out);
      errno = why == EWOULDBLOCK ? EBUSY : why;
      return -1;
    }
    usleep(10000);
  }
  return out;
}
}  // namespace

bool ReplacingFile::CopyInPlace(bool sync) {
  const off_t size = lseek(fd, 0, SEEK_END);
  uint64_t newHash = 0;
  const int out = size >= 0 && HashOf(fd, size, &newHash) ? OpenToWriteInPlace(target) : -1;
  struct stat st;
  // Another writer's file is not written over unasked (fileseen.h).
  const bool asideOk = out >= 0 && BeforeReplacing(target) && fstat(out, &st) == 0 && KeepAside(out, st, newHash);
  bool ok = asideOk && CopyBytes(fd, out, size) && Step("truncate") && ftruncate(out, size) == 0 &&
            (!sync || (Step("sync") && Confirmed("sync in place", fsync(out))));
  if (ok) AfterReplacing(target, out);
  int saved = errno;
  const bool putBack = asideOk && !ok && CopyBytes(asideFd, out, st.st_size) && Step("truncate") &&
                       ftruncate(out, st.st_size) == 0 && Step("sync") &&
                       Confirmed("sync put back", fsync(out));
  damaged = asideOk && !ok && !putBack;
  // Once the file is whole on the disk, with its old contents put back or
  // the new, the copy aside is not needed; a copy that stays (killed here)
  // names the new contents, so the next look knows the file whole.
  if ((ok || putBack) && !aside.empty()) {
    // Not synced: a copy that outlives a crash names the contents the file
    // holds, and the next look removes it.
    CopyRecord record;
    if (Step("remove copy aside") && ParseCopyName(BaseOf(aside).c_str(), &record))
      RemoveFromIndex(copiesFd, record, BaseOf(aside));
    aside.clear();
  }
  if (copiesFd >= 0) close(copiesFd);
  copiesFd = -1;
  // The locks go with the names.
  if (asideFd >= 0) close(asideFd);
  asideFd = -1;
  // A close that fails after the write (a network file system's last
  // word) leaves the new contents, unconfirmed.
  const bool closed = out < 0 || Confirmed("close in place", close(out));
  close(fd);
  fd = -1;
  if (ok && !closed) {
    SetUnconfirmed(errno);
    return false;
  }
  if (!ok) errno = saved;
  return ok;
}

bool ReplacingFile::Commit(bool sync) {
  if (fd < 0) return false;
  tRefusedError = tUnconfirmedError = 0;
  SetLive(std::string(), this);
  live.clear();
  if (handOver) {
    ReplacingFile* owner = LiveSaveOf(target);
    if (!owner) {
      close(fd);
      fd = -1;
      errno = ENOENT;
      return false;
    }
    owner->Adopt(fd);
    fd = -1;
    return true;
  }
  if (awaitingFile && inPlace) {
    // A save of its hand-over name opened and never handed its file over (a
    // failed export): the stream's own bytes are not the file's.
    Abort();
    errno = ECANCELED;
    return false;
  }
  const bool ok = inPlace ? CopyInPlace(sync) : RenameOver(sync);
  const int why = errno;
  if (dirFd >= 0) close(dirFd);
  dirFd = -1;
  // Saved whole: what saves of the file cut short kept of it is not needed.
  if (ok && had && !tBatch) ForgetCopiesOf(hadDev, hadIno);
  errno = why;
  return ok;
}

// Gives the temporary what the file at `from` (of `st`; null: a new file)
// has, or a new file's mode. Where the file system refuses or ignores the
// mode (chmod denied or dropped on a FUSE mount) but takes one at a file's
// creation, the temporary is made again with it; a mode still not had is
// said, and refused where it grants more than the file did.
bool ReplacingFile::GiveAttributes(const struct stat* st, const std::string& from) {
  const bool asked = newMode >= 0;
  // A new file of no asked mode gets what open(O_CREAT, 0666) gives.
  mode_t want = st ? st->st_mode & 07777 : static_cast<mode_t>(newMode) & 07777;
  if (!st && !asked) {
    const mode_t mask = umask(0);
    umask(mask);
    want = 0666 & ~mask;
  }
  for (int pass = 0;; pass++) {
    if (st) {
      // The owner first: a change of owner may clear set-id bits. Decide sent
      // a file whose owner is not ours to give to be written in place.
      if (fchown(fd, st->st_uid, st->st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st->st_gid) != 0)
        errno = 0;
    }
    // The attributes before the mode: a user.* attribute needs a mode that
    // lets the owner write (a 0444 file keeps one), and the mode, set after
    // the ACL, is the ACL's own (its group bits are the mask).
    lostAcl.clear();
    if (!Step("attributes") || (st && !CopyAttributes(from, fd, &lostAcl))) return false;
    if (!lostAcl.empty()) want = ModeWithoutAcl(st->st_mode & 07777, lostAcl);
    mode_t got = 0;
    const int why = TryMode(fd, want, &got);
    if (why < 0) return false;
    if (got == want) return true;
    // Another failure than a file system's refusal fails the save.
    if (why && !HoldsNoModes(why)) {
      errno = why;
      return false;
    }
    // The temporary's creation mode stuck: the file system may take a
    // mode at creation that it refuses later.
    if (pass == 0 && got == 0600 && RemakeTemp(st || asked ? want : 0666)) continue;
    if (!st && !asked) return true;  // what any new file gets there
    // A file system that holds no modes at all (a FAT stick) shows one of
    // its own; a save that would grant more than the file did is refused.
    if (got & ~want) {
      errno = why ? why : EPERM;
      return false;
    }
    SayModeNotKept(got, want);
    return true;
  }
}

// The temporary made again with `mode` at its creation (the umask applies)
// and the bytes written so far; false (errno set) when it cannot be, and
// the first one stays.
bool ReplacingFile::RemakeTemp(mode_t mode) {
  const std::string dir = DirOf(target);
  std::string name;
  const int made = MakeLockedTemp(dirFd, dir, TempStem(dir, BaseOf(target)), &name, mode);
  if (made < 0) return false;
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size < 0 || !CopyBytes(fd, made, size)) {
    const int why = errno;
    unlinkat(dirFd, BaseOf(name).c_str(), 0);
    close(made);
    errno = why;
    return false;
  }
  unlinkat(dirFd, BaseOf(temp).c_str(), 0);
  close(fd);
  fd = made;
  temp = name;
  return true;
}

void ReplacingFile::SayModeNotKept(mode_t got, mode_t want) {
  modeNotKept = true;
  SayModeNotHad(target.c_str(), got, want);
}

bool ReplacingFile::RenameOver(bool sync) {
  bool ok = true;
  const std::string& from = attributesFrom.empty() ? target : attributesFrom;
  struct stat st;
  // Whatever is at a name the program makes is not the file's to take after.
  const bool takesAfter = !madeName || !attributesFrom.empty();
  const bool there = takesAfter && stat(from.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // Made private (the file was there at Open, or a mode is asked): a new
  // file gets the one asked, else the umask's; one made with what the
  // folder's default ACL gives keeps it.
  if ((there || !madeAsNew) && !GiveAttributes(there ? &st : nullptr, from)) ok = false;
  if (ok && sync && (!Step("sync") || !Confirmed("sync", fsync(fd)))) ok = false;
  // The lock on the temporary holds until the rename: a save of the same
  // file that opens meanwhile must not take it for a killed save's.
  // Another writer's file is not written over unasked (fileseen.h).
  if (ok && !BeforeReplacing(target, madeName)) ok = false;
  if (ok && (!Step("rename") ||
             renameat(dirFd, BaseOf(temp).c_str(), dirFd, BaseOf(target).c_str()) != 0))
    ok = false;
  if (ok) AfterReplacing(target, fd, madeName);
  const bool renamed = ok;
  int saved = errno;
  ReplacingFile* owner = ok ? LiveSaveOf(target) : nullptr;
  if (owner) {
    owner->Adopt(fd);  // the owner's save gives it the file's attributes and name
  } else if (!Confirmed("close", close(fd)) && ok) {
    ok = false;
    saved = errno;
  }
  fd = -1;
  if (!renamed) {
    unlinkat(dirFd, BaseOf(temp).c_str(), 0);
    temp.clear();
    errno = saved;
    return false;
  }
  temp.clear();
  if (!lostAcl.empty()) SayAclNotKept();
  if (ok && sync && !owner && !SyncFolder(DirOf(target))) {
    ok = false;
    saved = errno;
  }
  // Past the rename the file is the new one, whatever failed after it.
  if (!ok) SetUnconfirmed(saved);
  return ok;
}

void ReplacingFile::SayAclNotKept() {
  aclNotKept = true;
  struct stat now;
  const unsigned mode = fstatat(dirFd, BaseOf(target).c_str(), &now, 0) == 0 ? now.st_mode & 07777 : 0;
  char text[PATH_MAX + 300];
  std::snprintf(text, sizeof text,
                "%s is saved, but without its ACL, which its file system will not write: the users and groups "
                "it named have only what mode %04o gives them.",
                target.c_str(), mode);
  SaySaveNote(text);
}

void ReplacingFile::SetUnconfirmed(int error) {
  unconfirmed = true;
  NoteUnconfirmed(error);
  errno = error;
}

// A save of this one's temporary by name renamed its file over it: that
// file, with its lock, is the one this save writes and renames now.
void ReplacingFile::Adopt(int newFd) {
  if (fd >= 0) close(fd);
  fd = newFd;
  awaitingFile = false;
}

void ReplacingFile::Abort() {
  if (asideFd >= 0) close(asideFd);
  asideFd = -1;
  if (copiesFd >= 0) close(copiesFd);
  copiesFd = -1;
  if (fd >= 0) close(fd);
  fd = -1;
  SetLive(std::string(), this);
  live.clear();
  if (!temp.empty()) unlinkat(dirFd, BaseOf(temp).c_str(), 0);
  temp.clear();
  if (dirFd >= 0) close(dirFd);
  dirFd = -1;
}

namespace {
// Where a backup at `bak` could not be made (errno set) because another
// user's file is there in a sticky folder, which keeps each user's files
// from the others: said as that, not as the system's bare refusal.
void NoteBackupRefused(const std::string& bak) {
  const int why = errno;
  struct stat at, folder;
  if ((why == EPERM || why == EACCES) && lstat(bak.c_str(), &at) == 0 && at.st_uid != geteuid() &&
      stat(DirOf(bak).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX)) {
    NoteRefusedBy("another user's file is there, which the folder's sticky bit keeps from being replaced");
  }
  errno = why;
}
}  // namespace

bool KeepBackup(const char* path, const char* backup) {
  const std::string file = FollowedPath(path);
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  // The backup's name is the program's: what is there (a link, anyone's
  // file) is replaced by a rename, never followed or written through. One
  // that leads back to the file keeps nothing; one that holds no file (a
  // folder, a FIFO) is left as it is.
  const std::string bak = backup, dir = DirOf(bak);
  struct stat old, led;
  const bool there = lstat(bak.c_str(), &old) == 0;
  if (there && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
    errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    NoteRefusedBy("what is there is no file (a folder, FIFO, socket or device), and is left as it is");
    return false;
  }
  if (bak == file || (there && stat(bak.c_str(), &led) == 0 && led.st_dev == st.st_dev && led.st_ino == st.st_ino)) {
    errno = EINVAL;
    return false;
  }
  // A second name only where the next save renames: one written in place
  // would write through it too.
  struct stat now;
  bool exists = false, readOnly = false;
  const int d =
      Decide(file, false, &now, &exists, &readOnly) == ReplaceWay::kRename ? OpenFolder(dir) : -1;
  if (d >= 0 && !TakesRenames(d, dir)) {
    close(d);
    return false;
  }
  if (d >= 0) {
    std::string name;
    const int made = MakeLockedTemp(d, dir, TempStem(dir, BaseOf(bak)), &name);
    const std::string base = BaseOf(name);
    if (made >= 0) {
      unlinkat(d, base.c_str(), 0);
      close(made);
      if (linkat(AT_FDCWD, file.c_str(), d, base.c_str(), 0) == 0) {
        if (renameat(d, base.c_str(), d, BaseOf(bak).c_str()) == 0) {
          close(d);
          std::lock_guard<std::mutex> hold(gLiveLock);
          gBackups.push_back({st.st_dev, st.st_ino, bak});
          return true;
        }
        unlinkat(d, base.c_str(), 0);
      }
    }
    close(d);
  }
  const int in = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  ReplacingFile copy;
  copy.SetMadeName();
  copy.SetAttributesFrom(file.c_str());
  bool ok = fstat(in, &st) == 0 && copy.Open(bak.c_str()) && CopyBytes(in, copy.Fd(), st.st_size) &&
            copy.Commit();
  const int why = errno;
  close(in);
  errno = why;
  if (!ok) NoteBackupRefused(bak);
  return ok;
}

bool SaveUnconfirmed(int error) { return error != 0 && error == tUnconfirmedError; }

const char* SaveErrorText(int error) {
  if (SaveUnconfirmed(error)) {
    thread_local std::string text;
    text = std::string("saved, but the system could not confirm that it reached the disk: ") + std::strerror(error);
    return text.c_str();
  }
  if (error == EBUSY)
    return "another program is writing the file (it holds a lock on it); try again once it is done";
  // The folder of the program's own copies, not the file's, refused: named,
  // or the reason would seem the file's.
  if (error != 0 && error == tRefusedError) {
    thread_local std::string text;
    text = tRefusedText + ": " + std::strerror(error);
    return text.c_str();
  }
  return std::strerror(error);
}

bool WriteAllTo(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = Step("write") ? write(fd, p, size) : -1;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

namespace {
bool ReplaceWith(const char* path, const void* data, size_t size, const char* attributesOf, bool madeName) {
  if (!path || !*path) {
    errno = EINVAL;
    return false;
  }
  ReplacingFile file;
  if (madeName) file.SetMadeName();
  if (attributesOf) file.SetAttributesFrom(attributesOf);
  // The reason kept is the first failure's, not the clean-up's.
  return file.Open(path) && WriteAllTo(file.Fd(), data, size) && file.Commit();
}
}  // namespace

bool ReplaceFileWith(const char* path, const void* data, size_t size, const char* attributesOf) {
  return ReplaceWith(path, data, size, attributesOf, false);
}

bool ReplaceMadeName(const char* name, const void* data, size_t size, const char* attributesOf) {
  return ReplaceWith(name, data, size, attributesOf, true);
}

int RemoveLeftoverTemps(const char* path) {
  if (!path || !path[0]) return 0;
  const std::string t = FollowedPath(path);
  const std::string dir = DirOf(t), base = BaseOf(t);
  // The temporaries of today's saves: those that no save holds.
  RemoveStale(dir, TempStem(dir, base));
  // Those of earlier versions: `path` + ".tmp-" and six of mkstemp's
  // characters, the saver's own 0600 file as mkstemp made it.
  const std::string old = base + ".tmp-";
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  while (dirent* e = readdir(d)) {
    const size_t n = std::strlen(e->d_name);
    if (n != old.size() + kRandomChars || old.compare(0, old.size(), e->d_name, old.size()) ||
        !EndsInMkstempChars(e->d_name, n))
      continue;
    if (RemoveIfStale(dirfd(d), e->d_name, true)) removed++;
  }
  closedir(d);
  return removed;
}

namespace {
// The replacing file behind each open stream of OpenReplacing.
std::mutex gStreamsLock;
std::vector<std::pair<FILE*, std::unique_ptr<ReplacingFile>>> gStreams;
}  // namespace

FILE* OpenReplacing(const char* path, int newMode) {
  auto file = std::make_unique<ReplacingFile>();
  file->SetNewFileMode(newMode);
  if (!path || !file->Open(path)) return nullptr;
  // The stream has a descriptor of its own: the file's stays open for the
  // flush to the disk after the stream is closed.
  const int fd = fcntl(file->Fd(), F_DUPFD_CLOEXEC, 0);
  FILE* stream = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!stream) {
    const int why = errno;
    if (fd >= 0) close(fd);
    errno = why;
    return nullptr;
  }
  std::lock_guard<std::mutex> hold(gStreamsLock);
  gStreams.emplace_back(stream, std::move(file));
  return stream;
}

const char* ReplacingTempName(FILE* stream) {
  std::lock_guard<std::mutex> hold(gStreamsLock);
  for (const auto& open : gStreams)
    if (open.first == stream) return open.second->HandOverName();
  return nullptr;
}

bool CloseReplacing(FILE* stream, bool keep) {
  if (!stream) return false;
  std::unique_ptr<ReplacingFile> file;
  {
    std::lock_guard<std::mutex> hold(gStreamsLock);
    for (auto at = gStreams.begin(); at != gStreams.end(); ++at)
      if (at->first == stream) {
        file = std::move(at->second);
        gStreams.erase(at);
        break;
      }
  }
  bool ok = std::fflush(stream) == 0 && !std::ferror(stream);
  int why = errno;
  if (std::fclose(stream) != 0 && ok) {
    ok = false;
    why = errno;
  }
  if (!file) {
    errno = EINVAL;
    return false;
  }
  if (!ok || !keep) {
    errno = ok ? 0 : why;
    return false;  // the file's destructor removes the temporary
  }
  return file->Commit();
}

namespace {
// Whether the first `size` bytes at `a` are the `bSize` bytes at `b`.
bool SameBytes(int a, off_t size, int b, off_t bSize) {
  if (size != bSize) return false;
  std::vector<char> x(1 << 16), y(1 << 16);
  for (off_t at = 0; at < size;) {
    const size_t want = static_cast<size_t>(std::min<off_t>(size - at, x.size()));
    if (pread(a, x.data(), want, at) != static_cast<ssize_t>(want) ||
        pread(b, y.data(), want, at) != static_cast<ssize_t>(want) || std::memcmp(x.data(), y.data(), want))
      return false;
    at += static_cast<off_t>(want);
  }
  return true;
}
}  // namespace

std::vector<std::string> CheckCutSaves(const char* path) {
  if (!path || !*path) return {};
  return JudgeCopies(FollowedPath(path));
}

namespace {
// The names in a folder open at `fd` (which stays open); none where it
// cannot be read.
std::vector<std::string> NamesIn(int fd) {
  std::vector<std::string> names;
  const int listed = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* list = listed >= 0 ? fdopendir(listed) : nullptr;
  if (!list) {
    if (listed >= 0) close(listed);
    return names;
  }
  while (dirent* e = readdir(list))
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
  closedir(list);
  return names;
}

std::vector<std::string> IndexNames(int copies, const std::string& name) {
  const int d = OpenIndexFolder(copies, name, false);
  if (d < 0) return {};
  std::vector<std::string> names;
  for (std::string& n : NamesIn(d))
    if (n.compare(0, std::strlen(kCopyTemp), kCopyTemp) == 0)
      RemoveIfStale(d, n.c_str(), true);  // a copy a kill cut short while it was made
    else
      names.push_back(std::move(n));
  close(d);
  return names;
}

// The copy `name` of `r` in the index, open (O_NONBLOCK, never a link);
// -1 where it is gone or no regular file.
int OpenCopy(int copies, const CopyRecord& r, const std::string& name) {
  const int d = OpenIndexFolder(copies, IdentityFolder(r.dev, r.ino), false);
  const int in = d < 0 ? -1 : openat(d, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (d >= 0) close(d);
  struct stat st;
  if (in >= 0 && (fstat(in, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(in);
    return -1;
  }
  return in;
}

// What a copy's lock says: no save holds it (kFree, taken now), a save does
// (kHeld), or nothing can be known (kUnprovable: a user folder on a network
// file system or FUSE, where another machine's save may hold it, or no
// locks to be had).
enum class CopyLock { kFree, kHeld, kUnprovable };
CopyLock LockCopy(int in) {
  if (LocksStayOnThisMachine(in)) return CopyLock::kUnprovable;
  if (LockFile(in, LOCK_EX | LOCK_NB) == 0) return CopyLock::kFree;
  return NoLocksHere(errno) ? CopyLock::kUnprovable : CopyLock::kHeld;
}

// Whether the file at `target` is whole by the copy `in` of `r`: still the
// file the copy was made of (not one put in its place since), with the new
// contents or the old.
bool WholeBy(const std::string& target, const CopyRecord& r, int in) {
  const int file = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat fs, cs;
  uint64_t hash = 0;
  const bool whole = file >= 0 && fstat(file, &fs) == 0 && S_ISREG(fs.st_mode) && fstat(in, &cs) == 0 &&
                     static_cast<uint64_t>(fs.st_dev) == r.dev && static_cast<uint64_t>(fs.st_ino) == r.ino &&
                     ((HashOf(file, fs.st_size, &hash) && hash == r.newHash) ||
                      SameBytes(file, fs.st_size, in, cs.st_size));
  if (file >= 0) close(file);
  return whole;
}

// Copies that an earlier version kept flat in the copies folder (a record's
// name there) go into the index, once a run for each copies folder: the
// only read of the whole folder, and not a save's.
void IndexEarlierCopies(int copies, const std::string& folder) {
  static std::mutex lock;
  static std::vector<std::string> done;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (std::find(done.begin(), done.end(), folder) != done.end()) return;
    done.push_back(folder);
  }
  for (const std::string& name : NamesIn(copies)) {
    CopyRecord r;
    if (name.compare(0, std::strlen(kCopyTemp), kCopyTemp) == 0) {
      RemoveIfStale(copies, name.c_str(), true);
      continue;
    }
    if (!ParseCopyName(name.c_str(), &r)) continue;
    const int in = openat(copies, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    const bool free = in >= 0 && fstat(in, &st) == 0 && S_ISREG(st.st_mode) && LockCopy(in) == CopyLock::kFree;
    const int byIdentity = free ? OpenIndexFolder(copies, IdentityFolder(r.dev, r.ino), true) : -1;
    const int byPath = byIdentity >= 0 ? OpenIndexFolder(copies, PathFolder(r.key), true) : -1;
    const int marker =
        byPath < 0 ? -1 : openat(byPath, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool marked = marker >= 0 || (byPath >= 0 && errno == EEXIST);
    if (marker >= 0) close(marker);
    // Not moved where the marker's name cannot be confirmed; a move not
    // confirmed leaves the copy under one name or the other, found either way.
    if (marked && Confirmed("sync folder", fsync(byPath))) {
      renameat(copies, name.c_str(), byIdentity, name.c_str());
      fsync(byIdentity);
    }
    for (const int fd : {byPath, byIdentity, in})
      if (fd >= 0) close(fd);
  }
}

// The copy `name` of `r` judged for the file at `target` (see
// CheckCutSaves); a copy told is put in `told`.
void JudgeCopy(int copies, const std::string& folder, const std::string& target, const CopyRecord& r,
               const std::string& name, std::vector<std::string>* told) {
  const int in = OpenCopy(copies, r, name);
  if (in < 0) {
    // A marker whose copy is gone (a kill between the two removals).
    if (errno == ENOENT) RemoveFromIndex(copies, r, name);
    return;
  }
  const CopyLock lock = LockCopy(in);
  if (lock == CopyLock::kHeld) {
    close(in);
    return;
  }
  const std::string indexed = folder + "/" + IdentityFolder(r.dev, r.ino) + "/" + name;
  if (WholeBy(target, r, in)) {
    if (lock == CopyLock::kFree) RemoveFromIndex(copies, r, name);
  } else if (lock == CopyLock::kUnprovable) {
    // Maybe another machine's save in progress: offered where it is,
    // never moved or removed.
    told->push_back(indexed);
  } else {
    // Cut short, or changed since: neither is written over. Shown under a
    // name of its own, a second name so that no file there is replaced,
    // and out of the index only once that name is on the disk.
    constexpr char kShown[] = ".before-cut-save-";
    const std::string base = BaseOf(target);
    const std::string shown = base.substr(0, NAME_MAX - std::strlen(kShown) - kRandomChars) + kShown +
                              name.substr(name.size() - kRandomChars);
    const int d = OpenIndexFolder(copies, IdentityFolder(r.dev, r.ino), false);
    struct stat copy, there;
    // Shown already by a look whose flush failed: the same copy.
    const bool linked = d >= 0 && (linkat(d, name.c_str(), copies, shown.c_str(), 0) == 0 ||
                                   (errno == EEXIST && fstat(in, &copy) == 0 &&
                                    fstatat(copies, shown.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                                    there.st_dev == copy.st_dev && there.st_ino == copy.st_ino));
    if (d >= 0) close(d);
    if (linked && SyncFolderNow(folder)) {
      RemoveFromIndex(copies, r, name);
    } else if (linked) {
      SaySaveNote("The copy " + folder + "/" + shown + " of " + target + " is kept, but the system could not " +
                  "confirm its name on the disk: " + std::strerror(errno) + "; it is kept under " + indexed +
                  " as well.");
    }
    told->push_back(linked ? folder + "/" + shown : indexed);
  }
  close(in);
}

std::vector<std::string> JudgeCopies(const std::string& target) {
  std::vector<std::string> told;
  std::string folder;
  const int copies = OpenCopiesFolder(false, &folder);
  if (copies < 0) return told;
  IndexEarlierCopies(copies, folder);
  // By the identity of the file there now, then by its path: each copy once.
  std::vector<std::string> folders;
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    folders.push_back(IdentityFolder(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)));
  folders.push_back(PathFolder(PathKey(target)));
  std::vector<std::string> seen;
  for (const std::string& index : folders) {
    for (const std::string& name : IndexNames(copies, index)) {
      CopyRecord r;
      if (!ParseCopyName(name.c_str(), &r) || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
      seen.push_back(name);
      JudgeCopy(copies, folder, target, r, name, &told);
    }
    // Left empty by a kill between its making and the copy's naming.
    unlinkat(copies, index.c_str(), AT_REMOVEDIR);
  }
  close(copies);
  return told;
}

// Takes out of the index the copies of the file of identity `dev` and
// `ino`, which a save has just made whole again: those no save holds, where
// a lock can prove it.
void ForgetCopiesOf(uint64_t dev, uint64_t ino) {
  std::string folder;
  const int copies = OpenCopiesFolder(false, &folder);
  if (copies < 0) return;
  for (const std::string& name : IndexNames(copies, IdentityFolder(dev, ino))) {
    CopyRecord r;
    if (!ParseCopyName(name.c_str(), &r) || r.dev != dev || r.ino != ino) continue;
    const int in = OpenCopy(copies, r, name);
    if (in >= 0 && LockCopy(in) == CopyLock::kFree) RemoveFromIndex(copies, r, name);
    if (in >= 0) close(in);
  }
  unlinkat(copies, IdentityFolder(dev, ino).c_str(), AT_REMOVEDIR);
  close(copies);
}
}  // namespace

void SetReplacingStepHook(int (*hook)(const char*)) { gStepHook = hook; }

void SetReplacingLockHook(int (*hook)(int op)) { gLockHook = hook; }

void SetReplacingSyncHook(int (*hook)(const char* what)) { gSyncHook = hook; }

bool GiveNewFileMode(int fd, mode_t mode, const char* path) {
  mode_t got = 0;
  const int why = TryMode(fd, mode, &got);
  if (why < 0) return false;
  if (got == mode) return true;
  if (why && !HoldsNoModes(why)) {
    errno = why;
    return false;
  }
  SayModeNotHad(path, got, mode);
  return true;
}

void SetReplacingFsTypeHook(long (*hook)(int fd)) { gFsTypeHook = hook; }
