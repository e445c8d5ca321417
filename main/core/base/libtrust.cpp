#include "core/base/libtrust.h"

#include <cstdio>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "core/base/libneeds.h"

namespace ML::Util {
namespace {

namespace fs = std::filesystem;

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
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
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
// opened. The descriptor and *resolved, or -1 with the reason in *why.
int openChecked(const std::string& path, const std::string& folder, std::string* why,
                struct stat* st, std::string* resolvedPath) {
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
  *resolvedPath = resolved.string();
  return file.Release();
}

// Bounds of what one load follows: a real library and what it needs come
// to a few dozen files, each looked for in a few folders.
constexpr size_t kMaxLibrariesFollowed = 256;
constexpr size_t kMaxLookups = size_t{1} << 16;
constexpr int kMaxLinks = 40;  // the kernel's own bound

// The subfolders the loader may look in below a run path folder before the
// folder itself, for the machine's hardware (glibc-hwcaps/x86-64-v3,
// tls/x86_64, ...): those that exist are checked with what they hold, to
// the loader's depth (tls, the platform and two capability names on an
// Intel processor with AVX-512: four).
constexpr const char* kHardwareFolders[] = {"glibc-hwcaps", "tls",      "x86_64",
                                            "haswell",      "xeon_phi", "avx512_1"};
constexpr int kHardwareDepth = 4;

std::atomic<void (*)(const std::string&)> gLoadPause{nullptr};

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::vector<std::string> pathParts(const std::string& path) {
  std::vector<std::string> parts;
  for (size_t start = 0; start < path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Where a path leads when followed as the loader's open follows it.
struct Lookup {
  bool found = false;
  std::string resolved;  // every link followed; for a missing one, the path to it
  struct stat st {};     // what it leads to (found)
};

// What the loader would find for one library and all it needs, walked
// before it is asked: each need its run path finds is checked as the
// library is, in the folders the loader would look in.
class LoadWalk {
 public:
  // The library at fd (checked, its folder `origin`): "" or the reason to
  // refuse it.
  std::string Follow(int fd, const struct stat& st, const std::string& origin) {
    if (std::string why = enqueue(fd, st, origin, {}, ""); !why.empty()) return why;
    while (!todo.empty()) {
      Library lib = std::move(todo.front());
      todo.pop_front();
      if (std::string why = followNeeds(lib); !why.empty()) return lib.via + why;
    }
    return "";
  }

 private:
  struct Library {
    LibraryNeeds needs;
    std::string origin;                  // what $ORIGIN is to the loader
    std::vector<std::string> inherited;  // run path folders of what needed it (DT_RPATH)
    std::string via;                     // "it needs ... : " down to it, or ""
  };
  struct Folder {
    std::string distrust;
    std::vector<std::string> looked;  // resolved: the hardware subfolders, then the folder itself
  };

  // Reads what the checked file at fd needs, to follow in turn; the file
  // is closed then, so that what waits holds no descriptor.
  std::string enqueue(int fd, const struct stat& st, const std::string& origin,
                      std::vector<std::string> inherited, std::string via) {
    const Fd held(fd);
    if (!seen.insert({st.st_dev, st.st_ino}).second) return "";
    if (seen.size() > kMaxLibrariesFollowed)
      return "it needs more than " + std::to_string(kMaxLibrariesFollowed) +
             " libraries, more than any library does";
    Library lib{{}, origin, std::move(inherited), std::move(via)};
    if (std::string why = readLibraryNeeds(held.fd, &lib.needs); !why.empty()) return why;
    todo.push_back(std::move(lib));
    return "";
  }

  std::string spend() {
    if (++lookups <= kMaxLookups) return "";
    return "what it needs takes more than " + std::to_string(kMaxLookups) +
           " look-ups to find, more than any library's";
  }

  std::string followNeeds(const Library& lib) {
    const LibraryNeeds& needs = lib.needs;
    std::vector<std::string> own;
    for (const std::string& entry : needs.runPath) {
      std::string folder;
      if (std::string why = runPathFolder(entry, lib.origin, &folder); !why.empty()) return why;
      own.push_back(folder);
    }
    // A DT_RPATH also serves the needs of its needs, those the loader finds
    // in its own folders among them: every folder it names is checked.
    std::vector<std::string> search = needs.inherited || own.empty() ? lib.inherited : own;
    std::vector<std::string> passOn = lib.inherited;
    if (needs.inherited) {
      for (const std::string& folder : own)
        if (const Folder& f = folderAt(folder); !f.distrust.empty())
          return "its run path names " + folder + ": " + f.distrust;
      search.insert(search.begin(), own.begin(), own.end());
      passOn = search;
    }
    for (const std::string& need : needs.needed)
      if (std::string why = findNeed(lib, need, search, passOn); !why.empty()) return why;
    return "";
  }

  // The run path entry as the loader reads it: its tokens replaced, a
  // relative (or empty) one taken from the current folder.
  std::string runPathFolder(const std::string& entry, const std::string& origin,
                            std::string* folder) {
    if (std::string why = expandTokens(entry, origin, folder); !why.empty())
      return "its run path entry " + entry + " " + why;
    return absolute(folder);
  }

  static std::string absolute(std::string* path) {
    if (!path->empty() && (*path)[0] == '/') return "";
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (ec) return "the current folder, which " + *path + " is taken from, cannot be found";
    *path = path->empty() ? here.string() : joined(here.string(), *path);
    return "";
  }

  // $ORIGIN and $PLATFORM (or ${...}) replaced as the loader replaces them;
  // $LIB, whose value is the loader's build's, is refused.
  static std::string expandTokens(const std::string& text, const std::string& origin,
                                  std::string* out) {
    out->clear();
    for (size_t at = 0; at < text.size(); ++at) {
      if (text[at] != '$') {
        *out += text[at];
        continue;
      }
      const bool braced = text.compare(at + 1, 1, "{") == 0;
      const size_t nameAt = at + 1 + braced;
      size_t end = nameAt;
      while (end < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
        ++end;
      const std::string name = text.substr(nameAt, end - nameAt);
      if (braced && text.compare(end, 1, "}") != 0) {
        *out += text[at];
        continue;
      }
      if (name == "ORIGIN") {
        *out += origin;
      } else if (name == "PLATFORM") {
        const char* platform = reinterpret_cast<const char*>(getauxval(AT_PLATFORM));
        if (!platform) return "names $PLATFORM, which this machine does not say";
        *out += platform;
      } else if (name == "LIB") {
        return "names $LIB, which is not followed";
      } else {
        *out += text[at];
        continue;
      }
      at = end + braced - 1;
    }
    return "";
  }

  // Follows path as the kernel would for the loader, from the root (a
  // relative path from the current folder): every folder a name is looked
  // up in must be one only root or this user can change (sticky ones as
  // aboveDistrust says, what others own in them refused), and where a name
  // is missing, one only they can add to.
  std::string lookup(std::string path, Lookup* out) {
    *out = {};
    if (std::string why = absolute(&path); !why.empty()) return why;
    std::vector<std::string> names;  // still to look up, the next last
    auto push = [&names](const std::string& p) {
      const std::vector<std::string> parts = pathParts(p);
      names.insert(names.end(), parts.rbegin(), parts.rend());
    };
    std::vector<Fd> chain;
    std::vector<std::string> walked;
    auto restart = [&] {
      chain.clear();
      walked.clear();
      chain.emplace_back(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    };
    auto here = [&walked] {
      std::string s;
      for (const std::string& n : walked) s += "/" + n;
      return s.empty() ? std::string("/") : s;
    };
    restart();
    push(path);
    int links = 0;
    while (!names.empty()) {
      const std::string name = std::move(names.back());
      names.pop_back();
      if (name == ".") continue;
      if (name == "..") {
        if (chain.size() > 1) {
          chain.pop_back();
          walked.pop_back();
        }
        continue;
      }
      if (std::string why = spend(); !why.empty()) return why;
      const std::string folder = here(), at = joined(folder, name);
      struct stat dirSt {
      }, st{};
      if (chain.back().fd < 0 || fstat(chain.back().fd, &dirSt) != 0)
        return folder + " cannot be opened";
      if (std::string w = aboveDistrust(dirSt, "the folder " + folder); !w.empty()) return w;
      if (fstatat(chain.back().fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return at + " cannot be looked up (" + std::strerror(errno) + ")";
        if (std::string w = ownerDistrust(dirSt, "the folder " + folder); !w.empty())
          return at + " is missing and " + w;
        out->resolved = at;
        return "";
      }
      if ((dirSt.st_mode & S_ISVTX) && st.st_uid != 0 && st.st_uid != geteuid())
        return at + " is another user's, in a folder others may write";
      if (S_ISLNK(st.st_mode)) {
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlinkat(chain.back().fd, name.c_str(), target.data(), target.size());
        if (++links > kMaxLinks || n <= 0 || static_cast<size_t>(n) >= target.size())
          return at + " is a link that cannot be followed";
        target.resize(static_cast<size_t>(n));
        if (target[0] == '/') restart();
        push(target);
        continue;
      }
      if (names.empty() || !S_ISDIR(st.st_mode)) {
        // The end, or a file where a folder would be: the loader finds nothing there.
        out->found = names.empty();
        out->resolved = at;
        out->st = st;
        return "";
      }
      Fd next(openat(chain.back().fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.fd < 0) return at + " cannot be opened";
      chain.push_back(std::move(next));
      walked.push_back(name);
    }
    out->found = chain.back().fd >= 0 && fstat(chain.back().fd, &out->st) == 0;
    out->resolved = here();
    return "";
  }

  // A run path folder, checked once per load: its chain, that only root or
  // this user can add to it, and its hardware subfolders.
  const Folder& folderAt(const std::string& path) {
    const auto [it, added] = folders.try_emplace(path);
    if (!added) return it->second;
    Folder& f = it->second;
    Lookup at;
    f.distrust = lookup(path, &at);
    if (f.distrust.empty() && at.found && S_ISDIR(at.st.st_mode)) {
      std::vector<std::string> names(std::begin(kHardwareFolders), std::end(kHardwareFolders));
      if (const auto* platform = reinterpret_cast<const char*>(getauxval(AT_PLATFORM)))
        names.emplace_back(platform);
      std::sort(names.begin(), names.end());
      names.erase(std::unique(names.begin(), names.end()), names.end());
      for (const std::string& name : names)
        if (f.distrust.empty()) f.distrust = addHardwareFolders(joined(at.resolved, name), 1, &f);
      if (f.distrust.empty()) f.distrust = lookedIn(at, &f);
    }
    return f;
  }

  static std::string lookedIn(const Lookup& at, Folder* f) {
    if (std::string w = ownerDistrust(at.st, "the folder " + at.resolved); !w.empty()) return w;
    f->looked.push_back(at.resolved);
    return "";
  }

  std::string addHardwareFolders(const std::string& path, int depth, Folder* f) {
    Lookup at;
    if (std::string why = lookup(path, &at); !why.empty()) return why;
    if (!at.found || !S_ISDIR(at.st.st_mode)) return "";
    if (depth < kHardwareDepth) {
      std::error_code ec;
      for (fs::directory_iterator it(at.resolved, ec), end; !ec && it != end; it.increment(ec))
        if (std::string why = addHardwareFolders(it->path().string(), depth + 1, f); !why.empty())
          return why;
      if (ec) return at.resolved + " cannot be listed (" + ec.message() + ")";
    }
    return lookedIn(at, f);
  }

  // One need of lib: a path is followed as it is, a name looked for in each
  // folder of the search in turn; each one found is checked and its needs
  // followed. Which hardware subfolders the loader looks in, and in what
  // order, is its own and the processor's (it passes over those this one
  // does not use), so every copy they hold is checked: whichever it takes
  // was. Only a copy in the folder itself, where it looks last, ends its
  // search. A need that no folder of the search holds is the loader's (its
  // cache and its own folders).
  std::string findNeed(const Library& lib, const std::string& name,
                       const std::vector<std::string>& search,
                       const std::vector<std::string>& passOn) {
    std::string need;
    if (std::string why = expandTokens(name, lib.origin, &need); !why.empty())
      return "it needs " + name + ", which " + why;
    if (need.empty() || need == "." || need == "..") return "";
    if (need.find('/') != std::string::npos) {
      if (std::string why = absolute(&need); !why.empty()) return why;
      bool taken = false;
      return candidate(lib, name, need, fs::path(need).parent_path().string(), passOn, &taken);
    }
    for (const std::string& folder : search) {
      const Folder& f = folderAt(folder);
      if (!f.distrust.empty())
        return "it needs " + name + ", which its run path looks for in " + folder + ": " +
               f.distrust;
      for (size_t i = 0; i < f.looked.size(); ++i) {
        if (std::string why = spend(); !why.empty()) return why;
        struct stat st {};
        const std::string& in = f.looked[i];
        const std::string path = joined(in, need);
        if (lstat(path.c_str(), &st) != 0) continue;  // none but root or this user can add it
        bool taken = false;
        if (std::string why = candidate(lib, name, path, in, passOn, &taken); !why.empty())
          return why;
        // By place, not name: a hardware subfolder may be a link to the folder.
        if (taken && i + 1 == f.looked.size()) return "";
      }
    }
    return "";
  }

  // A file the loader would try for need: checked as the library was, and
  // *taken unless the loader would pass over it for another machine's.
  std::string candidate(const Library& lib, const std::string& need, const std::string& path,
                        const std::string& origin, const std::vector<std::string>& passOn,
                        bool* taken) {
    const std::string via = "it needs " + need + " from " + path + ": ";
    Lookup at;
    if (std::string why = lookup(path, &at); !why.empty()) return via + why;
    if (!at.found) return "";
    std::string why, resolved;
    struct stat st {};
    Fd fd(openChecked(at.resolved, "", &why, &st, &resolved));
    if (fd.fd < 0) return via + why;
    if (st.st_dev != at.st.st_dev || st.st_ino != at.st.st_ino)
      return via + "it was replaced while it was checked";
    if (elfKind(fd.fd) == ElfKind::kOther) return "";
    *taken = true;
    if (std::string why = enqueue(fd.Release(), st, origin, passOn, lib.via + via); !why.empty())
      return via + why;
    return "";
  }

  std::deque<Library> todo;
  std::set<std::pair<dev_t, ino_t>> seen;
  std::map<std::string, Folder> folders;
  size_t lookups = 0;
};

}  // namespace

std::string escapedName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else if (c == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0x85) {
      out += "\\u0085";
      ++i;
    } else if (c == 0xe2 && i + 2 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(name[i + 2]) == 0xa8 || static_cast<unsigned char>(name[i + 2]) == 0xa9)) {
      out += static_cast<unsigned char>(name[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string untrustedLibraryText(const std::string& path, const std::string& why) {
  return "untrusted library " + escapedName(path) + ": " + why;
}

// The reasons are built of fixed words and names; escaping a whole reason
// escapes each name in it.
std::string libraryDistrust(const std::string& path, const std::string& folder) {
  std::string why, resolved;
  struct stat st {};
  const int fd = openChecked(path, folder, &why, &st, &resolved);
  if (fd >= 0) close(fd);
  return escapedName(why);
}

void requireTrustedLibrary(const std::string& path, const std::string& folder) {
  const std::string why = libraryDistrust(path, folder);
  if (!why.empty()) throw std::runtime_error(untrustedLibraryText(path, why));
}

namespace {

LibraryLoad openWithReasons(const std::string& path, const std::string& folder, int dlopenFlags) {
  LibraryLoad load;
  std::string resolved;
  struct stat st {};
  const int fd = openChecked(path, folder, &load.distrust, &st, &resolved);
  if (fd < 0) return load;
  load.distrust = LoadWalk().Follow(fd, st, fs::path(resolved).parent_path().string());
  if (!load.distrust.empty()) return load;
  if (auto pause = gLoadPause.load()) pause(path);
  // The loader opens the resolved name itself: every folder to it is one
  // that only root or this user can change, and the file there is still
  // the one checked.
  struct stat now {};
  if (stat(resolved.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    load.distrust = resolved + " was replaced after it was checked";
    return load;
  }
  dlerror();
  load.handle = dlopen(resolved.c_str(), dlopenFlags);
  if (!load.handle) {
    const char* error = dlerror();
    load.error = path + ": " + (error ? error : "does not load");
  }
  return load;
}

}  // namespace

LibraryLoad openTrustedLibrary(const std::string& path, const std::string& folder, int dlopenFlags) {
  LibraryLoad load = openWithReasons(path, folder, dlopenFlags);
  load.distrust = escapedName(load.distrust);
  load.error = escapedName(load.error);
  return load;
}

void SetLibraryLoadPause(void (*pause)(const std::string& path)) { gLoadPause = pause; }

}  // namespace ML::Util
