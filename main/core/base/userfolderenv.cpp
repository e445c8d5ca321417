#include "core/base/userfolderenv.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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
  if (mkdir(path.c_str(), 0777) == 0) return true;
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
  if (stat(path.c_str(), &st) == 0 || mkdir(path.c_str(), 0777) == 0) return true;
  std::string trimmed = path;
  if (trimmed.back() == '/' || trimmed.back() == '\\') trimmed.pop_back();
  const size_t cut = trimmed.find_last_of("/\\");
  if (cut == std::string::npos || cut == 0) return false;
  // The parent is always shorter than the path, so the recursion ends.
  return MakeFolderPath(trimmed.substr(0, cut)) && MakeOneFolder(trimmed);
}
