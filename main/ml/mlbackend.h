// The caller's side of the inference back end: loading its library, the
// request objects it reads and writes through their virtual operations, and
// the sending of a request with its error texts. The back end, the model
// plug-in and the program share this interface, so the order of the virtual
// operations is fixed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ml/mlbase.h"

// The names by which the entries of the model plug-in and of the back end
// are bound; the plug-in exports these two texts as well.
namespace EntryPoint {
extern const char* const main;      // "mlMain"
extern const char* const shutdown;  // "mlShutdown"
}  // namespace EntryPoint

namespace ML {

class Logger;

namespace Backend {

// The back end's own objects, held through counted handles.

// What a back end made for one device: its folders and the system it runs
// on. Slot order is part of the interface.
class Context : public virtual Reference {
public:
  virtual int32_t deviceId() const = 0;
  virtual StringPtr modelsDir() const = 0;
  virtual StringPtr cacheDir() const = 0;
  virtual bool supportsFp16() const = 0;
  // A new text on each call.
  virtual StringPtr osVersionString() const = 0;
  virtual int32_t deviceVersion() const = 0;
  virtual bool supportsWeightRefitting() const = 0;
};
class Tensor : public virtual Reference {
public:
  virtual Result<DataType> dataType() const = 0;
  // Copy from / to host memory of the tensor's own size.
  virtual Result<Void> set(const void* data) = 0;
  virtual Result<Void> get(void* data) = 0;
  // Fills the destination from the start of this tensor.
  virtual Result<Void> copyTo(const Ptr<Tensor>& destination) = 0;
  // The elements where they lie in host memory, densely packed row-major
  // (as get copies them), for reading without a copy between the runs that
  // write them; null when the back end keeps them elsewhere. Last, so that
  // the earlier slots keep their places.
  virtual const void* hostData() const { return nullptr; }
};
class ModelIoBinding : public virtual Reference {
public:
  virtual Result<Void> bindRefitWeights(int32_t index) = 0;
  virtual Result<Void> bindInput(uint64_t index, const Ptr<Tensor>& tensor) = 0;
  virtual Result<Void> bindOutput(uint64_t index, const Ptr<Tensor>& tensor) = 0;
  // From the next run on, the runs on this binding scan each F32 and F16
  // result they copy into a bound output in the pass that copies it: for
  // an element beyond `largest` in magnitude or a NaN (F16: an infinity or
  // a NaN). 0 stops it. Last, so that the earlier slots keep their places.
  virtual Result<Void> scanResults(float largest) { return {}; }
  // After a run on this binding: where the scan of output `index` found the
  // first such element, its element count when it found none; -1 when the
  // run did not scan that output (the network wrote it in place, the back
  // end does not scan, or scans are off).
  virtual int64_t resultScan(uint64_t index) const { return -1; }
};
class Model : public virtual Reference {
public:
  virtual Result<int32_t> numInputs() = 0;
  virtual Result<int32_t> numOutputs() = 0;
  virtual Result<DataType> inputType(int32_t index) = 0;
  virtual Result<DataType> outputType(int32_t index) = 0;
  // Runs on the model's own binding.
  virtual Result<Void> runModel() = 0;
  virtual Result<Void> runModelWithIoBinding(const Ptr<ModelIoBinding>& binding) = 0;
  virtual Result<Ptr<ModelIoBinding>> makeIoBinding() = 0;
  virtual Result<bool> canRefit() = 0;
  virtual Result<int32_t> registerRefitWeights(StringPtr weightsPath) = 0;
  // The model's own binding.
  virtual Result<Void> bindInput(uint64_t index, const Ptr<Tensor>& tensor) = 0;
  virtual Result<Void> bindOutput(uint64_t index, const Ptr<Tensor>& tensor) = 0;
  virtual Result<Void> bindRefitWeights(int32_t index) = 0;
  // The file the model was read from, for error texts; null when unknown.
  // Last, so that the earlier slots keep their places.
  virtual StringPtr modelFile() const { return nullptr; }
};

using ShapePtr = Ptr<ArrayT<DataType::Size64>>;

// The abstract request. No virtual destructor: requests are destroyed through
// their own class. Slot order is part of the interface.
class ApiCall {
public:
  virtual int32_t callMode() const = 0;
  virtual void setErrorMessage(StringPtr message) = 0;
  virtual void init_setContext(const Ptr<Context>& context) = 0;
  virtual int32_t init_deviceId() const = 0;
  virtual StringPtr init_cacheDir() const = 0;
  virtual StringPtr init_modelsDir() const = 0;
  virtual Logger* init_logger() = 0;
  virtual Ptr<Context> getContext() = 0;
  virtual void setModel(const Ptr<Model>& model) = 0;
  virtual StringPtr loadModel_pathName() const = 0;
  virtual StringPtr loadModel_optionsJson() const = 0;
  virtual void setTensor(const Ptr<Tensor>& tensor) = 0;
  virtual ShapePtr createTensor_shape() const = 0;
  virtual DataType createTensor_dataType() const = 0;
  virtual void addAvailableDevice(StringPtr name) = 0;
  virtual void setPreferredDevice(int32_t index) = 0;

protected:
  ~ApiCall() = default;
};

// Answers every operation it is asked by throwing: a request overrides only
// its own operations.
class DefaultApiCall : public ApiCall {
public:
  int32_t callMode() const override { fail(); }
  void setErrorMessage(StringPtr) override { fail(); }
  void init_setContext(const Ptr<Context>&) override { fail(); }
  int32_t init_deviceId() const override { fail(); }
  StringPtr init_cacheDir() const override { fail(); }
  StringPtr init_modelsDir() const override { fail(); }
  Logger* init_logger() override { fail(); }
  Ptr<Context> getContext() override { fail(); }
  void setModel(const Ptr<Model>&) override { fail(); }
  StringPtr loadModel_pathName() const override { fail(); }
  StringPtr loadModel_optionsJson() const override { fail(); }
  void setTensor(const Ptr<Tensor>&) override { fail(); }
  ShapePtr createTensor_shape() const override { fail(); }
  DataType createTensor_dataType() const override { fail(); }
  void addAvailableDevice(StringPtr) override { fail(); }
  void setPreferredDevice(int32_t) override { fail(); }

protected:
  ~DefaultApiCall() = default;
  [[noreturn]] static void fail() {
    throw std::runtime_error("Function in DefaultHost should not be called");
  }
};

// The error text every request keeps; replaced by a copy of the message.
class ErrorText {
public:
  void set(const StringPtr& message) { error = text(message); }
  const std::string& str() const { return error; }

private:
  std::string error;
};

class InitCall final : public DefaultApiCall {
public:
  InitCall(int32_t deviceId, StringPtr cacheDir, StringPtr modelsDir)
      : deviceId(deviceId), cacheDir(std::move(cacheDir)), modelsDir(std::move(modelsDir)) {}
  int32_t callMode() const override { return 1; }
  void setErrorMessage(StringPtr message) override { error.set(message); }
  void init_setContext(const Ptr<Context>& c) override { context = c; }
  int32_t init_deviceId() const override { return deviceId; }
  StringPtr init_cacheDir() const override { return cacheDir; }
  StringPtr init_modelsDir() const override { return modelsDir; }
  Logger* init_logger() override { return logger; }

  Ptr<Context> context;
  int32_t deviceId;
  StringPtr cacheDir;
  StringPtr modelsDir;
  ErrorText error;
  Logger* logger = nullptr;  // not owned; none in this program
};

class LoadModelCall final : public DefaultApiCall {
public:
  LoadModelCall(Ptr<Context> context, StringPtr pathName, StringPtr optionsJson)
      : context(std::move(context)), pathName(std::move(pathName)), optionsJson(std::move(optionsJson)) {}
  int32_t callMode() const override { return 2; }
  void setErrorMessage(StringPtr message) override { error.set(message); }
  Ptr<Context> getContext() override { return context; }
  void setModel(const Ptr<Model>& m) override { model = m; }
  StringPtr loadModel_pathName() const override { return pathName; }
  StringPtr loadModel_optionsJson() const override { return optionsJson; }

  Ptr<Context> context;
  StringPtr pathName;
  Ptr<Model> model;
  StringPtr optionsJson;
  ErrorText error;
};

class CreateTensorCall final : public DefaultApiCall {
public:
  CreateTensorCall(Ptr<Context> context, ShapePtr shape, DataType type)
      : context(std::move(context)), shape(std::move(shape)), dataType(type) {}
  int32_t callMode() const override { return 3; }
  void setErrorMessage(StringPtr message) override { error.set(message); }
  Ptr<Context> getContext() override { return context; }
  void setTensor(const Ptr<Tensor>& t) override { tensor = t; }
  ShapePtr createTensor_shape() const override { return shape; }
  DataType createTensor_dataType() const override { return dataType; }

  Ptr<Context> context;
  ShapePtr shape;
  DataType dataType;
  Ptr<Tensor> tensor;
  ErrorText error;
};

class GetAvailableDevicesCall final : public DefaultApiCall {
public:
  int32_t callMode() const override { return 4; }
  void setErrorMessage(StringPtr message) override { error.set(message); }
  void addAvailableDevice(StringPtr name) override { devices.push_back(text(name)); }
  void setPreferredDevice(int32_t index) override { preferredDevice = index; }

  std::vector<std::string> devices;
  int32_t preferredDevice = -1;
  ErrorText error;
};

// The library's two entries.
using MainEntry = int32_t (*)(ApiCall* request, void* unused);
using ShutdownEntry = void (*)();

}  // namespace Backend

// One loaded library. Unloading (the destructor) calls the shutdown entry
// and closes the library.
template <class Call>
class DLL {
public:
  explicit DLL(std::string path) : path(std::move(path)) {}
  DLL(const DLL&) = delete;
  DLL& operator=(const DLL&) = delete;
  ~DLL();
  // True when loaded; otherwise throws the module error.
  bool load();

  void* handle = nullptr;
  std::string path;
  Backend::MainEntry mainEntry = nullptr;
  Backend::ShutdownEntry shutdownEntry = nullptr;
};

// A path and shared ownership of its loaded library.
template <class Call>
class Module {
public:
  // Loads the library; a load error propagates and no module is made.
  explicit Module(std::string path);
  std::string path;
  std::shared_ptr<DLL<Call>> dll;
};

extern template class DLL<Backend::ApiCall>;
extern template class Module<Backend::ApiCall>;
using BackendModule = Module<Backend::ApiCall>;

[[noreturn]] void throwModuleError(const std::string& message, const std::string& path);

namespace Util {
// The folder of the loaded library file that holds the address, as the
// dynamic loader names it, with a trailing separator. Throws when the loader
// knows no file for it.
std::string getCurrentLibDir(const void* address);
// "lib" + name + ".so" inside folder, with one separator (a name that
// starts with one replaces the folder).
std::string getLibraryPath(const std::string& name, const std::string& folder);
// The same in the process's current working folder.
std::string getLibraryPathCwd(const std::string& name);
// "libNerovaEngine_" + name + ".so" inside folder, with one separator.
std::string backendLibraryPath(const std::string& name, const std::string& folder);
}  // namespace Util

namespace Backend {
// Send a request through a module; a refusal throws the request's error text
// behind the source prefix of its class.
void send(BackendModule& module, InitCall& call);
void send(BackendModule& module, LoadModelCall& call);
void send(BackendModule& module, CreateTensorCall& call);
void send(BackendModule& module, GetAvailableDevicesCall& call);
}  // namespace Backend

}  // namespace ML

// The one back end of the process, chosen, loaded and initialised on first
// use and kept for the life of the process.
class BackendRegistry {
public:
  // The first call creates it; an error during creation propagates and the
  // next call tries again.
  static BackendRegistry& Get();

  int32_t status = 0;  // 0 ready, 1 the system check failed: no back end
  std::string backendName;
  int32_t deviceId = -1;
  std::unique_ptr<ML::BackendModule> module;
  ML::Ptr<ML::Backend::Context> context;
};

// A new 32-bit float tensor of that shape, or none when the back end answered
// without one. Errors throw.
ML::Ptr<ML::Backend::Tensor> CreateBackendTensor(BackendRegistry& registry,
                                                const std::vector<int64_t>& shape);
// Loads a model file through the registry's back end; errors throw.
ML::Ptr<ML::Backend::Model> LoadBackendModel(BackendRegistry& registry, const std::string& path);

// Tests only: forget the published registry so the next Get creates anew.
void ResetBackendRegistryForTests();
