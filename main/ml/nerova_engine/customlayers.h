// The custom layers a model graph may name by class: each class registers a
// factory that makes the layer from the node's parameters. A graph naming a
// class nobody registered fails to load.
#pragma once

#include <ATen/core/Tensor.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace CoreML {

class CustomLayer {
public:
  virtual ~CustomLayer() = default;
  // The node's outputs from its inputs, in the graph's order.
  virtual std::vector<at::Tensor> evaluate(const std::vector<at::Tensor>& inputs) = 0;
};

using CustomLayerFactory = std::function<std::unique_ptr<CustomLayer>(const nlohmann::json& parameters)>;

// Replaces an earlier registration of the class.
void registerCustomLayer(const std::string& className, CustomLayerFactory factory);
// None when the class is not registered.
std::unique_ptr<CustomLayer> makeCustomLayer(const std::string& className, const nlohmann::json& parameters);

}  // namespace CoreML
