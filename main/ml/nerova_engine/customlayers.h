// The custom layers a model graph may name by class (the platform's
// MLCustomLayer protocol as our Core ML layer calls it): a class's factory
// makes the layer from the node's parameters, the loader hands it its
// weights, and each prediction asks it for its output shapes and then
// evaluates it on the CPU over five-dimensional multi-arrays, whose
// dimensions 1 to 4 are N, C, H and W (dimension 0 is never read). The six
// layer classes of the back end are registered from the start; a graph
// naming a class nobody registered fails to load. There is no GPU path here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ml/nerova_engine/mlmultiarray.h"

namespace CoreML {

// [N, C, H, W].
using ShapeList = std::vector<int32_t>;

class MLCustomLayer {
 public:
  virtual ~MLCustomLayer() = default;
  // The layer's weights, each a block of bytes; none of ours has any.
  virtual bool setWeightData(const std::vector<std::string>& weights, std::string* error) = 0;
  // One list per output from one per input; none with *error set when the
  // layer cannot take these shapes.
  virtual std::optional<std::vector<ShapeList>> outputShapesForInputShapes(
      const std::vector<ShapeList>& inputShapes, std::string* error) = 0;
  // The outputs are made to the answered shapes, in the first input's
  // element type. False when the layer failed (the reason is logged).
  virtual bool evaluateOnCPUWithInputs(const std::vector<MLMultiArray*>& inputs,
                                       const std::vector<MLMultiArray*>& outputs,
                                       std::string* error) = 0;
};

// The node's parameters: numbers by key. Null with *error set when the
// parameters cannot make the layer.
using CustomLayerFactory = std::function<std::unique_ptr<MLCustomLayer>(
    const nlohmann::json& parameters, std::string* error)>;

// Replaces an earlier registration of the class.
void registerCustomLayer(const std::string& className, CustomLayerFactory factory);
// Null with *error set when the class is not registered or its factory
// refused the parameters.
std::unique_ptr<MLCustomLayer> makeCustomLayer(const std::string& className,
                                               const nlohmann::json& parameters,
                                               std::string* error);

// The factories of the back end's own layer classes (layerclasses.cpp).
std::vector<std::pair<std::string, CustomLayerFactory>> builtInLayerClasses();

}  // namespace CoreML
