#include "ml/nerova_engine/cpulayer.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "ml/nerova/mllog.h"
#include "ml/nerova_engine/osversion.h"

namespace CoreML {

namespace {

// Half arrays reach the CPU path from macOS 12 on: the number before the
// first "."; a version text that starts with no number counts as older.
bool systemTakesHalfArrays() {
  try {
    return std::strtol(getOsxVersionQuietly().c_str(), nullptr, 10) >= 12;
  } catch (const std::exception&) {
    return false;  // a broken settings file
  }
}

}  // namespace

LayerParameters::LayerParameters(const nlohmann::json& parameters, const std::string& className)
    : parameters(parameters), className(className) {
  if (!parameters.is_null() && !parameters.is_object())
    refused = "The parameters of the custom layer " + className + " are not a dictionary.";
}

const nlohmann::json* LayerParameters::number(const char* key) {
  if (!parameters.is_object()) return nullptr;
  const auto it = parameters.find(key);
  if (it == parameters.end()) return nullptr;
  if (it->is_number() || it->is_boolean()) return &*it;
  if (refused.empty())
    refused = "The parameter \"" + std::string(key) + "\" of the custom layer " + className +
              " is not a number.";
  return nullptr;
}

int32_t LayerParameters::intValue(const char* key) {
  const nlohmann::json* value = number(key);
  if (!value) return 0;
  const double v = value->is_boolean() ? double(value->get<bool>()) : value->get<double>();
  // Truncated as the platform's number reads it; beyond int it has no value.
  if (!(v > double(std::numeric_limits<int32_t>::min()) - 1 &&
        v < double(std::numeric_limits<int32_t>::max()) + 1)) {
    if (refused.empty())
      refused = "The parameter \"" + std::string(key) + "\" of the custom layer " + className +
                " is out of range.";
    return 0;
  }
  if (value->is_number_integer()) return static_cast<int32_t>(value->get<int64_t>());
  return static_cast<int32_t>(std::trunc(v));
}

bool LayerParameters::boolValue(const char* key) {
  const nlohmann::json* value = number(key);
  if (!value) return false;
  return value->is_boolean() ? value->get<bool>() : value->get<double>() != 0;
}

float LayerParameters::floatValue(const char* key) {
  const nlohmann::json* value = number(key);
  if (!value) return 0.0f;
  return value->is_boolean() ? float(value->get<bool>()) : value->get<float>();
}

bool LayerParameters::ok(std::string* error) const {
  if (refused.empty()) return true;
  if (error) *error = refused;
  return false;
}

CpuLayer::CpuLayer(const char* shortName, size_t inputCount, size_t outputCount)
    : shortName(shortName),
      inputCount(inputCount),
      outputCount(outputCount),
      halfArrays(systemTakesHalfArrays()) {}

bool CpuLayer::refuse(const std::string& why) const {
  g_logException(std::string(shortName) + ": " + why);
  return false;
}

bool CpuLayer::evaluateOnCPUWithInputs(const std::vector<MLMultiArray*>& inputs,
                                       const std::vector<MLMultiArray*>& outputs, std::string*) {
  if (inputs.size() != inputCount || outputs.size() != outputCount)
    return refuse(std::to_string(inputs.size()) + " inputs and " + std::to_string(outputs.size()) +
                  " outputs, where the layer takes " + std::to_string(inputCount) + " and " +
                  std::to_string(outputCount));
  const auto viewsOf = [&](const std::vector<MLMultiArray*>& arrays, std::vector<CpuArray>& views) {
    for (const MLMultiArray* a : arrays) {
      if (!a || a->shape().size() != 5) return false;
      const auto& e = a->shape();
      const auto& s = a->strides();
      views.push_back(
          {e[1], e[2], e[3], e[4], s[1], s[2], s[3], s[4], a->dataPointer(), a->dataType()});
    }
    return true;
  };
  std::vector<CpuArray> in, out;
  if (!viewsOf(inputs, in) || !viewsOf(outputs, out))
    return refuse("every array must have five dimensions");
  const int32_t type = in[0].type;
  const bool useFloat = type == MLMultiArrayDataTypeFloat32;
  const bool useHalf = type == MLMultiArrayDataTypeFloat16 && halfArrays;
  if (!useFloat && !useHalf) {
    g_logException(std::string("unknown datatype for ") + shortName);
    return false;
  }
  for (const std::vector<CpuArray>* list : {&in, &out})
    for (const CpuArray& a : *list)
      if (a.type != type) return refuse("every array must have the first input's element type");
  return useFloat ? runFloat(in, out) : runHalf(in, out);
}

bool shapeListsHaveFourEntries(const std::vector<ShapeList>& shapes, size_t count,
                               const char* className, std::string* error) {
  bool fits = shapes.size() == count;
  for (const ShapeList& s : shapes) fits = fits && s.size() == 4;
  if (!fits && error)
    *error = std::string("The custom layer ") + className + " takes " + std::to_string(count) +
             " inputs of four dimensions.";
  return fits;
}

}  // namespace CoreML
