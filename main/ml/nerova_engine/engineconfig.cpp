/*
 * Locates and reads the back end's settings. engineConfigFile picks the override when one is set,
 * else the file next to the loaded library, and readEngineConfig turns such a file into a fresh
 * EngineConfig on each call, with nothing cached. The override is the only shared state, and one
 * lock guards it.
 */
#include "ml/nerova_engine/engineconfig.h"

#include <dlfcn.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "ml/mlbase.h"
#include "ml/nerova/mlfiles.h"
#include "ml/nerova/mljson.h"

namespace ML::Engine {

namespace {

std::mutex& overrideLock() {
  static std::mutex lock;
  return lock;
}
std::filesystem::path& overrideFile() {
  static std::filesystem::path file;
  return file;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void fail(int line, const std::filesystem::path& file, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + file.string() + ": " + why);
}

}  // namespace

EngineConfig readEngineConfig(const std::filesystem::path& file) {
  EngineConfig config;
  std::error_code ec;
  // An error while looking counts as absence too, since ec is not examined: the defaults are
  // returned.
  if (!std::filesystem::exists(file, ec)) return config;
  nlohmann::json doc;
  try {
    doc = Util::parseJson(Util::readTextFile(file));
  } catch (const nlohmann::json::exception& e) {
    fail(__LINE__, file, e.what());
  }
  if (!doc.is_object()) fail(__LINE__, file, "not a JSON object");
  // Only an absent key means unset; a key present with null is refused as the wrong kind, here and
  // for the keys below.
  if (auto it = doc.find("os_version_text"); it != doc.end()) {
    if (!it->is_string()) fail(__LINE__, file, "\"os_version_text\" is not a text");
    config.osVersionText = it->get<std::string>();
  }
  if (auto it = doc.find("torchvision_library"); it != doc.end()) {
    if (!it->is_string()) fail(__LINE__, file, "\"torchvision_library\" is not a text");
    config.torchvisionLibrary = it->get<std::string>();
  }
  if (auto it = doc.find("torch_optimize_for_inference"); it != doc.end()) {
    if (!it->is_boolean()) fail(__LINE__, file, "\"torch_optimize_for_inference\" is not true or false");
    config.torchOptimizeForInference = it->get<bool>();
  }
  if (auto it = doc.find("model_key_hex"); it != doc.end()) {
    // A value that is not a string becomes empty and fails the length check, so one message covers
    // both.
    const std::string hex = it->is_string() ? it->get<std::string>() : std::string();
    std::array<uint8_t, 16> key{};
    bool good = hex.size() == 32;
    for (size_t i = 0; good && i < 16; ++i) {
      // Two digits make a byte, high half first: "3f" gives 3 << 4 | 15 = 63.
      const int hi = hexDigit(hex[2 * i]), lo = hexDigit(hex[2 * i + 1]);
      good = hi >= 0 && lo >= 0;
      key[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    if (!good) fail(__LINE__, file, "\"model_key_hex\" is not 32 hex digits");
    config.modelKey = key;
  }
  return config;
}

std::filesystem::path engineConfigFile() {
  {
    std::lock_guard<std::mutex> hold(overrideLock());
    if (!overrideFile().empty()) return overrideFile();
  }
  // Looking up this function's own address names the library that contains it, not the program
  // that loaded it.
  Dl_info info{};
  // Without an answer the bare name is used, which resolves against the working directory.
  if (!dladdr(reinterpret_cast<void*>(&engineConfigFile), &info) || !info.dli_fname) return "nerova_engine.json";
  return std::filesystem::path(info.dli_fname).parent_path() / "nerova_engine.json";
}

void setEngineConfigFile(const std::filesystem::path& file) {
  std::lock_guard<std::mutex> hold(overrideLock());
  overrideFile() = file;
}

}  // namespace ML::Engine
