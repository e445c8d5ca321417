// One model that a target configuration file offers: the registry name of
// its class, the texts the host shows and the model's own settings.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace ML {

struct ModelInfo {
  // Reads one record of "availableModels". A record that is not an object,
  // a field of the wrong JSON type, a missing one of the four texts and a
  // tile size without "execH" or "execW" all throw std::runtime_error with
  // the JSON reader's text ("type must be ...", "cannot use operator[] with
  // a string argument with ...").
  explicit ModelInfo(const nlohmann::json& record);

  std::string modelType;         // the registry name of the model class
  std::string modelId;           // model classes derive their file names from it
  std::string modelDisplayName;  // shown by the host
  std::string modelDescription;  // shown by the host
  float inGamma = -1.0f;         // -1: the record gives no input gamma
  nlohmann::json params;         // model-specific settings, null when absent
  // (tile height, tile width) pairs from "params": its "availableTileSizes"
  // in array order, else its own "execH" and "execW" when it has both.
  std::vector<std::pair<int32_t, int32_t>> availableTileSizes;
};

namespace Util {
// The JSON reader's message without its "[json.exception.<kind>] " tag.
std::string jsonErrorText(const nlohmann::json::exception& e);
}  // namespace Util

}  // namespace ML
