// The names of compiled models in the cache folder: the model's stem, "_",
// the hash of the build identifier and the OS version text, ".mlmodelc".
// A new build or system version gives new names; old entries stay.
#pragma once

#include <cstdint>
#include <string>

namespace CoreML {

// "0x" and exactly 16 lower-case hex digits.
std::string intToHexStr(uint64_t value);
// The hash of buildId + "-" + osVersion.
uint64_t cacheKey(const std::string& buildId, const std::string& osVersion);
// The entry for the model file in the cache folder (joined with one "/").
std::string cacheEntryPath(const std::string& modelPath, const std::string& cacheDir, const std::string& buildId,
                           const std::string& osVersion);

}  // namespace CoreML
