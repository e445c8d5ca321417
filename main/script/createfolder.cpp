#include "script/createfolder.h"
#include "core/base/userfolderenv.h"

#include <sys/stat.h>

#include <string>

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Make(std::string path, int depth) {
  if (path.empty()) return false;
  if (IsFolder(path) || MakeFolder(path.c_str()) == 0) return true;
  // Each level drops at least one character, so the depth is bounded by
  // the path's length; the check keeps a hostile path off the stack.
  if (depth > 4096) return false;
  if (path.back() == '/' || path.back() == '\\') path.pop_back();
  const size_t cut = path.find_last_of("/\\");
  const std::string parent = cut == std::string::npos ? "" : path.substr(0, cut);
  if (!parent.empty() && parent != path && !Make(parent, depth + 1)) return false;
  return IsFolder(path) || MakeFolder(path.c_str()) == 0;
}

}  // namespace

bool CreateFolderRecursive(const char* path) { return path && Make(path, 0); }
