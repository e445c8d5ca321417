#include "core/base/replacing.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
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
  if (getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v)) {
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

// An unnamed file of the saver's in `dir` (empty: none there), else in
// TMPDIR; -1 (errno set) when neither takes one.
int UnnamedFile(const std::string& dir) {
  const int fd = dir.empty() ? -1 : open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  const char* tmp = std::getenv("TMPDIR");
  return open(tmp && *tmp ? tmp : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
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
    struct stat mine;
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &mine) == 0 && mine.st_nlink > 0) return fd;
    close(fd);
    if (tries >= 100) {
      errno = EAGAIN;
      return -1;
    }
  }
}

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

// The copy aside of a file written in place: ".NAME.XXXXXXXX.old-" with the
// hash of the new contents (16 hex digits), "-" and six characters.
constexpr char kNoHash[] = "old-0000000000000000";
std::string AsideStem(const std::string& dir, const std::string& base, uint64_t newHash) {
  char kind[32];
  std::snprintf(kind, sizeof kind, "old-%016llx", static_cast<unsigned long long>(newHash));
  return TempStem(dir, base, kind);
}

// The copies aside `names` (in the folder of `target`) that no save holds:
// removed where the file is whole, else kept under a name of their own,
// which are returned (see CheckCutSaves).
std::vector<std::string> JudgeAsides(const std::string& target, const std::vector<std::string>& names);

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

void SyncFolder(const std::string& dir) {
  if (tBatch && tBatchFolders) {
    std::lock_guard<std::mutex> hold(tBatchFolders->lock);
    std::vector<std::string>& dirs = tBatchFolders->dirs;
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    return;
  }
  const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return;
  if (Step("sync folder") && fsync(d) == 0) gFolderSyncs++;
  close(d);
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

// The extended attributes a replaced file keeps: the user's own and the
// ACL's entries (the mode holds only its owner, mask and other bits).
bool KeptAttribute(const char* name) {
  return std::strncmp(name, "user.", 5) == 0 || std::strcmp(name, "system.posix_acl_access") == 0;
}

// Gives the file at `fd` the kept extended attributes of the file at
// `from`; false (errno set) when one cannot be given.
bool CopyAttributes(const std::string& from, int fd) {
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
    // A file system that holds no user attributes (a FAT stick) loses only
    // a note; an ACL it cannot hold may deny someone, and fails the save.
    if (fsetxattr(fd, name, value.data(), static_cast<size_t>(n), 0) != 0 &&
        (errno != ENOTSUP || std::strncmp(name, "user.", 5) != 0))
      return false;
  }
  return true;
}

// Gives the file at `fd` the permission bits `mode`. A file system that
// holds no modes (a FAT stick through FUSE answers ENOSYS, the kernel's
// vfat EPERM for what it cannot keep) is not asked, so long as the file as
// it is grants no more than `mode` would.
bool HoldsNoModes(int why) { return why == ENOSYS || why == EPERM || why == ENOTSUP; }

bool SetMode(int fd, mode_t mode) {
  if (Step("mode") && fchmod(fd, mode) == 0) return true;
  const int why = errno;
  struct stat st;
  if (HoldsNoModes(why) && fstat(fd, &st) == 0 &&
      (st.st_mode & 0777 & ~mode) == 0)
    return true;
  errno = why;
  return false;
}

// Whether `name` is a copy aside of the file whose copies start as `zero`
// (AsideStem with a hash of 0) does.
bool IsAsideName(const char* name, const std::string& zero) {
  const size_t at = zero.size() - std::strlen(kNoHash + 3);  // where the hash starts
  return std::strlen(name) == zero.size() + kRandomChars && !zero.compare(0, at, name, at) &&
         name[at + 16] == '-' &&
         std::all_of(name + at, name + at + 16, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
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
  const bool removed = ours && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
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
// any more; in the same pass, the names of the copies aside starting as
// `asideZero` (see IsAsideName) go to `asides`.
int RemoveStale(const std::string& dir, const std::string& stem, const std::string& asideZero = std::string(),
                std::vector<std::string>* asides = nullptr) {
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
    if (asides && IsAsideName(e->d_name, asideZero)) asides->push_back(e->d_name);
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
  tBatch = was;
  tBatchFolders = wasFolders;
  if (!owner) return;
  std::vector<std::string> dirs;
  {
    std::lock_guard<std::mutex> hold(folders->lock);
    dirs.swap(folders->dirs);
  }
  delete folders;
  for (const std::string& dir : dirs) SyncFolder(dir);
}

long ReplacingFolderSyncs() { return gFolderSyncs.load(); }

void SyncFolderOf(const char* path) {
  if (path && *path) SyncFolder(DirOf(path));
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
  readOnly = inPlace = damaged = madeAsNew = false;
  aside.clear();
  kept.clear();
  handOver = awaitingFile = false;
  target = FollowedPath(path);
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
  const ReplaceWay way = Decide(target, refuseReadOnly, &st, &exists, &readOnly);
  if (way == ReplaceWay::kRefused) return false;
  // What a save killed while writing in place left is judged before this
  // one changes the file, in the pass that sweeps killed saves' temporaries
  // (a save in place leaves one too, when killed copying the old contents).
  const std::string dir = DirOf(target), stem = TempStem(dir, BaseOf(target));
  if (!tBatch) {
    std::vector<std::string> asides;
    RemoveStale(dir, stem, AsideStem(dir, BaseOf(target), 0), exists ? &asides : nullptr);
    kept = JudgeAsides(target, asides);
  }
  dirFd = OpenFolder(dir);
  if (dirFd < 0) return false;
  if (way == ReplaceWay::kInPlace) return OpenInPlace(dir);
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
    errno = why;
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

// The old contents of the file at `out` (of `st`), copied aside before it
// is written over: beside it under a name that says what the new contents
// are (given only once the copy is whole and on the disk, and held locked
// until it goes), or where the folder takes no file, in an unnamed file
// elsewhere. False (errno set) when a copy cannot be made whole: the file
// is then not written, as a write that failed could not be undone.
bool ReplacingFile::KeepAside(int out, const struct stat& st, uint64_t newHash) {
  const std::string dir = DirOf(target), base = BaseOf(target);
  std::string name;
  const int copy = MakeLockedTemp(dirFd, dir, TempStem(dir, base), &name);
  if (copy < 0) {
    if (errno != EACCES && errno != EPERM && errno != EROFS) return false;
    // Put back should the write fail; a kill then leaves the file cut short.
    asideFd = UnnamedFile(std::string());
    if (asideFd < 0) return false;
    if (!CopyBytes(out, asideFd, st.st_size)) {
      const int why = errno;
      close(asideFd);
      asideFd = -1;
      errno = why;
      return false;
    }
    return true;
  }
  // The copy is the saver's: as the file's own temporary would, it takes
  // the file's owner where it can be given, its group, and its mode, so
  // that whoever may read the file may read the copy (the group's bits only
  // with the group).
  const bool owner = fchown(copy, st.st_uid, st.st_gid) == 0,
             group = owner || fchown(copy, static_cast<uid_t>(-1), st.st_gid) == 0;
  SetMode(copy, st.st_mode & (group ? 0777 : 0707));
  const std::string tempBase = BaseOf(name),
                    namedBase = AsideStem(dir, base, newHash) +
                                tempBase.substr(tempBase.size() - kRandomChars);
  if (!CopyBytes(out, copy, st.st_size) || !Step("sync copy aside") || fsync(copy) != 0 ||
      !Step("name copy aside") ||
      renameat(dirFd, tempBase.c_str(), dirFd, namedBase.c_str()) != 0) {
    const int why = errno;
    unlinkat(dirFd, tempBase.c_str(), 0);
    close(copy);
    errno = why;
    return false;
  }
  asideFd = copy;
  aside = dir + "/" + namedBase;
  // Its name on the disk before the file is written over, batch or none.
  const bool batch = tBatch;
  tBatch = false;
  SyncFolder(dir);
  tBatch = batch;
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
  for (int waited = 0; flock(out, LOCK_EX | LOCK_NB) != 0; waited++) {
    if (errno != EWOULDBLOCK || waited == 1000) {
      close(out);
      errno = EBUSY;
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
  const bool asideOk = out >= 0 && fstat(out, &st) == 0 && KeepAside(out, st, newHash);
  bool ok = asideOk && CopyBytes(fd, out, size) && Step("truncate") && ftruncate(out, size) == 0 &&
            (!sync || (Step("sync") && fsync(out) == 0));
  const int saved = errno;
  const bool putBack = asideOk && !ok && CopyBytes(asideFd, out, st.st_size) && Step("truncate") &&
                       ftruncate(out, st.st_size) == 0 && Step("sync") && fsync(out) == 0;
  damaged = asideOk && !ok && !putBack;
  // Once the file is whole on the disk, with its old contents put back or
  // the new, the copy aside is not needed; a copy that stays (killed here)
  // names the new contents, so the next look knows the file whole.
  if ((ok || putBack) && !aside.empty()) {
    if (Step("remove copy aside") && unlinkat(dirFd, BaseOf(aside).c_str(), 0) == 0)
      SyncFolder(DirOf(target));
    aside.clear();
  }
  // The locks go with the names.
  if (asideFd >= 0) close(asideFd);
  asideFd = -1;
  if (out >= 0) close(out);
  close(fd);
  fd = -1;
  if (!ok) errno = saved;
  return ok;
}

bool ReplacingFile::Commit(bool sync) {
  if (fd < 0) return false;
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
  errno = why;
  return ok;
}

bool ReplacingFile::RenameOver(bool sync) {
  bool ok = true;
  const std::string& from = attributesFrom.empty() ? target : attributesFrom;
  struct stat st;
  if (stat(from.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // The owner first: a change of owner may clear set-id bits. Decide sent
    // a file whose owner is not ours to give to be written in place.
    if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0)
      errno = 0;
    // The attributes before the mode: a user.* attribute needs a mode that
    // lets the owner write (a 0444 file keeps one), and the mode, set after
    // the ACL, is the ACL's own (its group bits are the mask).
    if (!Step("attributes") || !CopyAttributes(from, fd) || !SetMode(fd, st.st_mode & 07777))
      ok = false;
  } else if (!madeAsNew) {
    // Made private (the file was there at Open, or a mode is asked): a new
    // file gets the one asked, else the umask's.
    mode_t mask = umask(0);
    umask(mask);
    // A file system that holds no modes fails no save that asked none.
    const bool asked = newMode >= 0;
    if (!Step("attributes") ||
        (!SetMode(fd, asked ? static_cast<mode_t>(newMode) & 07777 : 0666 & ~mask) &&
         (asked || !HoldsNoModes(errno))))
      ok = false;
  }
  if (ok && sync && (!Step("sync") || fsync(fd) != 0)) ok = false;
  // The lock on the temporary holds until the rename: a save of the same
  // file that opens meanwhile must not take it for a killed save's.
  if (ok && (!Step("rename") ||
             renameat(dirFd, BaseOf(temp).c_str(), dirFd, BaseOf(target).c_str()) != 0))
    ok = false;
  int saved = errno;
  ReplacingFile* owner = ok ? LiveSaveOf(target) : nullptr;
  if (owner) {
    owner->Adopt(fd);  // the owner's save gives it the file's attributes and name
  } else if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  fd = -1;
  if (!ok) {
    unlinkat(dirFd, BaseOf(temp).c_str(), 0);
    errno = saved;
  } else if (sync && !owner) {
    SyncFolder(DirOf(target));
  }
  temp.clear();
  return ok;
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
  if (fd >= 0) close(fd);
  fd = -1;
  SetLive(std::string(), this);
  live.clear();
  if (!temp.empty()) unlinkat(dirFd, BaseOf(temp).c_str(), 0);
  temp.clear();
  if (dirFd >= 0) close(dirFd);
  dirFd = -1;
}

bool KeepBackup(const char* path, const char* backup) {
  const std::string file = FollowedPath(path);
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  const std::string bak = FollowedPath(backup), dir = DirOf(bak);
  // A backup name that leads back to the file keeps nothing; one that holds
  // no file (a folder, a FIFO) is left as it is.
  struct stat old;
  if (bak == file || (lstat(bak.c_str(), &old) == 0 && (!S_ISREG(old.st_mode) ||
                                                        (old.st_dev == st.st_dev && old.st_ino == st.st_ino)))) {
    errno = EINVAL;
    return false;
  }
  // A second name only where the next save renames: one written in place
  // would write through it too.
  struct stat now;
  bool exists = false, readOnly = false;
  const int d =
      Decide(file, false, &now, &exists, &readOnly) == ReplaceWay::kRename ? OpenFolder(dir) : -1;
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
  copy.SetAttributesFrom(file.c_str());
  bool ok = fstat(in, &st) == 0 && copy.Open(bak.c_str()) && CopyBytes(in, copy.Fd(), st.st_size) &&
            copy.Commit();
  const int why = errno;
  close(in);
  errno = why;
  return ok;
}

const char* SaveErrorText(int error) {
  if (error == EBUSY)
    return "another program is writing the file (it holds a lock on it); try again once it is done";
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

bool ReplaceFileWith(const char* path, const void* data, size_t size, const char* attributesOf) {
  if (!path || !*path) {
    errno = EINVAL;
    return false;
  }
  ReplacingFile file;
  if (attributesOf) file.SetAttributesFrom(attributesOf);
  // The reason kept is the first failure's, not the clean-up's.
  return file.Open(path) && WriteAllTo(file.Fd(), data, size) && file.Commit();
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
  const std::string target = FollowedPath(path), dir = DirOf(target), zero = AsideStem(dir, BaseOf(target), 0);
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (IsAsideName(e->d_name, zero)) names.push_back(e->d_name);
    closedir(d);
  }
  return JudgeAsides(target, names);
}

namespace {
std::vector<std::string> JudgeAsides(const std::string& target, const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  if (names.empty()) return kept;
  const std::string dir = DirOf(target), base = BaseOf(target), zero = AsideStem(dir, base, 0);
  const size_t at = zero.size() - std::strlen(kNoHash + 3);  // where the hash starts
  const int d = OpenFolder(dir);
  if (d < 0) return kept;
  bool changed = false;
  for (const std::string& name : names) {
    const std::string copy = dir + "/" + name;
    // Never a link, a FIFO or a copy a save still holds.
    const int in = openat(d, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) continue;
    struct stat cs, fs;
    if (fstat(in, &cs) != 0 || !S_ISREG(cs.st_mode) || flock(in, LOCK_EX | LOCK_NB) != 0) {
      close(in);
      continue;
    }
    const uint64_t newHash = std::strtoull(name.substr(at, 16).c_str(), nullptr, 16);
    const int file = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    uint64_t hash = 0;
    const bool whole = file >= 0 && fstat(file, &fs) == 0 && S_ISREG(fs.st_mode) &&
                       ((HashOf(file, fs.st_size, &hash) && hash == newHash) ||
                        SameBytes(file, fs.st_size, in, cs.st_size));
    if (file >= 0) close(file);
    if (whole) {
      changed |= unlinkat(d, name.c_str(), 0) == 0;
    } else {
      // Cut short, or changed since: neither is written over. A second
      // name, so that no file there is replaced.
      constexpr char kShown[] = ".before-cut-save-";
      const std::string shown = base.substr(0, NAME_MAX - std::strlen(kShown) - kRandomChars) +
                                kShown + name.substr(name.size() - kRandomChars);
      const bool renamed =
          linkat(d, name.c_str(), d, shown.c_str(), 0) == 0 && unlinkat(d, name.c_str(), 0) == 0;
      kept.push_back(renamed ? dir + "/" + shown : copy);
      changed |= renamed;
    }
    close(in);
  }
  close(d);
  if (changed) SyncFolder(dir);
  return kept;
}
}  // namespace

void SetReplacingStepHook(int (*hook)(const char*)) { gStepHook = hook; }
