#include "ml/nerova_engine/osversion.h"

#include <cstdlib>

#include "ml/nerova/mllog.h"
#include "ml/nerova_engine/engineconfig.h"

namespace CoreML {

namespace {
constexpr const char* kOverride = "VRL_ML_OVERRIDE_OSX_VERSION";
}  // namespace

std::string versionFromVersionText(const std::string& text) {
  const size_t blank = text.find(' ');
  const std::string rest = blank == std::string::npos ? text : text.substr(blank + 1);
  return rest.substr(0, rest.find(' '));
}

std::string getOsxVersion() {
  if (const char* value = std::getenv(kOverride))
    g_logWarning(std::string("Detected OSX version overridden with ") + kOverride + " environment variable: " + value);
  return getOsxVersionQuietly();
}

std::string getOsxVersionQuietly() {
  if (const char* value = std::getenv(kOverride)) return value;
  // This platform's version text comes from the back end's settings file.
  const auto text = ML::Engine::readEngineConfig(ML::Engine::engineConfigFile()).osVersionText;
  if (!text || text->empty()) return "10.0";
  return versionFromVersionText(*text);
}

// This platform offers the inference libraries neither a neural engine nor a
// GPU path: every model runs on the CPU.
std::string getDeviceInfo() { return "CPU"; }

}  // namespace CoreML
