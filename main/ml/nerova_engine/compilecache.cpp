#include "ml/nerova_engine/compilecache.h"

#include <cstdio>
#include <filesystem>

#include "ml/nerova_engine/cityhash.h"

namespace CoreML {

std::string intToHexStr(uint64_t value) {
  char text[19];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
  return text;
}

uint64_t cacheKey(const std::string& buildId, const std::string& osVersion) {
  const std::string text = buildId + "-" + osVersion;
  return cityHash64(text.data(), text.size());
}

std::string cacheEntryPath(const std::string& modelPath, const std::string& cacheDir, const std::string& buildId,
                           const std::string& osVersion) {
  const std::string name = std::filesystem::path(modelPath).stem().string() + "_" +
                           intToHexStr(cacheKey(buildId, osVersion)) + ".mlmodelc";
  return (std::filesystem::path(cacheDir) / name).string();
}

}  // namespace CoreML
