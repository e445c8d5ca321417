// The model file of our Core ML layer: an ".mlmodel" is a JSON graph, an
// ".mlpackage" a folder holding one as "model.mlmodel".
//   {"inputs":  [{"name": "image", "type": "multiArray", "dataType": "float32"}, ...],
//    "outputs": [{"name": "out", "type": "multiArray", "dataType": "float16"}, ...],
//    "creatorDefined": {"vrl_coreml_min_macos": "12", ...},
//    "nodes": [{"torchscript": "<base64 of a TorchScript module>", "inputs": [...], "outputs": [...]},
//              {"customLayer": "ClassName", "parameters": {...}, "inputs": [...], "outputs": [...]}]}
// A feature's type is "multiArray" or "image"; a multi-array's dataType
// "float32", "float16", "int32" or "double", or none given. The nodes run in
// order; each names the values it reads (inputs or earlier outputs) and
// those it makes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace CoreML {

struct GraphFeature {
  std::string name;
  bool multiArray = true;         // false: an image
  std::optional<int32_t> dataType;  // MLMultiArrayDataType; none: no constraint
};

struct GraphNode {
  std::string torchscript;  // the module's bytes, or
  std::string customLayer;  // a custom layer's class name
  nlohmann::json parameters;
  std::vector<std::string> inputs, outputs;
};

struct ModelGraph {
  std::vector<GraphFeature> inputs, outputs;
  std::map<std::string, std::string> creatorDefined;
  std::vector<GraphNode> nodes;
};

// Reads and checks a graph: known kinds and types, names unique and given,
// every value read made before, every output made. Throws the reason.
ModelGraph readModelGraph(const std::string& json);
std::string writeModelGraph(const ModelGraph& graph);

}  // namespace CoreML
