// A support folder holding a copy of the staged back end with its settings,
// and model folders written from text: nnconfig.txt and a K x K network as
// a TorchScript file.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "ml/mlbackend.h"
#include "ml/nnmodels.h"
#include "ml/tests/convmodel.h"
#include "testing/testutil.h"

inline const std::string& NNRoot() {
  static const std::string root = [] {
    const std::string r = MakeTempDir("nnmodels");
    std::filesystem::create_directories(r + "/support/ml_sdk");
    std::filesystem::create_directories(r + "/NNModels");
    std::filesystem::copy_file(ENGINE_REAL, ML::Util::backendLibraryPath("coreml", r + "/support/ml_sdk"));
    std::filesystem::copy_file(std::filesystem::path(ENGINE_REAL).parent_path() / "nerova_engine.json",
                               r + "/support/ml_sdk/nerova_engine.json");
    SupportFolder = strdup((r + "/support").c_str());
    CachesFolder = strdup((r + "/caches").c_str());
    AppFolder = strdup(r.c_str());
    return r;
  }();
  return root;
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The folder new model folders go into, below the root.
inline std::string& ModelsFolderName() {
  static std::string name = "NNModels";
  return name;
}

// A model folder; weights empty writes no network file.
inline NNModelInfo MakeModel(const std::string& folder, const std::string& config, int k,
                             const std::vector<float>& weights, int inputs = 1, int failRun = 0) {
  const std::string dir = NNRoot() + "/" + ModelsFolderName() + "/" + folder;
  std::filesystem::create_directories(dir);
  WriteText(dir + "/nnconfig.txt", config);
  if (!weights.empty()) WriteConvModel(dir + "/" + folder + ".pt", k, weights, inputs, failRun != 0);
  NNModelInfo info;
  ReadNNModelConfig((dir + "/nnconfig.txt").c_str(), &info, nullptr);
  info.folder = folder;
  info.folderPath = dir;
  return info;
}

inline std::vector<float> Identity(int k) {
  std::vector<float> w(k * k, 0.0f);
  w[(k / 2) * k + k / 2] = 1.0f;
  return w;
}
