/*
 * Maps back-end names to library paths that pass the ownership check, and asks the libraries
 * present which devices they offer. The probe gets its paths from the same function that guards a
 * later load, so both refuse the same files. A refusal there is an exception, which ends only that
 * candidate's turn.
 */
#include "ml/backendprobe.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "core/base/libtrust.h"
#include "ml/mlbackend.h"

namespace ML {
namespace Util {

bool isTrustedLibraryFile(const std::string& path) {
  return libraryDistrust(path, std::filesystem::path(path).parent_path().string()).empty();
}

std::string trustedBackendLibraryPath(const std::string& name, const std::string& folder) {
  const bool known = std::any_of(std::begin(kBackendCandidates), std::end(kBackendCandidates),
                                 [&](const char* candidate) { return name == candidate; });
  // Checked before the path is built, so a name with separators in it cannot lead out of the
  // folder.
  if (!known) throw std::runtime_error("unknown back end: " + escapedName(name));
  const std::string path = backendLibraryPath(name, folder);
  std::error_code ec;
  // Looks at the link itself: a dangling link counts as present and is refused below instead of
  // passing as missing.
  const bool present = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  // Someone else could have put or changed code there: it is never run.
  if (!present) return path;
  const std::string why = libraryDistrust(path, folder);
  if (!why.empty()) throw std::runtime_error("untrusted back-end library: " + escapedName(path) + " (" + why + ")");
  return path;
}

}  // namespace Util

void AvailableBackendsInfo::init(const std::string& folder) {
  for (const char* name : kBackendCandidates) {
    try {
      const std::string path = Util::trustedBackendLibraryPath(name, folder);
      std::error_code ec;
      if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) continue;
      BackendModule probe(path);
      Backend::GetAvailableDevicesCall call;
      Backend::send(probe, call);
      if (call.devices.empty()) continue;
      // A repeated init replaces a name's devices without listing the name twice.
      if (!devicesByName.count(name)) backendNames.push_back(name);
      devicesByName[name] = {call.devices, call.preferredDevice};
    } catch (...) {
      // A broken candidate is as good as an absent one.
    }
  }
}

}  // namespace ML
