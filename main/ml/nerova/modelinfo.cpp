#include "ml/nerova/modelinfo.h"

#include <stdexcept>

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

std::pair<int32_t, int32_t> tileSize(const json& value) {
  return {field(value, "execH").get<int32_t>(), field(value, "execW").get<int32_t>()};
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
  if (record.contains("inGamma")) inGamma = record["inGamma"].get<float>();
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

}  // namespace ML
