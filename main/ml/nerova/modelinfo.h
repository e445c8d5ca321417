// One model that a target configuration file offers: the registry name of
// its class, the texts the host shows and the model's own settings.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace ML {

// The largest tile side a configuration may ask for, in pixels: 8K frames
// run whole, and a tile's tensors stay within a few gigabytes.
inline constexpr int32_t kMaxExecSize = 8192;

struct ModelInfo {
  // Reads one record of "availableModels". A record that is not an object,
  // a field of the wrong JSON type, a missing one of the four texts and a
  // tile size without "execH" or "execW" all throw std::runtime_error with
  // the key's path and the JSON reader's text ("\"inGamma\": type must be
  // number, but is string", "\"params\" -> \"execH\": ..."). A tile size
  // that is not a 32-bit integer or exceeds kMaxExecSize, and an
  // "inGamma" beyond the float range, are refused by their texts.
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

  // The one tile size of a model that runs at a fixed size; none or several
  // throw ("No tile size found for model!", "Model only supports one tile
  // size!").
  std::pair<int32_t, int32_t> getSingleTileSize() const;
};

// A target configuration text that is not JSON (strict syntax, no
// comments); what() is the reader's text.
class ConfigurationSyntaxError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The models of one target configuration text: "availableModels" of its
// top-level object, an array of records or an object whose member values
// are taken in key order (absent or null: none). Text that is not JSON, or
// nests deeper than ML::Util::kMaxJsonDepth, throws ConfigurationSyntaxError;
// a top level that is neither an object nor null throws std::runtime_error
// with the reader's text, a record that cannot be read "model N: " and the
// record's text.
std::vector<ModelInfo> readModelList(const std::string& text);

namespace Util {
// The JSON reader's message without its "[json.exception.<kind>] " tag.
std::string jsonErrorText(const nlohmann::json::exception& e);
}  // namespace Util

}  // namespace ML
