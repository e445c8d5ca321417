/*
 * Loads a library through the trust check and turns a failure into one reason.
 */
#include "rawhost/rawlibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "core/base/libtrust.h"

void* OpenHelperLibrary(const std::string& path, std::string* why) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const ML::Util::LibraryLoad load =
      ML::Util::openTrustedLibrary(path, folder, RTLD_NOW | RTLD_LOCAL);
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling one counts as present and gets a later
  // reason; ec keeps the lookup from throwing.
  if (!load.handle && !std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
    *why = "no library at " + ML::Util::escapedName(path);
  else if (!load.distrust.empty())
    *why = ML::Util::untrustedLibraryText(path, load.distrust);
  else if (!load.handle)
    *why = load.error;
  return load.handle;
}
