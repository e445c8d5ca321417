/*
 * Turns a model's JSON parameters into a checked configuration and hands the sub-models' JSON back
 * separately. Each key is fetched through one helper that names what is missing, and the ranges
 * are checked once all values are read. The sizes that pass here later determine tensor shapes and
 * the layout of object memory.
 */
#include "ml/nerova/models/qtmodelinfo.h"

#include "ml/nerova/modelinfo.h"
#include "ml/nerova/models/qt_pvt.h"

namespace ML {

// The result refers into the object passed in, so it is valid only as long as that object lives.
const nlohmann::json& qtRequired(const nlohmann::json& object, const char* key,
                                 const std::string& what) {
  if (object.is_object() && !object.contains(key))
    QT::fail(__LINE__, what + " has no \"" + key + "\"");
  return object.at(key);  // not an object: the library's type error
}

// The submodels map is filled before the range checks, so a refused configuration can still leave
// it changed.
QT_ModelInfo QT_ModelInfo::parse(const std::string& modelId, const nlohmann::json& params,
                                 std::map<std::string, nlohmann::json>& submodels) {
  const std::string what = "the params of model " + modelId;
  QT_ModelInfo info;
  info.modelId = modelId;
  info.execShapes = qtRequired(params, "execShapes", what).get<std::vector<std::vector<int32_t>>>();
  info.tMax = qtRequired(params, "tMax", what).get<int32_t>();
  info.pMax = qtRequired(params, "pMax", what).get<int32_t>();
  info.objsMax = qtRequired(params, "objsMax", what).get<int32_t>();
  submodels =
      qtRequired(params, "submodelsInfo", what).get<std::map<std::string, nlohmann::json>>();
  // Only the first two numbers of a shape are checked and used; further ones are ignored. An empty
  // list passes here, but validateExecShape then refuses every shape.
  for (size_t i = 0; i < info.execShapes.size(); ++i) {
    const std::vector<int32_t>& shape = info.execShapes[i];
    const std::string entry = what + ": execShapes entry " + std::to_string(i);
    if (shape.size() < 2) QT::fail(__LINE__, entry + " has fewer than two numbers");
    // Each slot's tensors are sized from these.
    for (int k = 0; k < 2; ++k)
      if (shape[k] < 1 || shape[k] > kMaxExecSize)
        QT::fail(__LINE__, entry + " holds " + std::to_string(shape[k]) + ", outside 1 to " +
                               std::to_string(kMaxExecSize));
  }
  // Every slot and overflow region is sized from these, and the permanent
  // slots are among the tMax slots.
  if (info.tMax < 1) QT::fail(__LINE__, what + ": tMax must be at least 1");
  // pMax equal to tMax is accepted, but if keyframes then fill every slot, none is left for
  // working entries.
  if (info.pMax < 0 || info.pMax > info.tMax)
    QT::fail(__LINE__, what + ": pMax must lie in 0 .. tMax");
  if (info.objsMax < 0) QT::fail(__LINE__, what + ": objsMax must not be negative");
  for (const auto& entry : submodels) info.submodelNames.push_back(entry.first);
  return info;
}

// Height comes first: an entry [512, 1024] matches h 512 and w 1024, not the reverse.
void QT_ModelInfo::validateExecShape(int h, int w) const {
  for (const std::vector<int32_t>& shape : execShapes)
    if (shape[0] == h && shape[1] == w) return;
  QT::fail(819, "execution shape of " + std::to_string(h) + "x" + std::to_string(w) +
                    " (HxW) not available!");
}

}  // namespace ML
