#include "core/base/distrust.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"

std::string OwnerName(uid_t uid);

namespace {

// Whether `gid` is this user's private group: the user's own group, of the
// user's name, that no one else is a member of (where umask 002 is the
// default, every file of the user is group-writable by it alone).
bool IsPrivateGroup(gid_t gid) {
  char pbuf[4096], gbuf[16384];
  struct passwd pw {};
  struct passwd* me = nullptr;
  struct group gr {};
  struct group* g = nullptr;
  if (getpwuid_r(geteuid(), &pw, pbuf, sizeof pbuf, &me) != 0 || !me || me->pw_gid != gid)
    return false;
  if (getgrgid_r(gid, &gr, gbuf, sizeof gbuf, &g) != 0 || !g || !g->gr_name) return false;
  if (std::strcmp(g->gr_name, me->pw_name) != 0) return false;
  for (char** m = g->gr_mem; m && *m; ++m)
    if (std::strcmp(*m, me->pw_name) != 0) return false;
  return true;
}

bool OwnedByUs(const struct stat& st) { return st.st_uid == 0 || st.st_uid == geteuid(); }

std::string GroupName(gid_t gid) {
  char buf[16384];
  struct group gr {};
  struct group* found = nullptr;
  if (getgrgid_r(gid, &gr, buf, sizeof buf, &found) == 0 && found && found->gr_name)
    return found->gr_name;
  return std::to_string(gid);
}

// Why what `st` describes could have been written by someone else: `self`
// names it in the reason ("it", "the folder /x above it").
std::string OwnDistrust(const struct stat& st, const std::string& self, bool above) {
  if (!OwnedByUs(st)) return self + " is owned by " + OwnerName(st.st_uid);
  // Others cannot rename or remove what is ours in a sticky folder.
  if (above && (st.st_mode & S_ISVTX)) return "";
  if (st.st_mode & S_IWOTH) return "others may write " + self;
  if ((st.st_mode & S_IWGRP) && !IsPrivateGroup(st.st_gid))
    return "the group " + GroupName(st.st_gid) + " may write " + self;
  return "";
}

// A path whose links lead elsewhere is judged as it is given as well as
// where it leads: each folder it passes through must be one that no other
// user could add a link to, and each link in it root's or this user's.
// Read lexically, once the resolved path differs (no link: nothing more).
std::string GivenPathDistrust(const char* path, const std::string& resolved, bool* itself) {
  std::string given = path;
  if (given[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return "";
    given = std::string(cwd) + "/" + given;
  }
  if (given == resolved) return "";
  std::string prefix;
  for (size_t at = 1; at <= given.size();) {
    size_t slash = given.find('/', at);
    if (slash == std::string::npos) slash = given.size();
    const std::string part = given.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    const std::string folder = prefix.empty() ? "/" : prefix;
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) return "";
    if (std::string why = OwnDistrust(st, "the folder " + folder + " above it", true); !why.empty())
      return why;
    prefix += "/" + part;
    struct stat link {};
    if (lstat(prefix.c_str(), &link) != 0) return "";
    if (S_ISLNK(link.st_mode) && !OwnedByUs(link)) {
      const bool last = at > given.size();
      if (itself) *itself = last;
      return (last ? std::string("it") : "the link " + prefix) + " is a link of " +
             OwnerName(link.st_uid) + "'s";
    }
  }
  return "";
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd(fd) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void Reset(int next) {
    if (fd >= 0) close(fd);
    fd = next;
  }
  int fd;
};

}  // namespace

std::string ContentDistrust(const char* path, bool* itself) {
  if (itself) *itself = false;
  if (!path || !*path) return "";
  char resolved[PATH_MAX];
  if (!realpath(path, resolved)) {
    // Nothing there is nothing to run; a loop or an unreadable folder is
    // no file to believe.
    if (errno == ENOENT || errno == ENOTDIR) return "";
    return std::string("it cannot be resolved (") + std::strerror(errno) + ")";
  }
  const std::string full = resolved;
  if (std::string why = GivenPathDistrust(path, full, itself); !why.empty()) return why;
  Fd dir(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (dir.fd < 0 || fstat(dir.fd, &st) != 0) return "the folder / cannot be opened";
  if (full == "/") {
    if (itself) *itself = true;
    return OwnDistrust(st, "it", false);
  }
  std::string walked = "";
  size_t at = 1;
  for (;;) {
    const size_t slash = full.find('/', at);
    const std::string part =
        full.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    const std::string folder = walked.empty() ? "/" : walked;
    const bool last = slash == std::string::npos;
    // The folder holding each name: another user's, or one others may
    // write without the sticky bit, could swap the name for their own.
    std::string why = OwnDistrust(st, "the folder " + folder + " above it", true);
    if (!why.empty()) return why;
    walked += "/" + part;
    const int next =
        last ? openat(dir.fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)
             : openat(dir.fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC | O_DIRECTORY);
    if (next < 0 || fstat(next, &st) != 0) {
      if (next >= 0) close(next);
      return "it changed while it was checked";
    }
    dir.Reset(next);
    if (last) break;
    at = slash + 1;
  }
  const std::string why = OwnDistrust(st, "it", false);
  if (itself) *itself = !why.empty();
  return why;
}

std::string OwnerName(uid_t uid) {
  char buf[4096];
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "user " + std::to_string(uid);
}

std::string EntryDistrust(const struct stat& st) { return OwnDistrust(st, "it", false); }

std::string RefusedText(const char* what, const char* path, const std::string& why,
                        const char* verb) {
  return std::string("The ") + what + " " + path + " was not " + verb + ": " + why +
         ". Only a file that no other user may change is " + verb + ".";
}

void SayRefusedOnce(const char* what, const char* path, const std::string& why, const char* verb) {
  static std::mutex lock;
  static std::set<std::string> said;
  const std::string text = RefusedText(what, path, why, verb);
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!said.insert(text).second) return;
  }
  if (TheErrorLog)
    ErrorLog::Message(TheErrorLog, text.c_str());
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool TrustedOrSaid(const char* what, const char* path, const char* verb) {
  const std::string why = ContentDistrust(path);
  if (why.empty()) return true;
  SayRefusedOnce(what, path, why, verb);
  return false;
}
