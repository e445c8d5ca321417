#include "ml/nerova_engine/modelpath.h"

#include <filesystem>
#include <stdexcept>

#include "ml/mlbase.h"
#include "ml/nerova/mllog.h"
#include "ml/nerova_engine/cryptoutil.h"

namespace ML::Engine {

namespace fs = std::filesystem;

bool isResizeModelPath(const std::string& path) { return fs::path(path).stem().string().rfind("resize_", 0) == 0; }

std::string resolveModelPath(const std::string& modelsFolder, const std::string& pathName) {
  const fs::path joined = fs::path(modelsFolder) / pathName;
  if (isResizeModelPath(joined.string()) || CryptoUtil::fileExistsFallbackEncrypted(joined)) return joined.string();
  if (!joined.has_extension())
    for (const char* extension : {".mlmodel", ".mlpackage", ".pt"}) {
      const fs::path candidate = fs::path(joined).concat(extension);
      if (CryptoUtil::fileExistsFallbackEncrypted(candidate)) return candidate.string();
    }
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) + "Couldnt find model: " + joined.string());
}

std::string getTorchscriptFallbackPath(const std::string& modelPath, const std::string& reason) {
  const std::string fallback = fs::path(modelPath).replace_extension("pt").string();
  const std::string why = "Error loading CoreML model " + modelPath + "(" + reason + "). ";
  if (!CryptoUtil::fileExistsFallbackEncrypted(fallback))
    throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) + why + "Torchscript fallback " + fallback +
                             " does not exist");
  g_logInfo(why + "Using torchscript fallback " + fallback + " instead");
  return fallback;
}

}  // namespace ML::Engine
