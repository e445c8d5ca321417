#include "ml/nerova/modelinfo.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "ml/mlbase.h"
#include "ml/nerova/mljson.h"

namespace ML {
namespace {

using nlohmann::json;

// A failure while reading the value under `where`, named by it.
[[noreturn]] void failAt(const std::string& where, const std::string& why) {
  throw std::runtime_error(where + ": " + why);
}

// An absent key reads as null, so that it fails like a value of the wrong
// type; a value that is not an object fails as the reader's operator[] does.
const json& field(const json& value, const char* key) {
  static const json kNull;
  if (value.is_object() && !value.contains(key)) return kNull;
  return value[key];
}

// The value's JSON reading, its error named by where it was read.
template <class T>
T readAs(const json& value, const std::string& where) {
  try {
    return value.get<T>();
  } catch (const json::exception& e) {
    failAt(where, Util::jsonErrorText(e));
  }
}

std::string quoted(const char* key) { return std::string("\"") + key + "\""; }

// A number outside the target type would be converted with undefined
// behaviour, and a tile past the bound asks for tensors of many gigabytes,
// so both are refused with their text.
int32_t tileDimension(const json& value, const std::string& where) {
  if (!value.is_number()) return readAs<int32_t>(value, where);  // the reader's type error
  if (!value.is_number_integer() || value < INT32_MIN || value > INT32_MAX)
    failAt(where, "tile size is not a 32-bit integer: " + value.dump());
  const int32_t size = value.get<int32_t>();
  // Sizes below 1 are the models' to refuse, with their own texts.
  if (size > kMaxExecSize)
    failAt(where, "tile size " + value.dump() + " is larger than " + std::to_string(kMaxExecSize));
  return size;
}

std::pair<int32_t, int32_t> tileSize(const json& value, const std::string& where) {
  return {tileDimension(field(value, "execH"), where + " -> \"execH\""),
          tileDimension(field(value, "execW"), where + " -> \"execW\"")};
}

float gammaOf(const json& value) {
  if (value.is_number() && !(std::fabs(value.get<double>()) <= FLT_MAX))
    failAt(quoted("inGamma"), "out of range: " + value.dump());
  return readAs<float>(value, quoted("inGamma"));
}

std::string text(const json& record, const char* key) {
  return readAs<std::string>(field(record, key), quoted(key));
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
  modelType = text(record, "modelType");
  modelId = text(record, "modelId");
  modelDisplayName = text(record, "modelDisplayName");
  modelDescription = text(record, "modelDescription");
  if (record.contains("inGamma")) inGamma = gammaOf(record["inGamma"]);
  if (record.contains("params")) params = record["params"];
  if (params.is_object() && params.contains("availableTileSizes")) {
    const std::string where = "\"params\" -> \"availableTileSizes\"";
    const json& sizes = params["availableTileSizes"];
    if (!sizes.is_array()) readAs<std::vector<json>>(sizes, where);  // throws the reader's type error
    for (size_t i = 0; i < sizes.size(); ++i)
      availableTileSizes.push_back(tileSize(sizes[i], where + " " + std::to_string(i)));
  } else if (params.is_object() && params.contains("execH") && params.contains("execW")) {
    availableTileSizes.push_back(tileSize(params, "\"params\""));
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
    doc = Util::parseJson(text);
  } catch (const json::exception& e) {
    throw ConfigurationSyntaxError(Util::jsonErrorText(e));
  }
  std::vector<ModelInfo> list;
  try {
    // A top level that is neither an object nor null throws here; an absent
    // key reads as null, which holds no records.
    const json& records = doc["availableModels"];
    for (const json& record : records) {
      try {
        list.emplace_back(record);
      } catch (const std::runtime_error& e) {
        failAt("model " + std::to_string(list.size()), e.what());
      }
    }
  } catch (const json::exception& e) {
    throw std::runtime_error(Util::jsonErrorText(e));
  }
  return list;
}

}  // namespace ML
