#include "core/base/libtrust.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace ML::Util {
namespace {

namespace fs = std::filesystem;

constexpr char kFdFolder[] = "/proc/self/fd/";

// Why root or this user alone could not have written what st describes.
std::string ownerDistrust(const struct stat& st, const std::string& what) {
  if (st.st_uid != 0 && st.st_uid != geteuid()) return what + " is owned by another user";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return what + " is writable by group or others";
  return "";
}

// A folder above the library's own: others may write a sticky one, since
// they cannot rename or remove what root or this user made there.
std::string aboveDistrust(const struct stat& st, const std::string& what) {
  if (st.st_mode & S_ISVTX) {
    if (st.st_uid != 0 && st.st_uid != geteuid()) return what + " is owned by another user";
    return "";
  }
  return ownerDistrust(st, what);
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd(fd) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  int Release() { return std::exchange(fd, -1); }
  int fd;
};

// Opens the checked file: the folders from the root down one descriptor at
// a time (O_NOFOLLOW: the resolved path holds no links, so one that appears
// was swapped in), then the file in its folder, each checked on what was
// opened. The descriptor, or -1 with the reason in *why.
int openChecked(const std::string& path, const std::string& folder, std::string* why,
                struct stat* st) {
  std::error_code ec;
  const fs::path resolved = fs::canonical(path, ec);
  if (ec) {
    *why = "cannot be resolved (" + ec.message() + ")";
    return -1;
  }
  const fs::path home = resolved.parent_path();
  Fd dir(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  fs::path walked = "/";
  struct stat dirSt {};
  if (dir.fd < 0 || fstat(dir.fd, &dirSt) != 0) {
    *why = "/ cannot be opened";
    return -1;
  }
  for (const fs::path& part : home.relative_path()) {
    if (std::string w = aboveDistrust(dirSt, "the folder " + walked.string() + " above it");
        !w.empty()) {
      *why = w;
      return -1;
    }
    walked /= part;
    Fd next(openat(dir.fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0 || fstat(next.fd, &dirSt) != 0) {
      *why = walked.string() + " is not a folder";
      return -1;
    }
    dir = std::move(next);
  }
  Fd file(openat(dir.fd, resolved.filename().c_str(),
                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd < 0 || fstat(file.fd, st) != 0 || !S_ISREG(st->st_mode)) {
    *why = resolved.string() + " is not a regular file";
    return -1;
  }
  if (std::string w = ownerDistrust(*st, resolved.string()); !w.empty()) {
    *why = w;
    return -1;
  }
  if (!folder.empty()) {
    const fs::path expected = fs::canonical(folder, ec);
    if (ec || expected != home) {
      *why = "it leads to " + resolved.string() + ", outside " + folder;
      return -1;
    }
  }
  if (std::string w = ownerDistrust(dirSt, "its folder " + home.string()); !w.empty()) {
    *why = w;
    return -1;
  }
  return file.Release();
}

// One descriptor per file loaded, kept: the loader matches libraries by the
// name it was given, so a /proc/self/fd name must never come to stand for
// another file.
std::mutex gKeptLock;
std::map<std::pair<dev_t, ino_t>, int> gKept;

std::atomic<void (*)(const std::string&)> gLoadPause{nullptr};

int keptDescriptor(int fd, const struct stat& st) {
  std::lock_guard<std::mutex> hold(gKeptLock);
  const auto [it, added] = gKept.emplace(std::make_pair(st.st_dev, st.st_ino), fd);
  if (!added) close(fd);
  return it->second;
}

}  // namespace

std::string libraryDistrust(const std::string& path, const std::string& folder) {
  std::string why;
  struct stat st {};
  const int fd = openChecked(path, folder, &why, &st);
  if (fd >= 0) close(fd);
  return why;
}

void requireTrustedLibrary(const std::string& path, const std::string& folder) {
  const std::string why = libraryDistrust(path, folder);
  if (!why.empty()) throw std::runtime_error("untrusted library " + path + ": " + why);
}

LibraryLoad openTrustedLibrary(const std::string& path, const std::string& folder,
                               int dlopenFlags) {
  LibraryLoad load;
  struct stat st {};
  const int fd = openChecked(path, folder, &load.distrust, &st);
  if (fd < 0) return load;
  if (auto pause = gLoadPause.load()) pause(path);
  const std::string name = kFdFolder + std::to_string(keptDescriptor(fd, st));
  dlerror();
  load.handle = dlopen(name.c_str(), dlopenFlags);
  if (!load.handle) {
    const char* error = dlerror();
    load.error = path + ": " + (error ? error : "does not load");
  }
  return load;
}

void SetLibraryLoadPause(void (*pause)(const std::string& path)) { gLoadPause = pause; }

std::string loadedLibraryFile(const char* loaderName) {
  const std::string name = loaderName ? loaderName : "";
  if (name.rfind(kFdFolder, 0) != 0) return name;
  std::error_code ec;
  const fs::path file = fs::read_symlink(name, ec);
  return ec ? name : file.string();
}

}  // namespace ML::Util
