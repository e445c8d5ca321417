#include "ml/nerova/modelinfo.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "ml/mlbase.h"

namespace ML {
namespace {

using nlohmann::json;

// An absent key reads as null, so that it fails like a value of the wrong
// type; a value that is not an object fails as the reader's operator[] does.
const json& field(const json& value, const char* key) {
  static const json kNull;
  if (value.is_object() && !value.contains(key)) return kNull;
  return value[key];
}

// A number outside the target type would be converted with undefined
// behaviour, so it is refused with its text.
int32_t tileDimension(const json& value) {
  if (!value.is_number()) return value.get<int32_t>();  // the reader's type error
  if (!value.is_number_integer() || value < INT32_MIN || value > INT32_MAX)
    throw std::runtime_error("tile size is not a 32-bit integer: " + value.dump());
  return value.get<int32_t>();
}

std::pair<int32_t, int32_t> tileSize(const json& value) {
  return {tileDimension(field(value, "execH")), tileDimension(field(value, "execW"))};
}

float gammaOf(const json& value) {
  if (value.is_number() && !(std::fabs(value.get<double>()) <= FLT_MAX))
    throw std::runtime_error("inGamma is out of range: " + value.dump());
  return value.get<float>();
}

}  // namespace

namespace Util {
std::string jsonErrorText(const nlohmann::json::exception& e) {
  const std::string what = e.what();
  const size_t tagEnd =
      what.rfind("[json.exception.", 0) == 0 ? what.find("] ") : std::string::npos;
  return tagEnd == std::string::npos ? what : what.substr(tagEnd + 2);
}
}  // namespace Util

ModelInfo::ModelInfo(const json& record) try {
  modelType = field(record, "modelType").get<std::string>();
  modelId = field(record, "modelId").get<std::string>();
  modelDisplayName = field(record, "modelDisplayName").get<std::string>();
  modelDescription = field(record, "modelDescription").get<std::string>();
  if (record.contains("inGamma")) inGamma = gammaOf(record["inGamma"]);
  if (record.contains("params")) params = record["params"];
  if (params.is_object() && params.contains("availableTileSizes")) {
    const json& sizes = params["availableTileSizes"];
    if (!sizes.is_array()) sizes.get<std::vector<json>>();  // throws the reader's type error
    for (const json& size : sizes) availableTileSizes.push_back(tileSize(size));
  } else if (params.is_object() && params.contains("execH") && params.contains("execW")) {
    availableTileSizes.push_back(tileSize(params));
  }
} catch (const json::exception& e) {
  throw std::runtime_error(Util::jsonErrorText(e));
}

std::pair<int32_t, int32_t> ModelInfo::getSingleTileSize() const {
  const char* const kFile = "src/Plugin/ModelInfo";
  if (availableTileSizes.empty())
    throw std::runtime_error(Util::getFileLinePrefix(kFile, __LINE__) + "No tile size found for model!");
  if (availableTileSizes.size() > 1)
    throw std::runtime_error(Util::getFileLinePrefix(kFile, __LINE__) +
                             "Model only supports one tile size!");
  return availableTileSizes.front();
}

std::vector<ModelInfo> readModelList(const std::string& text) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    throw ConfigurationSyntaxError(Util::jsonErrorText(e));
  }
  std::vector<ModelInfo> list;
  try {
    // A top level that is neither an object nor null throws here; an absent
    // key reads as null, which holds no records.
    const json& records = doc["availableModels"];
    for (const json& record : records) list.emplace_back(record);
  } catch (const json::exception& e) {
    throw std::runtime_error(Util::jsonErrorText(e));
  }
  return list;
}

}  // namespace ML
