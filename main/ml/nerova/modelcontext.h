// The plug-in's only way to the inference back end: one back end
// initialised for one device (ModelContext), the models it loads
// (BackendModel) and the tensors it makes (BackendTensor). Model classes,
// converters and pipelines hold all three by shared ownership, so a context
// that the plug-in context has dropped lives on until its last user is done.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "ml/mlbackend.h"

namespace ML {

class BackendModel;
class BackendTensor;

// Opens the library of the back end called name in folder: a name outside
// the back-end table throws "unknown back end: " + name, a file that others
// may have written throws "untrusted back-end library: " + path and the
// reason, and loading errors are the module's.
BackendModule openBackendModule(const std::string& name, const std::string& folder);

class ModelContext {
public:
  // Loads the back end called backendName from backendsDir (the plug-in's
  // own folder in the product; a name outside the back-end table throws
  // "unknown back end: " + name) and initialises it for deviceId (-1: the
  // back end's choice) with the two folders and the plug-in's logger.
  // Logs "Loading backend: ...". Any failure throws and leaves nothing
  // loaded.
  ModelContext(const std::string& backendName, int32_t deviceId, const std::string& modelsDir,
               const std::string& cacheDir, const std::string& backendsDir);
  // The same on a library already open (openBackendModule), which this
  // context shares with other holders.
  ModelContext(const std::string& backendName, int32_t deviceId, const std::string& modelsDir,
               const std::string& cacheDir, BackendModule module);
  ModelContext(const ModelContext&) = delete;
  ModelContext& operator=(const ModelContext&) = delete;
  // The members go in reverse order: the back end's context before the
  // library, whose shutdown entry runs when no other module shares it.

  // Loads a model anew on every call (callers keep their own caches). path:
  // a model name relative to the models folder or an absolute path, which
  // the back end resolves. The JSON options go as compact text; an empty
  // text means no options. A refusal throws "Error loading model: ...".
  std::shared_ptr<BackendModel> loadModel(const std::string& path, const nlohmann::json& options);
  std::shared_ptr<BackendModel> loadModel(const std::string& path, const std::string& options);
  std::shared_ptr<BackendModel> loadModel(const std::string& path, const char* options) {
    return loadModel(path, std::string(options));
  }
  // A back-end tensor of that shape (dimensions outermost first; an empty
  // list is a shape of length 0) and element type; a refusal throws.
  std::shared_ptr<BackendTensor> createTensor(const std::vector<int64_t>& shape, DataType dataType);

  const std::string backendName;  // "coreml" for the shipped back end
  const int32_t deviceId;
  BackendModule module;
  // The back end's context for the device: model classes ask it directly
  // for its capabilities (supportsFp16, supportsWeightRefitting,
  // osVersionString).
  Ptr<Backend::Context> context;
  // For model classes that must keep a sequence of back-end operations on
  // this context together; ModelContext itself never takes it.
  std::mutex mutex;
};

// One loaded model with its one input/output binding. Runs are serialised
// by the model's own lock, since every caller shares that binding; other
// models run at the same time.
class BackendModel {
public:
  // A null model throws "Model is nullptr!". path is kept for error texts.
  BackendModel(Ptr<Backend::Model> model, std::string path);

  // Registers the weights file again on each call; the identifier goes to
  // run.
  int32_t registerRefitWeights(const std::string& path);
  int32_t numInputs();
  // Binds inputs and outputs by their list positions, the refit weights
  // unless refitWeightsId is -1, and runs. Lists of another length than the
  // network's inputs and outputs throw "Error loading model: " + path +
  // " : " + the network's file and both shapes. A back-end failure throws
  // "Error running model " + path + " : " + the file (when the back end
  // names one) + " : " + its text; a cancellation throws
  // CancellationException. The lock is free again on every exit.
  void run(const std::vector<std::shared_ptr<BackendTensor>>& inputs,
           const std::vector<std::shared_ptr<BackendTensor>>& outputs, int32_t refitWeightsId = -1);

  const std::string& modelPath() const { return path; }
  // From now on a run whose floating-point outputs hold a NaN or an
  // infinity throws "Error running model " + path + " : " + the file +
  // " : output i is not finite" (the file when the back end names one), and
  // one whose F32 outputs exceed kLargestOutput (2^48) in magnitude the
  // same ending in " : output i is out of range (value, beyond 2^48)", the
  // value in the fewest digits that read back as it: for networks whose outputs
  // become what the user keeps (masks), where such values would pass as
  // empty results, or overflow in the next network, which would be blamed.
  // The back end scans each result it copies into an output while it copies
  // it (scanResults); an output it did not scan is read where it keeps it
  // (hostData), without a copy. false switches it off again.
  void requireFiniteOutputs(bool on = true) { finiteOutputs = on; }

private:
  // Throws "Error loading model: " + path + " : " + the file and both
  // shapes unless the network takes that many inputs and gives that many
  // outputs.
  void requireShape(size_t inputCount, size_t outputCount);
  void checkFinite(const std::vector<std::shared_ptr<BackendTensor>>& outputs) const;
  // The file the back end read, or the path when it names none.
  std::string file() const;
  // "Error running model " + path, and " : " + the file the back end read
  // when it names one.
  std::string runFailure() const;

  std::mutex mutex;
  Ptr<Backend::Model> model;
  Ptr<Backend::ModelIoBinding> ioBinding;
  const std::string path;
  bool finiteOutputs = false;
};

// One back-end tensor. Its data lives in the back end; set and get copy the
// whole tensor (the product of the shape times the element size, in bytes)
// from or into a caller's buffer at least that large. Not locked: one
// thread uses a tensor at a time.
class BackendTensor {
public:
  // A null tensor throws "Tensor is nullptr!".
  BackendTensor(Ptr<Backend::Tensor> tensor, std::vector<int64_t> shape, DataType dataType);

  void set(const void* data);
  void get(void* data);
  // Copies this tensor's data into destination inside the back end.
  void copyTo(const std::shared_ptr<BackendTensor>& destination);

  const Ptr<Backend::Tensor>& backendTensor() const { return tensor; }
  const std::vector<int64_t>& shape() const { return dims; }
  DataType dataType() const { return type; }

private:
  Ptr<Backend::Tensor> tensor;
  std::vector<int64_t> dims;
  DataType type;
};

}  // namespace ML
