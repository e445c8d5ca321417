/*
 * Decides whether a library file may be loaded, returning the first objection found as text, or an
 * empty text for none. The path is resolved first, and the checks on the file, its place and its
 * folder use the resolved form. The throwing variant only wraps that answer.
 */
#include "ml/libtrust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace ML::Util {
namespace {

namespace fs = std::filesystem;

// Why root or this user alone could not have written what st describes.
std::string ownerDistrust(const struct stat& st, const std::string& what) {
  if (st.st_uid != 0 && st.st_uid != geteuid()) return what + " is owned by another user";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return what + " is writable by group or others";
  return "";
}

}  // namespace

std::string libraryDistrust(const std::string& path, const std::string& folder) {
  std::error_code ec;
  // Also fails for a missing file, which therefore gets a reason too.
  const fs::path resolved = fs::canonical(path, ec);
  if (ec) return "cannot be resolved (" + ec.message() + ")";
  struct stat st {};
  if (lstat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return resolved.string() + " is not a regular file";
  if (std::string why = ownerDistrust(st, resolved.string()); !why.empty()) return why;
  const fs::path home = resolved.parent_path();
  if (!folder.empty()) {
    // Resolved as well, so a folder that is itself reached through a link still compares equal.
    const fs::path expected = fs::canonical(folder, ec);
    if (ec || expected != home) return "it leads to " + resolved.string() + ", outside " + folder;
  }
  struct stat dir {};
  if (lstat(home.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) return home.string() + " is not a folder";
  // Whoever can write the folder could swap the file, whatever the file's own mode.
  return ownerDistrust(dir, "its folder " + home.string());
}

void requireTrustedLibrary(const std::string& path, const std::string& folder) {
  const std::string why = libraryDistrust(path, folder);
  if (!why.empty()) throw std::runtime_error("untrusted library " + path + ": " + why);
}

}  // namespace ML::Util
