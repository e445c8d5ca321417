/*
 * Turns a JSON model graph into a compiled folder, loads such a folder into runnable nodes and
 * runs them on the CPU with libtorch. Compiling checks the graph and writes it as model.json;
 * loading reads that back and builds a TorchScript module or a custom layer for each node. A
 * prediction keeps one map from value names to tensors: inputs fill it as views of the caller's
 * arrays, each node reads from it and adds its results, and the graph's outputs are taken from it
 * at the end. Standard exceptions come back as error texts.
 */
#include "ml/nerova_engine/mlmodel.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "ml/nerova/mlfiles.h"
#include "ml/nerova_engine/directoutput.h"

namespace CoreML {

namespace fs = std::filesystem;

namespace {

std::optional<c10::ScalarType> scalarOf(int32_t type) {
  switch (type) {
    case MLMultiArrayDataTypeFloat32: return c10::ScalarType::Float;
    case MLMultiArrayDataTypeFloat16: return c10::ScalarType::Half;
    case MLMultiArrayDataTypeInt32: return c10::ScalarType::Int;
    case MLMultiArrayDataTypeDouble: return c10::ScalarType::Double;
    default: return std::nullopt;
  }
}

// Searches scalarOf backwards, so the pairing of types is written down once. Half gives 0x10010; a
// 64-bit integer tensor gives none, and callers turn that into an error.
std::optional<int32_t> arrayTypeOf(c10::ScalarType scalar) {
  for (int32_t t : {MLMultiArrayDataTypeFloat32, MLMultiArrayDataTypeFloat16, MLMultiArrayDataTypeInt32,
                    MLMultiArrayDataTypeDouble})
    if (scalarOf(t) == scalar) return t;
  return std::nullopt;
}

// Shares the array's memory, without a copy: writes through the tensor land in the array, and the
// tensor does not keep that memory alive. The dereference relies on MLMultiArray's factories
// admitting just the four types scalarOf knows.
at::Tensor viewOf(const MLMultiArray& array) {
  const std::vector<int64_t> sizes(array.shape().begin(), array.shape().end());
  const std::vector<int64_t> strides(array.strides().begin(), array.strides().end());
  return torch::from_blob(array.dataPointer(), sizes, strides, torch::TensorOptions().dtype(*scalarOf(array.dataType())));
}

// A custom layer's CPU path as the platform runs it: each value seen as a
// five-dimensional multi-array (leading extents of 1; dimension 0 unread),
// the layer's output shapes asked for, the outputs made in the first
// input's element type and filled by the layer.
std::vector<at::Tensor> evaluateCustomLayer(MLCustomLayer& layer, const std::string& className,
                                            const std::vector<at::Tensor>& inputs) {
  const auto fail = [&](const std::string& why) -> std::runtime_error {
    return std::runtime_error("The custom layer " + className + " " + why);
  };
  if (inputs.empty()) throw fail("has no inputs.");
  // The multi-arrays made below carry bare pointers, so these tensors must live until the layer
  // has run.
  std::vector<at::Tensor> held;
  std::vector<ML::Ptr<MLMultiArray>> arrays;
  std::vector<ShapeList> shapes;
  // Pads a tensor to five dimensions and returns the last four extents. A [3, 8, 8] tensor becomes
  // shape [1, 1, 3, 8, 8] with strides [192, 192, 64, 8, 1], and the layer is told {1, 3, 8, 8}.
  const auto view = [&](const at::Tensor& t) {
    if (t.dim() > 5) throw fail("takes values of at most five dimensions.");
    const std::optional<int32_t> type = arrayTypeOf(t.scalar_type());
    if (!type) throw fail("was given an element type multi-arrays cannot hold.");
    // Copies only when the tensor is not contiguous already. Outputs fresh from torch::zeros are,
    // so the layer writes straight into the tensors that are returned.
    held.push_back(t.contiguous());
    const at::Tensor& c = held.back();
    std::vector<int32_t> shape(5 - c.dim(), 1), strides(5 - c.dim(), int32_t(c.numel()));
    for (int64_t d = 0; d < c.dim(); ++d) {
      if (c.size(d) > INT32_MAX || c.stride(d) > INT32_MAX)
        throw fail("was given a value too large for a multi-array.");
      shape.push_back(static_cast<int32_t>(c.size(d)));
      strides.push_back(static_cast<int32_t>(c.stride(d)));
    }
    std::string why;
    MLMultiArray* array =
        MLMultiArray::initWithDataPointer(c.data_ptr(), shape, *type, strides, &why);
    if (!array) throw fail(why);
    arrays.emplace_back(array);
    return ShapeList(shape.begin() + 1, shape.end());
  };
  for (const at::Tensor& t : inputs) shapes.push_back(view(t));
  std::string why;
  const auto outputShapes = layer.outputShapesForInputShapes(shapes, &why);
  if (!outputShapes) throw std::runtime_error(why);
  std::vector<at::Tensor> made;
  for (const ShapeList& s : *outputShapes) {
    if (s.size() != 4)
      throw fail("answered an output shape of " + std::to_string(s.size()) + " entries.");
    // An extent of 0 is allowed and makes an empty output.
    for (int32_t e : s)
      if (e < 0) throw fail("answered a negative output extent.");
    made.push_back(torch::zeros({s[0], s[1], s[2], s[3]}, inputs[0].options().device(torch::kCPU)));
  }
  std::vector<MLMultiArray*> in, out;
  for (auto& a : arrays) in.push_back(a.get());
  // Viewing the outputs appends them to the same list, so the boundary is noted first: with two
  // inputs and one output, the outputs start at index 2. The pointers already in `in` survive the
  // list's growth, as they point to the arrays and not to its slots.
  const size_t inputCount = arrays.size();
  for (const at::Tensor& t : made) view(t);
  for (size_t i = inputCount; i < arrays.size(); ++i) out.push_back(arrays[i].get());
  if (!layer.evaluateOnCPUWithInputs(in, out, &why)) throw fail("failed on the CPU.");
  return made;
}

// Atomic, as the hook may be set on one thread while another loads a model.
std::atomic<ModelLoadHook> loadHook{nullptr};

std::string graphFileOf(const std::string& modelPath) {
  return fs::is_directory(modelPath) ? (fs::path(modelPath) / "model.mlmodel").string() : modelPath;
}

}  // namespace

std::string compileModelAtURL(const std::string& modelPath, const std::string& tempParent, std::string* error) {
  try {
    // Read and checked before a folder is made, so a bad model leaves nothing on disk.
    const ModelGraph graph = readModelGraph(ML::Util::readTextFile(graphFileOf(modelPath)));
    std::error_code ec;
    const fs::path parent = !tempParent.empty() && fs::is_directory(tempParent, ec) ? fs::path(tempParent)
                                                                                    : fs::temp_directory_path();
    // mkdtemp replaces the six X's in place, so afterwards `folder` holds the real, unique name.
    std::string folder = (parent / ".compiling_XXXXXX").string();
    if (!mkdtemp(folder.data())) throw std::runtime_error("Could not make a folder in " + parent.string());
    try {
      ML::Util::writeTextFile(fs::path(folder) / "model.json", writeModelGraph(graph));
    } catch (...) {
      // The error-code form keeps a failed removal from replacing the exception that is rethrown
      // to the outer handler.
      fs::remove_all(folder, ec);
      throw;
    }
    // From here the folder is the caller's to move or delete.
    return folder;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::string();
  }
}

void setModelLoadHookForTests(ModelLoadHook hook) { loadHook = hook; }

std::shared_ptr<MLModel> MLModel::modelWithContentsOfURL(const std::string& compiledPath, MLComputeUnits units,
                                                         std::string* error) {
  try {
    // Read once, so the null test and the call use the same pointer even if the hook changes
    // meanwhile.
    if (const ModelLoadHook hook = loadHook.load())
      if (std::string refused = hook(compiledPath, units); !refused.empty()) throw std::runtime_error(refused);
    auto model = std::make_shared<MLModel>();
    model->graph = readModelGraph(ML::Util::readTextFile(fs::path(compiledPath) / "model.json"));
    model->units = units;
    for (const GraphNode& n : model->graph.nodes) {
      // Filled in the order of Node's members; takesOut keeps its default of false, which custom
      // layers rely on.
      Node node{std::nullopt, nullptr, n.customLayer, n.inputs, n.outputs};
      if (n.customLayer.empty()) {
        std::istringstream bytes(n.torchscript);
        node.module = torch::jit::load(bytes, torch::kCPU);
        // Only a node with a single output can take a target, since there is just one extra
        // argument to pass it in.
        node.takesOut = n.outputs.size() == 1 && ML::Engine::forwardTakesOut(*node.module, n.inputs.size());
        node.module->eval();
      } else {
        std::string why;
        if (!(node.layer = makeCustomLayer(n.customLayer, n.parameters, &why)))
          throw std::runtime_error(why);
        // Our graphs carry no weights.
        if (!node.layer->setWeightData({}, &why)) throw std::runtime_error(why);
      }
      model->nodes.push_back(std::move(node));
    }
    return model;
  } catch (const c10::Error& e) {
    // Caught ahead of std::exception, its base, because what() would add the backtrace to the
    // text.
    if (error) *error = e.what_without_backtrace();
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  }
  return nullptr;
}

std::optional<MLModel::Arrays> MLModel::predictionFromFeatures(const MLFeatureProvider& features,
                                                               const Arrays* outputBackings, std::string* error) {
  try {
    torch::NoGradGuard noGradients;
    std::map<std::string, at::Tensor> values;
    // The backing of a graph output, when a layer may write into it: of the
    // output's declared type and sharing no memory with an input.
    const auto directTarget = [&](const std::string& name) -> c10::IValue {
      // An empty IValue is None to TorchScript: the module then allocates its own result, which is
      // copied into the backing at the end.
      if (!outputBackings) return {};
      const auto out = std::find_if(graph.outputs.begin(), graph.outputs.end(),
                                    [&](const GraphFeature& f) { return f.name == name; });
      const auto backing = outputBackings->find(name);
      if (out == graph.outputs.end() || backing == outputBackings->end() || !backing->second) return {};
      if (out->dataType && backing->second->dataType() != *out->dataType) return {};
      at::Tensor view = viewOf(*backing->second);
      // Every input is in `values` by the time a node runs, so at() finds it. Writing into memory
      // an input still uses could change what this or a later node reads.
      for (const GraphFeature& in : graph.inputs)
        if (ML::Engine::tensorsOverlap(view, values.at(in.name))) return {};
      return view;
    };
    for (const GraphFeature& in : graph.inputs) {
      const auto value = features.featureValueForName(in.name);
      if (!value || !value->multiArrayValue)
        throw std::runtime_error("Feature " + in.name + " is required but not specified.");
      const MLMultiArray& array = *value->multiArrayValue;
      // The numbers in the text are the raw enum values: a float16 array given for a float32 input
      // reads "has data type 65552, the model expects 65568".
      if (in.dataType && array.dataType() != *in.dataType)
        throw std::runtime_error("Feature " + in.name + " has data type " + std::to_string(array.dataType()) +
                                 ", the model expects " + std::to_string(*in.dataType) + ".");
      values[in.name] = viewOf(array);
    }
    for (Node& node : nodes) {
      std::vector<at::Tensor> made;
      if (node.module) {
        std::vector<c10::IValue> args;
        for (const std::string& name : node.inputs) args.emplace_back(values.at(name));
        if (node.takesOut) args.push_back(directTarget(node.outputs[0]));
        const c10::IValue result = node.module->forward(args);
        if (result.isTuple())
          for (const c10::IValue& v : result.toTupleRef().elements()) made.push_back(v.toTensor());
        else
          made.push_back(result.toTensor());
      } else {
        std::vector<at::Tensor> args;
        for (const std::string& name : node.inputs) args.push_back(values.at(name));
        made = evaluateCustomLayer(*node.layer, node.layerClass, args);
      }
      // Must come before the loop below, which indexes the node's output names by result.
      if (made.size() != node.outputs.size())
        throw std::runtime_error("A layer made " + std::to_string(made.size()) + " values for " +
                                 std::to_string(node.outputs.size()) + " outputs.");
      for (size_t i = 0; i < made.size(); ++i) values[node.outputs[i]] = made[i];
    }
    Arrays produced;
    for (const GraphFeature& out : graph.outputs) {
      at::Tensor t = values.at(out.name);
      // An output with no declared type keeps the type its tensor came with.
      const std::optional<int32_t> type = out.dataType ? out.dataType : arrayTypeOf(t.scalar_type());
      if (!type) throw std::runtime_error("Output " + out.name + " has an element type multi-arrays cannot hold.");
      // Both calls return the same tensor when there is nothing to convert or reorder.
      t = t.to(*scalarOf(*type)).contiguous();
      if (outputBackings) {
        // Once backings are given, each output needs one. Outputs handled before a failure have
        // already been written to theirs.
        const auto it = outputBackings->find(out.name);
        if (it == outputBackings->end() || !it->second)
          throw std::runtime_error("No output backing for " + out.name + ".");
        const MLMultiArray& backing = *it->second;
        const std::vector<int64_t> shape(backing.shape().begin(), backing.shape().end());
        if (backing.dataType() != *type || t.sizes() != c10::IntArrayRef(shape))
          throw std::runtime_error("The output backing of " + out.name +
                                   " does not match the output's shape or data type.");
        const at::Tensor target = viewOf(backing);
        ML::Engine::copyResult(target, t);
        continue;
      }
      std::vector<int32_t> shape, strides;
      // Extents and strides beyond 32 bits become -1, which the multi-array refuses as negative; a
      // plain cast could wrap to a wrong but acceptable number.
      for (int64_t d : t.sizes()) shape.push_back(d > INT32_MAX ? -1 : static_cast<int32_t>(d));
      for (int64_t s : t.strides()) strides.push_back(s > INT32_MAX ? -1 : static_cast<int32_t>(s));
      // The array holds this tensor, and with it the storage, for as long as the array itself
      // lives.
      auto owner = std::make_shared<at::Tensor>(t);
      std::string why;
      MLMultiArray* array = MLMultiArray::withOwner(owner, t.data_ptr(), shape, *type, strides, &why);
      if (!array) throw std::runtime_error(why);
      produced[out.name] = ML::Ptr<MLMultiArray>(array);
    }
    return produced;
  } catch (const c10::Error& e) {
    if (error) *error = e.what_without_backtrace();
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  }
  return std::nullopt;
}

}  // namespace CoreML
