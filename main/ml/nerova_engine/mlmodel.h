// Our Core ML layer's models over libtorch: compiling a model file (checks
// its graph and writes a compiled ".mlmodelc" folder), loading a compiled
// folder, and predicting. Compute units are recorded only: every set runs
// the same CPU graph. Errors come back as texts, as the platform's
// localized descriptions do.
#pragma once

#include <torch/script.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ml/nerova_engine/customlayers.h"
#include "ml/nerova_engine/mlgraph.h"
#include "ml/nerova_engine/mlmultiarray.h"

namespace CoreML {

enum MLComputeUnits : int32_t { MLComputeUnitsCPUOnly = 0, MLComputeUnitsCPUAndGPU = 1, MLComputeUnitsAll = 2 };

// Compiles the model file (".mlmodel", or an ".mlpackage" folder) into a new
// ".mlmodelc" folder made inside `tempParent` (the system's temporary folder
// when empty), so that moving it into a cache there stays on one volume.
// Empty with *error set when the file is no model.
std::string compileModelAtURL(const std::string& modelPath, const std::string& tempParent, std::string* error);

// Tests only: called before each load of a compiled folder; a text it
// answers fails the load with that description, and it may take its time
// (a slow load). Null restores plain loading.
using ModelLoadHook = std::string (*)(const std::string& compiledPath, MLComputeUnits units);
void setModelLoadHookForTests(ModelLoadHook hook);

class MLModel {
public:
  // Null with *error set when the compiled folder cannot be loaded.
  static std::shared_ptr<MLModel> modelWithContentsOfURL(const std::string& compiledPath, MLComputeUnits units,
                                                         std::string* error);

  const std::vector<GraphFeature>& inputDescriptions() const { return graph.inputs; }
  const std::vector<GraphFeature>& outputDescriptions() const { return graph.outputs; }
  const std::map<std::string, std::string>& creatorDefinedMetadata() const { return graph.creatorDefined; }
  MLComputeUnits computeUnits() const { return units; }

  using Arrays = std::map<std::string, ML::Ptr<MLMultiArray>>;
  // The outputs, made by the prediction; or, with backings, written into
  // the backing arrays (then the map is empty). None with *error set.
  std::optional<Arrays> predictionFromFeatures(const MLFeatureProvider& features, const Arrays* outputBackings,
                                               std::string* error);

private:
  struct Node {
    std::optional<torch::jit::Module> module;
    std::unique_ptr<MLCustomLayer> layer;
    std::string layerClass;
    std::vector<std::string> inputs, outputs;
    // forward(inputs..., out=None): its one result may be written straight
    // into the output's backing, saving a copy of the whole result.
    bool takesOut = false;
  };
  ModelGraph graph;
  std::vector<Node> nodes;
  MLComputeUnits units = MLComputeUnitsCPUOnly;
};

}  // namespace CoreML
