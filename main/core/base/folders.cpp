#include "core/base/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/distrust.h"
#include "core/base/str.h"
#include "core/base/userfolderenv.h"

char* AppBundlePath = nullptr;
char* AppFolder = nullptr;
char* SupportFolder = nullptr;
char* UserFolder = nullptr;
char* LogsFolder = nullptr;
char* CachesFolder = nullptr;

namespace {
Str gFolderProblem;
}

namespace {

// Set once in the program; a test that runs InitFolders again replaces them.
void SetFolder(char*& global, const Str& value) {
  std::free(global);
  global = strdup(value.Text());
}

// A folder path the system could not use is refused rather than cut.
bool FitsPathMax(const Str& path, const char* what) {
  if (path.Len() < PATH_MAX) return true;
  std::fprintf(stderr, "Quillmere: the %s path is %d bytes long; paths must stay below %d bytes.\n",
               what, path.Len(), PATH_MAX);
  return false;
}

// The executable's path, "" when it cannot be read in full.
Str ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n < 0) {
    std::fprintf(stderr, "Quillmere: cannot find the program's own path: %s.\n", std::strerror(errno));
    return Str();
  }
  if (n >= static_cast<ssize_t>(sizeof buf)) {
    std::fprintf(stderr, "Quillmere: the program's path is %d bytes or longer.\n", PATH_MAX);
    return Str();
  }
  buf[n] = 0;
  return Str(buf);
}

// Cuts right after the first path component that ends in ".app" (the
// bundle); a name that merely contains ".app" (".apps", ".apple") is not one.
void CutAfterBundle(Str& path) {
  const char* t = path.Text();
  for (const char* hit = std::strstr(t, ".app"); hit; hit = std::strstr(hit + 1, ".app")) {
    char next = hit[4];
    if (next == '/' || next == 0) {
      path.SetAt(static_cast<int>(hit - t) + 4, 0);
      return;
    }
  }
}

const char* NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return (value && *value) ? value : nullptr;
}

// $var when it holds an absolute path (relative ones are to be ignored),
// else $HOME + fallback; false when neither can be formed.
bool XdgBase(Str& out, const char* var, const char* fallback) {
  std::string path;
  if (!XdgFolderFromEnvironment(var, fallback, &path)) {
    std::fprintf(stderr, "Quillmere: neither %s nor HOME is set and this user has no home folder.\n",
                 var);
    return false;
  }
  out.Set(path.c_str());
  return true;
}

// Whether files can be made in `path` (root passes every permission test,
// so a file is made and removed); the reason when not.
bool CanMakeFilesIn(const char* path, Str* why) {
  Str probe;
  probe.Printf("%s/.quillmere-write-test-%d", path, static_cast<int>(getpid()));
  int fd = open(probe.Text(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    why->Printf("it cannot be written (%s)", std::strerror(errno));
    return false;
  }
  close(fd);
  unlink(probe.Text());
  return true;
}

// Creates a process folder when missing and checks it can hold files; a
// folder that cannot is described in the problem text.
void EnsureFolder(const char* path, const char* what) {
  struct stat st;
  Str why;
  if (stat(path, &st) != 0 && !MakeDirs(path))
    why.Printf("it cannot be created (%s)", std::strerror(errno));
  else if (stat(path, &st) == 0 && !S_ISDIR(st.st_mode))
    why.Set("it is a file, not a folder");
  else if (!CanMakeFilesIn(path, &why))
    ;
  else
    return;
  Str line;
  line.Printf("The %s \"%s\" cannot be used: %s.\r", what, path, why.Text());
  gFolderProblem.Append(line);
}

}  // namespace

int InitFolders(HINSTANCE) {
  Str exe = ExecutablePath();
  if (exe.IsEmpty()) return 0;
  CutAfterBundle(exe);
  Str folder(exe);
  folder.CutAtLast('/');
  Str support(folder);
  support.Append("/support");
  if (!FitsPathMax(support, "support folder")) return 0;

  Str user, logs, caches;
  if (const char* own = NonEmptyEnv("QUILLMERE_USER_FOLDER")) {
    user.Set(own);
    logs.Set(own);
    caches.Set(own);
  } else if (!XdgBase(user, "XDG_DATA_HOME", "/.local/share") ||
             !XdgBase(logs, "XDG_STATE_HOME", "/.local/state") ||
             !XdgBase(caches, "XDG_CACHE_HOME", "/.cache")) {
    return 0;
  }
  if (!FitsPathMax(user, "user folder") || !FitsPathMax(logs, "logs folder") ||
      !FitsPathMax(caches, "caches folder"))
    return 0;

  SetFolder(AppBundlePath, exe);
  SetFolder(AppFolder, folder);
  SetFolder(SupportFolder, support);
  SetFolder(UserFolder, user);
  SetFolder(LogsFolder, logs);
  SetFolder(CachesFolder, caches);
  gFolderProblem.Empty();
  EnsureFolder(UserFolder, "user folder");
  if (std::strcmp(LogsFolder, UserFolder) != 0) EnsureFolder(LogsFolder, "logs folder");
  if (std::strcmp(CachesFolder, UserFolder) != 0) EnsureFolder(CachesFolder, "caches folder");
  if (!gFolderProblem.IsEmpty())
    gFolderProblem.Append(
        "\rQuillmere goes on, but presets, preferences, the error log and crash "
        "reports kept there will not be saved.");
  // Used still, but what another user could have put there is not run or
  // read (scripts, script bars, key maps: ContentDistrust).
  if (const std::string why = ContentDistrust(UserFolder); !why.empty()) {
    Str line;
    line.Printf("%sThe user folder \"%s\" is not yours alone: %s. Scripts, script bars and key maps "
                "there are neither run nor read until no other user may change it.",
                gFolderProblem.IsEmpty() ? "" : "\r", UserFolder, why.c_str());
    gFolderProblem.Append(line);
  }
  return 1;
}

const char* FolderProblem() { return gFolderProblem.Text(); }

bool CurrentUserFolder(Str* out) {
  if (UserFolder && *UserFolder) {
    out->Set(UserFolder);
    return true;
  }
  std::string path;
  if (!UserFolderFromEnvironment(&path)) return false;
  out->Set(path.c_str());
  return true;
}

int MakeDirs(const char* path) { return path && MakeFolderPath(path) ? 1 : 0; }
