/*
 * Loads a network from its model file and maps input tensors to output tensors with it.
 * LoadCoreMLNetwork fills an evaluator by compiling and loading the file; Run then wraps the
 * input's memory as a multi-array, predicts under a lock and copies the result into a tensor of
 * its own. Failures go through ReportCoreMLError and come back as null or false. After a failed
 * load or an output of the wrong kind the evaluator holds no model, and further evaluations report
 * just that.
 */
#include "legacy/nnevalml.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "ml/nerova_engine/mlmodel.h"

namespace {

constexpr char kServingPrefix[] = "serving_default_";
// sizeof counts the terminating zero, hence the 1 taken off: 16 characters.
constexpr int kPrefixLength = sizeof kServingPrefix - 1;
constexpr char kOutputName[] = "Identity";

// The one-entry dictionary a prediction reads its input from.
class DictionaryFeatureProvider : public CoreML::MLFeatureProvider {
public:
  // False with *error when a value holds no array.
  bool initWithDictionary(std::map<std::string, CoreML::MLFeatureValue> dictionary, CoreMLError* error) {
    // Checks every value before anything is moved, so a refused dictionary leaves the provider as
    // it was.
    for (const auto& [name, value] : dictionary)
      if (!value.multiArrayValue) {
        *error = {kCoreMLErrorFeatureType, "the feature " + name + " holds no multi-array"};
        return false;
      }
    features = std::move(dictionary);
    return true;
  }
  std::set<std::string> featureNames() const override {
    std::set<std::string> names;
    for (const auto& entry : features) names.insert(entry.first);
    return names;
  }
  std::optional<CoreML::MLFeatureValue> featureValueForName(const std::string& name) const override {
    const auto it = features.find(name);
    if (it == features.end()) return std::nullopt;
    return it->second;
  }

private:
  std::map<std::string, CoreML::MLFeatureValue> features;
};

// Copies a float32 array of any strides into dense row-major memory.
void CopyDense(const float* from, const std::vector<int32_t>& shape, const std::vector<int32_t>& strides, size_t axis,
               float** to) {
  // One element is reached once all axes are fixed. `to` is shared by the whole recursion, so the
  // output advances without gaps.
  if (axis == shape.size()) {
    *(*to)++ = *from;
    return;
  }
  // Shape {2, 3} with strides {4, 1} reads offsets 0, 1, 2, 4, 5, 6 and skips the padding. The
  // product is taken in 64 bits, as it may not fit 32.
  for (int32_t i = 0; i < shape[axis]; ++i) CopyDense(from + int64_t(i) * strides[axis], shape, strides, axis + 1, to);
}

// Our layer compiles into a folder of its own; once loaded it is not read
// again.
void RemoveCompiled(const std::string& folder) {
  // With an error code remove_all reports a failure instead of throwing; a folder that stays
  // behind does not fail the load.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

class CoreMLNetwork : public NNDirectNetwork {
public:
  std::unique_ptr<NNTensor> Run(const NNTensor& input, std::string* error) override {
    // The array lies over the input's own memory, so the input must stay alive and unchanged until
    // the prediction ends. `error` must not be null, as it is written and read here.
    ML::Ptr<CoreML::MLMultiArray> array = CoreMLInputArray(input, error);
    if (!array) {
      // The text is copied into the CoreMLError first, so *error can be both the source and the
      // target.
      ReportCoreMLError(&evaluator, {kCoreMLErrorFeatureType, *error}, error);
      return nullptr;
    }
    std::lock_guard<std::mutex> hold(lock);
    return EvaluateCoreML(&evaluator, array, error);
  }
  CoreMLEvaluator evaluator;

private:
  std::mutex lock;  // one prediction at a time, as the back end's binding does
};

}  // namespace

CoreMLEvaluator::~CoreMLEvaluator() {
  if (logFile) std::fclose(logFile);
}

std::string CoreMLModelPath(const NNModelInfo& d) { return d.folderPath + "/" + d.folder + ".mlmodel"; }

std::string CoreMLInputName(const std::string& name) {
  // A name shorter than the prefix compares unequal and passes unchanged;
  // "serving_default_input_1" becomes "input_1".
  return name.compare(0, kPrefixLength, kServingPrefix) == 0 ? name.substr(kPrefixLength) : name;
}

// Both `e` and `text` may be null; each target that exists gets the same message.
void ReportCoreMLError(CoreMLEvaluator* e, const CoreMLError& error, std::string* text) {
  // Large enough for any code: 26 fixed characters, up to 11 for the number and the terminating
  // zero.
  char head[48];
  std::snprintf(head, sizeof head, "Error[%d] opening NNModel:: ", error.code);
  const std::string message = head + error.localizedDescription;
  if (text) *text = message;
  if (TheErrorLog) ErrorLog::Message(TheErrorLog, message.c_str());
  if (e && e->logFile) {
    std::fputs(message.c_str(), e->logFile);
    std::fputc('\n', e->logFile);
    std::fflush(e->logFile);
  }
}

bool LoadCoreMLModel(CoreMLEvaluator* e, const NNModelInfo& d, std::string* error) {
  // Dropped first, so a load that fails at any later step leaves no model from an earlier one. The
  // description is replaced even then.
  e->model.reset();
  e->description = std::make_unique<NNModelInfo>(d);
  // Only the copy lets go of its back-end model; the caller's description is const and keeps its
  // own.
  e->description->backendModel.reset();
  // A kernel of 15 gives a border of 7; an even size rounds down, 4 giving 1.
  e->border = (d.kernelSize - 1) / 2;
  const std::string path = CoreMLModelPath(d);
  // Tested before compiling, so an unreadable file is reported with the IO code and not as a
  // decoding error.
  if (access(path.c_str(), R_OK) != 0) {
    ReportCoreMLError(e, {kCoreMLErrorIO, "the model file " + path + " cannot be read"}, error);
    return false;
  }
  std::string why;
  const std::string compiled = CoreML::compileModelAtURL(path, "", &why);
  if (compiled.empty()) {
    ReportCoreMLError(e, {kCoreMLErrorModelDecoding, why}, error);
    return false;
  }
  std::shared_ptr<CoreML::MLModel> model =
      CoreML::MLModel::modelWithContentsOfURL(compiled, CoreML::MLComputeUnitsCPUOnly, &why);
  // Done before the result is tested, so a failed load leaves no folder behind either.
  RemoveCompiled(compiled);
  if (!model) {
    ReportCoreMLError(e, {kCoreMLErrorModelDecoding, why}, error);
    return false;
  }
  e->model = std::move(model);
  return true;
}

ML::Ptr<CoreML::MLMultiArray> CoreMLInputArray(const NNTensor& t, std::string* error) {
  const int32_t dims[4] = {t.n0, t.n1, t.n2, t.n3};
  // Clamped to 0 to 4, the number of sizes a tensor carries.
  const int n = t.ndim < 0 ? 0 : t.ndim > 4 ? 4 : t.ndim;
  std::vector<int32_t> shape(dims, dims + n), strides(n, 1);
  int64_t step = 1;
  // Built from the last axis back: shape {2, 3, 4} gives strides {12, 4, 1}.
  for (int i = n - 1; i >= 0; --i) {
    // Tested before the narrowing below. As step is at most INT32_MAX when multiplied by a 32-bit
    // size, the 64-bit product cannot overflow.
    if (step > INT32_MAX) {
      *error = "the input is too large for a multi-array";
      return nullptr;
    }
    strides[i] = static_cast<int32_t>(step);
    // A zero or negative size makes step 0, and with it the strides of the axes before it.
    step *= shape[i] < 0 ? 0 : shape[i];
  }
  // Gives an input without data a valid address to pass on; static, so it outlives the array.
  static float none = 0;
  std::string why;
  CoreML::MLMultiArray* array = CoreML::MLMultiArray::initWithDataPointer(
      t.data ? t.data : &none, shape, CoreML::MLMultiArrayDataTypeFloat32, strides, &why);
  if (!array) {
    *error = why;
    return nullptr;
  }
  return ML::Ptr<CoreML::MLMultiArray>(array);
}

std::unique_ptr<OutputTensor> EvaluateCoreML(CoreMLEvaluator* e, ML::Ptr<CoreML::MLMultiArray> input,
                                             std::string* error) {
  if (!e->model || !e->description) {
    ReportCoreMLError(e, {kCoreMLErrorGeneric, "no network is loaded"}, error);
    return nullptr;
  }
  DictionaryFeatureProvider provider;
  CoreMLError failure;
  if (!provider.initWithDictionary({{CoreMLInputName(e->description->inputName), {std::move(input)}}}, &failure)) {
    ReportCoreMLError(e, failure, error);
    return nullptr;
  }
  std::string why;
  const std::optional<CoreML::MLModel::Arrays> result = e->model->predictionFromFeatures(provider, nullptr, &why);
  if (!result) {
    ReportCoreMLError(e, {kCoreMLErrorPrediction, why}, error);
    return nullptr;
  }
  const auto found = result->find(kOutputName);
  // The entry, its pointer and its type are tested in this order, as the copy below reads the
  // memory as floats.
  if (found == result->end() || !found->second ||
      found->second->dataType() != CoreML::MLMultiArrayDataTypeFloat32) {
    // Makes the next call stop at the test for a loaded network instead of predicting again.
    e->model.reset();
    ReportCoreMLError(e, {kCoreMLErrorFeatureType, "the network's output \"Identity\" is no float32 multi-array"},
                      error);
    return nullptr;
  }
  const CoreML::MLMultiArray& array = *found->second;
  auto t = std::make_unique<OutputTensor>();
  t->made = true;
  t->ndim = static_cast<int32_t>(array.shape().size());
  int32_t* dims[4] = {&t->n0, &t->n1, &t->n2, &t->n3};
  // Shape {1, 64} becomes 1, 64, 1, 1, so the product for the count needs no special case.
  for (int i = 0; i < 4; ++i) *dims[i] = i < t->ndim ? array.shape()[i] : 1;
  t->count = int64_t{t->n0} * t->n1 * t->n2 * t->n3;
  // Sized before its address is taken, since resizing can move the memory.
  t->buffer.resize(static_cast<size_t>(array.count()));
  float* to = t->buffer.data();
  if (!t->buffer.empty())
    CopyDense(static_cast<const float*>(array.dataPointer()), array.shape(), array.strides(), 0, &to);
  t->data = t->buffer.empty() ? nullptr : t->buffer.data();
  return t;
}

std::unique_ptr<NNDirectNetwork> LoadCoreMLNetwork(const NNModelInfo& model, std::string* error) {
  auto network = std::make_unique<CoreMLNetwork>();
  if (!LoadCoreMLModel(&network->evaluator, model, error)) return nullptr;
  return network;
}
