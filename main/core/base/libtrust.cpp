#include "core/base/libtrust.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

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

// Reads n bytes at off, or false.
bool readAt(int fd, uint64_t off, void* to, size_t n) {
  if (off > static_cast<uint64_t>(INT64_MAX)) return false;
  size_t got = 0;
  while (got < n) {
    const ssize_t r =
        pread(fd, static_cast<char*>(to) + got, n - got, static_cast<off_t>(off + got));
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// The libraries the ELF file at fd needs that its run path finds through
// $ORIGIN, which the loader would look for in /proc/self/fd, the folder of
// the name it was given: each as the path in `home` (the checked file's
// folder) the entry leads to. A need an earlier entry of the path finds, or
// that no entry finds, is the loader's. A file the loader would not take
// needs nothing here.
std::vector<std::string> originNeeds(int fd, const fs::path& home) {
  std::vector<std::string> found;
  struct stat st {};
  if (fstat(fd, &st) != 0) return found;
  // Whether the file holds n bytes at off: checked before a count the file
  // claims becomes an allocation.
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  auto holds = [size](uint64_t off, uint64_t n) { return off <= size && n <= size - off; };
  Elf64_Ehdr eh{};
  if (!readAt(fd, 0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_phentsize != sizeof(Elf64_Phdr) ||
      !holds(eh.e_phoff, uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr)))
    return found;
  std::vector<Elf64_Phdr> ph(eh.e_phnum);
  if (!readAt(fd, eh.e_phoff, ph.data(), ph.size() * sizeof(Elf64_Phdr))) return found;
  std::vector<Elf64_Dyn> dyn;
  for (const Elf64_Phdr& p : ph) {
    if (p.p_type != PT_DYNAMIC || !holds(p.p_offset, p.p_filesz)) continue;
    dyn.resize(p.p_filesz / sizeof(Elf64_Dyn));
    if (!readAt(fd, p.p_offset, dyn.data(), dyn.size() * sizeof(Elf64_Dyn))) return found;
  }
  uint64_t strtab = 0, strsz = 0;
  std::vector<uint64_t> needed;
  int64_t runpath = -1, rpath = -1;
  for (const Elf64_Dyn& d : dyn) {
    if (d.d_tag == DT_NULL) break;
    if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
    if (d.d_tag == DT_STRSZ) strsz = d.d_un.d_val;
    if (d.d_tag == DT_NEEDED) needed.push_back(d.d_un.d_val);
    if (d.d_tag == DT_RUNPATH) runpath = static_cast<int64_t>(d.d_un.d_val);
    if (d.d_tag == DT_RPATH) rpath = static_cast<int64_t>(d.d_un.d_val);
  }
  const int64_t searchAt = runpath >= 0 ? runpath : rpath;
  if (searchAt < 0 || needed.empty() || strsz == 0 || strsz > size) return found;
  // The string table's address in the file: the loaded segment holding it.
  uint64_t strOff = UINT64_MAX;
  for (const Elf64_Phdr& p : ph)
    if (p.p_type == PT_LOAD && strtab >= p.p_vaddr && strtab - p.p_vaddr < p.p_filesz &&
        strsz <= p.p_filesz - (strtab - p.p_vaddr))
      strOff = p.p_offset + (strtab - p.p_vaddr);
  if (!holds(strOff, strsz)) return found;
  std::string strings(strsz, '\0');
  if (!readAt(fd, strOff, strings.data(), strsz)) return found;
  auto text = [&](uint64_t at) {
    return at < strsz ? std::string(strings.c_str() + at) : std::string();
  };
  std::vector<std::pair<std::string, bool>> entries;  // folder, whether by $ORIGIN
  const std::string search = text(static_cast<uint64_t>(searchAt));
  for (size_t start = 0; start <= search.size();) {
    size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    std::string entry = search.substr(start, end - start);
    bool origin = false;
    for (const char* token : {"${ORIGIN}", "$ORIGIN"}) {
      for (size_t at = entry.find(token); at != std::string::npos;
           at = entry.find(token, at + home.string().size())) {
        entry.replace(at, std::strlen(token), home.string());
        origin = true;
      }
    }
    if (!entry.empty()) entries.emplace_back(entry, origin);
    start = end + 1;
  }
  for (uint64_t at : needed) {
    const std::string name = text(at);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      continue;
    for (const auto& [dir, origin] : entries) {
      std::error_code ec;
      const fs::path candidate = fs::path(dir) / name;
      if (!fs::exists(fs::symlink_status(candidate, ec))) continue;
      if (origin) found.push_back(candidate.lexically_normal().string());
      break;
    }
  }
  return found;
}

// openTrustedLibrary for one file, its $ORIGIN needs first, each through the
// same check and loaded through its descriptor: the loader then finds them
// by their names among what it holds. `loading` holds the files on the way
// down, so a cycle of needs ends.
LibraryLoad loadChecked(const std::string& path, const std::string& folder, int dlopenFlags,
                        std::set<std::pair<dev_t, ino_t>>* loading) {
  LibraryLoad load;
  struct stat st {};
  const int fd = openChecked(path, folder, &load.distrust, &st);
  if (fd < 0) return load;
  const int kept = keptDescriptor(fd, st);
  std::vector<void*> needs;
  auto dropNeeds = [&] {
    for (void* h : needs) dlclose(h);
  };
  if (loading->insert({st.st_dev, st.st_ino}).second && loading->size() < 64) {
    std::error_code ec;
    const fs::path home = fs::canonical(path, ec).parent_path();
    for (const std::string& need : originNeeds(kept, home)) {
      LibraryLoad sub =
          loadChecked(need, fs::path(need).parent_path().string(), dlopenFlags, loading);
      if (!sub.handle) {
        dropNeeds();
        if (!sub.distrust.empty()) load.distrust = "it needs " + need + ": " + sub.distrust;
        load.error = sub.error;
        return load;
      }
      needs.push_back(sub.handle);
    }
  }
  if (auto pause = gLoadPause.load()) pause(path);
  const std::string name = kFdFolder + std::to_string(kept);
  dlerror();
  load.handle = dlopen(name.c_str(), dlopenFlags);
  if (!load.handle) {
    const char* error = dlerror();
    load.error = path + ": " + (error ? error : "does not load");
  }
  // A loaded library holds what it needs; these handles are no longer.
  dropNeeds();
  return load;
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
  std::set<std::pair<dev_t, ino_t>> loading;
  return loadChecked(path, folder, dlopenFlags, &loading);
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
