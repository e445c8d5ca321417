// The network evaluator and its tensors.
#include "ml/nneval.h"

#include <exception>

#include "core/base/errorlog.h"
#include "core/base/globals.h"

namespace {
constexpr const char* kSource = "nnevalVRL";
}

// When set, networks come from this loader and tensors are plain buffers without a backend tensor.
// Load and NNTensor::Create both consult it, so it must not change between making an evaluator and
// its tensors.
NNDirectLoader TheNNDirectLoader = nullptr;

// Must be called from inside a catch block: the bare throw raises the current exception again to
// sort it by type, and with none active it ends the program.
void ReportNNError(std::string* error, FILE* trace) {
  std::string text;
  try {
    throw;
  } catch (const std::exception& e) {
    text = std::string("Error: ") + e.what();
    printf("Error: %s\n", e.what());
    fflush(stdout);
  } catch (const std::string& s) {
    text = "Error: " + s;
  } catch (const char* s) {
    text = std::string("Error: ") + (s ? s : "");
  } catch (...) {
    text = "Unknown Error";
  }
  if (error) *error = text;
  ErrorLog::Message(TheErrorLog, text.c_str());
  if (trace) fprintf(trace, "ERROR: Unable to run output_op: %s\n", text.c_str());
}

void NNTensor::Create(NNTensor* t, int32_t ndim, int32_t n0, int32_t n1, int32_t n2, int32_t n3) {
  t->ndim = ndim;
  t->n0 = n0, t->n1 = n1, t->n2 = n2, t->n3 = n3;
  // The cast comes first so that the whole product is computed in 64 bits. All four sizes enter
  // it, whatever ndim is.
  t->count = int64_t(n0) * n1 * n2 * n3;
  t->made = false;
  t->tensor.reset();
  t->buffer.clear();
  t->data = nullptr;
  const int64_t dims[4] = {n0, n1, n2, n3};
  std::vector<int64_t> shape;
  for (int i = 0; i < ndim; ++i) shape.push_back(i < 4 ? dims[i] : 0);
  // The buffer too: a shape too large for memory is an error like any other.
  try {
    if (!TheNNDirectLoader) t->tensor = CreateBackendTensor(BackendRegistry::Get(), shape);
    // With a direct loader the tensor counts as made without a backend tensor. A shape with a zero
    // size is made too, but its data stays null.
    t->made = TheNNDirectLoader || t->tensor;
    if (t->made && t->count >= 1) {
      t->buffer.assign(static_cast<size_t>(t->count), 0.0f);
      t->data = t->buffer.data();
    }
  } catch (...) {
    // Back to the empty state. The error goes to the log, and callers learn of it through made
    // being false.
    t->made = false;
    t->tensor.reset();
    t->buffer.clear();
    t->data = nullptr;
    std::string scratch;
    ReportNNError(&scratch, nullptr);
  }
}

std::unique_ptr<NNTensor> NNTensor::Reshape(std::unique_ptr<NNTensor> t, int32_t ndim, int32_t n0,
                                            int32_t n1, int32_t n2, int32_t n3) {
  // The same shape comes back with its old contents; a new tensor starts at zero.
  if (t && t->ndim == ndim && t->n0 == n0 && t->n1 == n1 && t->n2 == n2 && t->n3 == n3) return t;
  t = std::make_unique<NNTensor>();
  Create(t.get(), ndim, n0, n1, n2, n3);
  if (!t->made) return nullptr;
  return t;
}

int NNEvaluator::Load(NNEvaluator* e, const NNModelInfo& info, std::string* error) {
  if (TheNNDirectLoader) {
    std::unique_ptr<NNDirectNetwork> loaded = TheNNDirectLoader(info, error);
    if (!loaded) return 0;
    e->direct = std::move(loaded);
    e->model = std::make_unique<NNModelInfo>(info);
    // Samples lost on each side of the answer: kernel 15 gives 7.
    e->margin = (info.kernelSize - 1) / 2;
    return 1;
  }
  const std::string path = info.folderPath + "/" + info.folder;
  try {
    BackendRegistry& registry = BackendRegistry::Get();
    ML::Ptr<ML::Backend::Model> loaded = LoadBackendModel(registry, path);
    if (!loaded) throw std::runtime_error(ML::Util::getFileLinePrefix(kSource, 172) + "Model is nullptr!");
    auto shared = std::make_shared<BackendModel>();
    shared->model = loaded;
    shared->binding = ML::Util::getResultOrThrow(loaded->makeIoBinding(), kSource, 115);
    // The evaluator owns its copy of the description, so the backend model is attached there and
    // not to the caller's.
    auto copy = std::make_unique<NNModelInfo>(info);
    copy->backendModel = std::move(shared);
    e->model = std::move(copy);
    e->margin = (info.kernelSize - 1) / 2;
  } catch (...) {
    ReportNNError(error, e->traceFile);
    return 0;
  }
  ML::Ptr<ML::Backend::Tensor> param;
  try {
    // One value, bound as the second input of networks that have one.
    param = CreateBackendTensor(BackendRegistry::Get(), {1});
  } catch (...) {
    ReportNNError(error, e->traceFile);
    return 0;
  }
  if (!param) {
    if (error) *error = "ERROR: Can't allocate tensor";
    return 0;
  }
  e->paramTensor = param;
  return 1;
}

void NNEvaluator::SetParameter(float value) {
  // A directly loaded network has no parameter tensor, and the call does nothing.
  if (paramTensor) paramTensor->set(&value);
}

std::unique_ptr<NNTensor> NNEvaluator::Run(NNEvaluator* e, NNTensor* input, std::string* error) {
  // Tested first, because tensors made for a direct network have no backend tensor and would fail
  // the next test.
  if (input && input->made && e->direct) return e->direct->Run(*input, error);
  if (!input || !input->tensor || !e->model || !e->model->backendModel) {
    if (!input) return nullptr;
    if (error) *error = "Error: no network is loaded";
    return nullptr;
  }
  BackendModel& bm = *e->model->backendModel;
  const int32_t inputs = ML::Util::getResultOrThrow(bm.model->numInputs(), kSource, 115);
  if (input->data) input->tensor->set(input->data);
  // Height and width lose the margin on both sides, so 270 becomes 256 with a margin of 7. The
  // channel axis decides which two sizes these are.
  const int32_t m2 = 2 * e->margin;
  auto out = std::make_unique<NNTensor>();
  if (e->model->channelAxis == 1)
    NNTensor::Create(out.get(), input->ndim, input->n0, input->n1, input->n2 - m2, input->n3 - m2);
  else
    NNTensor::Create(out.get(), input->ndim, input->n0, input->n1 - m2, input->n2 - m2, input->n3);
  try {
    if (!out->tensor) throw std::runtime_error("Can't allocate the output tensor");
    // The binding belongs to the model, so binding and running must stay under one lock; otherwise
    // another thread could swap the tensors in between.
    std::lock_guard<std::mutex> hold(bm.lock);
    ML::Util::throwIfError(bm.binding->bindInput(0, input->tensor), kSource, 130);
    if (inputs >= 2) ML::Util::throwIfError(bm.binding->bindInput(1, e->paramTensor), kSource, 130);
    ML::Util::throwIfError(bm.binding->bindOutput(0, out->tensor), kSource, 130);
    ML::Util::throwIfError(bm.model->runModelWithIoBinding(bm.binding), kSource, 130);
  } catch (...) {
    ReportNNError(error, e->traceFile);
    return nullptr;
  }
  // Copies the answer into the plain buffer that callers read.
  if (out->data) out->tensor->get(out->data);
  return out;
}

int NNEvaluator::Close(NNEvaluator* e) {
  e->direct.reset();
  e->model.reset();
  e->paramTensor.reset();
  return 1;
}

namespace {
// Guards the pointer below, not the use of the evaluator. It is held during loading, so two
// callers cannot load at the same time.
std::mutex sharedLock;
std::shared_ptr<NNEvaluator> sharedEvaluator;
}  // namespace

std::shared_ptr<NNEvaluator> SharedTrackingEvaluator(const std::string& folder, std::string* error) {
  std::lock_guard<std::mutex> hold(sharedLock);
  if (sharedEvaluator && sharedEvaluator->model && sharedEvaluator->model->folder == folder)
    return sharedEvaluator;
  // Let go before the new network is loaded; a failed load therefore leaves no shared evaluator.
  sharedEvaluator.reset();
  const NNModelInfo* info = NNModelList::Find(folder);
  // An unlisted folder gives null without an error text.
  if (!info) return nullptr;
  auto made = std::make_shared<NNEvaluator>();
  if (!NNEvaluator::Load(made.get(), *info, error)) return nullptr;
  sharedEvaluator = made;
  return made;
}

// Gives up the shared reference alone: a caller still holding the evaluator keeps it alive until
// it lets go.
void DropSharedTrackingEvaluator() {
  std::lock_guard<std::mutex> hold(sharedLock);
  sharedEvaluator.reset();
}
