// The configuration of one mask-propagation model id, read once from the
// "params" of its entry: the execution shapes its networks were built for,
// the memory sizes, the object limit and the names of its sub-models.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ML {

struct QT_ModelInfo {
  std::string modelId;
  std::vector<std::vector<int32_t>> execShapes;  // [H, W] each
  int32_t tMax = 0;                              // memory slots of every object
  int32_t pMax = 0;                              // keyframe entries the slots hold at once
  int32_t objsMax = 0;                           // objects one render accepts
  std::vector<std::string> submodelNames;        // each once, in no meaningful order

  // Reads "execShapes", "tMax", "pMax", "objsMax" and "submodelsInfo" and
  // hands back each sub-model's JSON object by name. Refused, naming the
  // key: a missing key; an execution shape of fewer than two numbers; tMax
  // below 1, pMax or objsMax below 0, pMax above tMax. A value of the wrong
  // JSON type throws the JSON library's type error.
  static QT_ModelInfo parse(const std::string& modelId, const nlohmann::json& params,
                            std::map<std::string, nlohmann::json>& submodels);

  // Throws "execution shape of HxW (HxW) not available!" unless some entry
  // is [h, w].
  void validateExecShape(int h, int w) const;
};

// The member key of a JSON object, refused "<what> has no "<key>"" when
// absent; a value that is not an object throws the library's type error.
const nlohmann::json& qtRequired(const nlohmann::json& object, const char* key,
                                 const std::string& what);

}  // namespace ML
