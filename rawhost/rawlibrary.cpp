#include "rawhost/rawlibrary.h"

#include <dlfcn.h>

#include <filesystem>

#include "core/base/libtrust.h"

void* OpenHelperLibrary(const std::string& path, std::string* why) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const ML::Util::LibraryLoad load =
      ML::Util::openTrustedLibrary(path, folder, RTLD_NOW | RTLD_LOCAL);
  if (!load.distrust.empty())
    *why = "untrusted library " + path + ": " + load.distrust;
  else if (!load.handle)
    *why = load.error;
  return load.handle;
}
