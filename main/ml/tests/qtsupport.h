// A plug-in folder for mask propagation through the program's host: the
// staged plug-in and back end, the image conversion models, the test-model
// generator's tiny mask-propagation networks and a configuration naming
// them (model "tiny").
#pragma once

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "ml/nerova/models/tests/qtfixture.h"

// Fills `sdk` (a support folder's "ml_sdk").
inline void StageQtPlugin(const std::string& sdk) {
  std::filesystem::create_directories(sdk + "/models");
  for (const char* file : {"libNerova.so", "libNerovaEngine_coreml.so", "nerova_engine.json"})
    std::filesystem::copy_file(std::string(ML_SDK) + "/" + file, sdk + "/" + file,
                               std::filesystem::copy_options::overwrite_existing);
  const auto replace =
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
  std::filesystem::copy(std::string(ML_SDK) + "/models/imgcvt", sdk + "/models/imgcvt", replace);
  std::filesystem::copy(std::string(ML_TESTMODELS) + "/qt", sdk + "/models/qt", replace);
  const nlohmann::json config = {{"availableModels",
                                  {{{"modelType", "qt"},
                                    {"modelId", "tiny"},
                                    {"modelDisplayName", "Tiny"},
                                    {"modelDescription", "Carries masks unchanged"},
                                    {"params", ML::Testing::qtTinyParams()}}}}};
  std::ofstream(sdk + "/models/mask_propagation_config.json") << config.dump();
}
