// The inference back ends beside a library: the names that may be asked
// for, which of their files may be loaded at all, and the devices that each
// present back end reports. The program and the model plug-in each compile
// backendprobe.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ML {

// The back-end names, in the order in which they are probed.
inline constexpr const char* kBackendCandidates[] = {"ort_dml", "ort_cuda", "ort_cpu", "coreml"};

namespace Util {

// Whether the loader may open the file: libraryDistrust (libtrust.h) finds
// nothing against it in its own folder. A missing file is not trusted.
bool isTrustedLibraryFile(const std::string& path);

// The library of a back end the caller named, in folder. A name outside
// kBackendCandidates throws "unknown back end: " + name, a present file
// that is not trusted throws "untrusted back-end library: " + path + " ("
// + the reason + ")"; a missing file is left to the loader to report.
std::string trustedBackendLibraryPath(const std::string& name, const std::string& folder);

}  // namespace Util

// The back ends found in one folder and the devices of each.
struct AvailableBackendsInfo {
  struct BackendDevicesInfo {
    std::vector<std::string> deviceNames;  // in the back end's order
    int32_t preferredDevice = -1;          // -1: it named none
  };

  // Probes every candidate in order: a present, trusted library is loaded,
  // asked for its devices and unloaded again (its shutdown entry runs). A
  // back end that reports at least one device is listed; any failure of one
  // candidate is silent and probing goes on. Adds to what is listed.
  void init(const std::string& folder);

  std::vector<std::string> backendNames;  // in probing order
  std::map<std::string, BackendDevicesInfo> devicesByName;
  std::string defaultBackendName = "coreml";  // used when the caller names none
};

}  // namespace ML
