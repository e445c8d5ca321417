#include "core/base/replacing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>


namespace {
constexpr int kRandomChars = 6;  // mkstemp's XXXXXX

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".<name>.<hash>.tmp-": the hash is of the whole name, so the stem stays
// the same file's when a long name is cut to fit.
std::string TempStem(const std::string& dir, const std::string& base) {
  uint32_t h = 2166136261u;
  for (unsigned char c : base) h = (h ^ c) * 16777619u;
  long nameMax = pathconf(dir.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0 || nameMax > NAME_MAX) nameMax = NAME_MAX;
  char tail[32];
  std::snprintf(tail, sizeof tail, ".%08x.tmp-", h);
  size_t room = static_cast<size_t>(nameMax) - 1 - std::strlen(tail) - kRandomChars;
  return "." + base.substr(0, room) + tail;
}

// Whether a name is a temporary of a save: ".NAME.XXXXXXXX.tmp-" (eight hex
// digits) and six characters.
bool IsTempName(const char* name) {
  const size_t n = std::strlen(name), tail = 1 + 8 + 5 + kRandomChars;  // ".%08x.tmp-" + XXXXXX
  if (n <= tail || name[0] != '.') return false;
  const char* t = name + n - tail;
  if (t[0] != '.' || std::strncmp(t + 9, ".tmp-", 5) != 0) return false;
  for (int i = 1; i <= 8; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
  return true;
}

// On for a thread within a ReplacingBatch.
thread_local bool tBatch = false;

// Removes temporaries of the stem (empty: of any file) that no save holds
// any more.
int RemoveStale(const std::string& dir, const std::string& stem) {
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  while (dirent* e = readdir(d)) {
    if (stem.empty() ? !IsTempName(e->d_name)
                     : std::strlen(e->d_name) != stem.size() + kRandomChars ||
                           stem.compare(0, stem.size(), e->d_name, stem.size()))
      continue;
    std::string name = dir + "/" + e->d_name;
    int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        unlink(name.c_str()) == 0)
      removed++;
    close(fd);
  }
  closedir(d);
  return removed;
}
}  // namespace

ReplacingBatch::ReplacingBatch() : was(tBatch) { tBatch = true; }
ReplacingBatch::~ReplacingBatch() { tBatch = was; }

int RemoveStaleTempsIn(const char* folder) { return folder && *folder ? RemoveStale(folder, std::string()) : 0; }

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
  readOnly = inPlace = false;
  target = FollowedPath(path);
  struct stat st;
  const bool exists = lstat(target.c_str(), &st) == 0;
  if (exists) {
    // Links that still lead on after every hop go round in a loop.
    if (S_ISLNK(st.st_mode)) {
      errno = ELOOP;
      return false;
    }
    // Only a file is written over: a folder, a FIFO, a socket or a device in
    // its place stays as it is.
    if (!S_ISREG(st.st_mode)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      return false;
    }
    // Renaming over a file its permissions protect would take that away.
    if (refuseReadOnly && S_ISREG(st.st_mode) && ((st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)) {
      readOnly = true;
      errno = EACCES;
      return false;
    }
  }
  const std::string t = target.c_str();
  const std::string dir = DirOf(t), stem = TempStem(dir, BaseOf(t));
  if (!tBatch) RemoveStale(dir, stem);
  // Another run's sweep (RemoveStale) may take a temporary between its
  // making and its lock: one that lost its name is made anew.
  for (int tries = 0;; ++tries) {
    std::string name = dir + "/" + stem + std::string(kRandomChars, 'X');
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      const int why = errno;
      if ((why == EACCES || why == EPERM) && exists && S_ISREG(st.st_mode) && OpenInPlace())
        return true;
      errno = why;
      return false;
    }
    flock(fd, LOCK_EX);
    struct stat made;
    if (tries < 8 && fstat(fd, &made) == 0 && made.st_nlink == 0) {
      close(fd);
      fd = -1;
      continue;
    }
    temp = name;
    return true;
  }
}

// The folder takes no new file, but the file itself may be written: the new
// contents wait in an unnamed temporary file until they are whole.
bool ReplacingFile::OpenInPlace() {
  if (access(target.c_str(), W_OK) != 0) return false;
  const char* tmp = std::getenv("TMPDIR");
  fd = open(tmp && *tmp ? tmp : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  inPlace = true;
  return true;
}

bool ReplacingFile::CopyInPlace(bool sync) {
  const off_t size = lseek(fd, 0, SEEK_END);
  const int out = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  bool ok = size >= 0 && out >= 0;
  std::vector<char> buf(1 << 16);
  for (off_t at = 0; ok && at < size;) {
    const ssize_t n = pread(fd, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = pwrite(out, buf.data() + done, static_cast<size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0)
        ok = false;
      else
        done += w;
    }
    at += n;
  }
  ok = ok && ftruncate(out, size) == 0 && (!sync || fsync(out) == 0);
  const int saved = errno;
  if (out >= 0 && close(out) != 0) ok = false;
  close(fd);
  fd = -1;
  if (!ok) errno = saved;
  return ok;
}

bool ReplacingFile::Commit(bool sync) {
  if (fd < 0) return false;
  if (inPlace) return CopyInPlace(sync);
  bool ok = !sync || fsync(fd) == 0;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    // The owner first: a change of owner may clear set-id bits. An owner
    // that is not ours to give leaves the file the saver's, as a new one.
    if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0)
      errno = 0;
    if (fchmod(fd, st.st_mode & 07777) != 0) ok = false;
  } else {
    // mkstemp makes the file private; a new file gets the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, newMode >= 0 ? static_cast<mode_t>(newMode) & 07777 : 0666 & ~mask) != 0) ok = false;
  }
  if (close(fd) != 0) ok = false;
  fd = -1;
  if (ok && rename(temp.c_str(), target.c_str()) != 0) ok = false;
  int saved = errno;
  if (!ok) {
    unlink(temp.c_str());
    errno = saved;
  }
  temp.clear();
  return ok;
}

void ReplacingFile::Abort() {
  if (fd >= 0) close(fd);
  fd = -1;
  if (!temp.empty()) unlink(temp.c_str());
  temp.clear();
}


int RemoveLeftoverTemps(const char* path) {
  if (!path || !path[0]) return 0;
  const std::string t = FollowedPath(path);
  const std::string dir = DirOf(t), base = BaseOf(t);
  // The temporaries of today's saves: those that no save holds.
  RemoveStale(dir, TempStem(dir, base));
  // Those of earlier versions: `path` + ".tmp-" and six random characters.
  const std::string old = base + ".tmp-";
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  while (dirent* e = readdir(d)) {
    if (std::strlen(e->d_name) != old.size() + kRandomChars ||
        old.compare(0, old.size(), e->d_name, old.size()))
      continue;
    std::string name = dir + "/" + e->d_name;
    struct stat st;
    if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(name.c_str()) == 0)
      removed++;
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
  const int fd = dup(file->Fd());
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
    if (open.first == stream) return open.second->InPlace() ? nullptr : open.second->TempName();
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
