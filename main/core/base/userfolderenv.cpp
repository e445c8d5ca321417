#include "core/base/userfolderenv.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const char kVendorFolder[] = "/Kestrune/Quillmere 2025";

const char* NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return (value && *value) ? value : nullptr;
}

// HOME, else the password database's home folder of this user.
const char* HomeFolder() {
  if (const char* home = NonEmptyEnv("HOME")) return home;
  struct passwd* pw = getpwuid(getuid());
  if (pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return nullptr;
}

// mkdir, also content when someone else made the folder meanwhile.
bool MakeOneFolder(const std::string& path) {
  if (MakeFolder(path.c_str()) == 0) return true;
  struct stat st;
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool XdgFolderFromEnvironment(const char* var, const char* fallback, std::string* out) {
  const char* value = NonEmptyEnv(var);
  if (value && value[0] == '/') {
    *out = value;
  } else {
    const char* home = HomeFolder();
    if (!home) return false;
    *out = std::string(home) + fallback;
  }
  *out += kVendorFolder;
  return true;
}

bool UserFolderFromEnvironment(std::string* out) {
  if (const char* own = NonEmptyEnv("QUILLMERE_USER_FOLDER")) {
    *out = own;
    return true;
  }
  return XdgFolderFromEnvironment("XDG_DATA_HOME", "/.local/share", out);
}

bool MakeFolderPath(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 || MakeFolder(path.c_str()) == 0) return true;
  std::string trimmed = path;
  if (trimmed.back() == '/' || trimmed.back() == '\\') trimmed.pop_back();
  const size_t cut = trimmed.find_last_of("/\\");
  if (cut == std::string::npos || cut == 0) return false;
  // The parent is always shorter than the path, so the recursion ends.
  return MakeFolderPath(trimmed.substr(0, cut)) && MakeOneFolder(trimmed);
}

namespace {

// `path` without the slashes it ends in ("/" stays).
std::string Trimmed(const std::string& path) {
  std::string out = path;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Whether `path` is `folder` or lies in it, or (`onTheWay`) is a folder
// on the way to it.
bool Reaches(const std::string& path, const std::string& folder, bool onTheWay) {
  const std::string p = Trimmed(path), f = Trimmed(folder);
  if (p.empty() || f.empty()) return false;
  const auto within = [](const std::string& inner, const std::string& outer) {
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           (outer == "/" || inner[outer.size()] == '/');
  };
  return p == f || within(p, f) || (onTheWay && within(f, p));
}

bool ReachesOwnFolders(const std::string& path, bool onTheWay) {
  if (path.empty()) return false;
  if (const char* own = NonEmptyEnv("QUILLMERE_USER_FOLDER")) return Reaches(path, own, onTheWay);
  const struct {
    const char* var;
    const char* fallback;
  } kBases[] = {{"XDG_DATA_HOME", "/.local/share"},
                 {"XDG_STATE_HOME", "/.local/state"},
                 {"XDG_CACHE_HOME", "/.cache"}};
  for (const auto& b : kBases) {
    std::string folder;
    if (XdgFolderFromEnvironment(b.var, b.fallback, &folder) && Reaches(path, folder, onTheWay))
      return true;
  }
  return false;
}

}  // namespace

bool InOwnFolders(const std::string& path) { return ReachesOwnFolders(path, false); }

int MakeFolder(const char* path) {
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  // The folders on the way are made private too: in a folder others may
  // write, the user folder could be renamed away and another put there.
  return mkdir(path, ReachesOwnFolders(path, true) ? 0700 : 0777);
}

int NewFileModeIn(const char* path, int mode) {
  if (!path || !*path) return mode;
  const char* slash = std::strrchr(path, '/');
  if (!slash) return mode;
  const std::string folder =
      slash == path ? std::string("/") : std::string(path, static_cast<size_t>(slash - path));
  return InOwnFolders(folder) ? 0600 : mode;
}
