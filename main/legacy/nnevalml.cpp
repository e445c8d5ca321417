#include "legacy/nnevalml.h"

#include "core/base/errorlog.h"
#include "core/base/globals.h"

using namespace coreml_standin;

namespace {

constexpr char kServingPrefix[] = "serving_default_";
constexpr int kPrefixLength = sizeof kServingPrefix - 1;

}  // namespace

CoreMLEvaluator::~CoreMLEvaluator() {
  if (logFile) std::fclose(logFile);
}

std::string CoreMLModelPath(const NNModelInfo& d) { return d.folderPath + "/" + d.folder + ".mlmodel"; }

std::string CoreMLInputName(const std::string& name) {
  return name.compare(0, kPrefixLength, kServingPrefix) == 0 ? name.substr(kPrefixLength) : name;
}

void ReportCoreMLError(CoreMLEvaluator* e, const NSError& error, std::string* text) {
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
  e->model.reset();
  e->description = std::make_unique<NNModelInfo>(d);
  e->border = (d.kernelSize - 1) / 2;
  NSError failure;
  const std::string compiled = MLModel::compileModelAtURL(CoreMLModelPath(d), &failure);
  if (compiled.empty()) {
    ReportCoreMLError(e, failure, error);
    return false;
  }
  e->model = MLModel::modelWithContentsOfURL(compiled, &failure);
  if (!e->model) {
    ReportCoreMLError(e, failure, error);
    return false;
  }
  return true;
}

std::unique_ptr<OutputTensor> EvaluateCoreML(CoreMLEvaluator* e, std::shared_ptr<MLMultiArray> input,
                                             std::string* error) {
  if (!e->model || !e->description) {
    ReportCoreMLError(e, NSError{kMLErrorGeneric, "no network is loaded"}, error);
    return nullptr;
  }
  FeatureDictionary features;
  features[CoreMLInputName(e->description->inputName)] = MLFeatureValue::featureValueWithMultiArray(std::move(input));
  MLDictionaryFeatureProvider provider;
  NSError failure;
  if (!provider.initWithDictionary(features, &failure)) {
    ReportCoreMLError(e, failure, error);
    return nullptr;
  }
  const auto result = e->model->predictionFromFeatures(provider, &failure);
  if (!result) {
    ReportCoreMLError(e, failure, error);
    return nullptr;
  }
  const auto value = result->featureValueForName("Identity");
  if (!value || value->type != MLFeatureTypeMultiArray || !value->multiArrayValue) {
    e->model.reset();
    ReportCoreMLError(e, NSError{kMLErrorFeatureType, "the network's output \"Identity\" is no multi-array"}, error);
    return nullptr;
  }
  const MLMultiArray& array = *value->multiArrayValue;
  auto t = std::make_unique<OutputTensor>();
  t->ndim = static_cast<int32_t>(array.shape.size());
  int32_t* dims[4] = {&t->n0, &t->n1, &t->n2, &t->n3};
  for (int i = 0; i < 4; ++i) *dims[i] = i < t->ndim ? static_cast<int32_t>(array.shape[i]) : 1;
  t->count = int64_t{t->n0} * t->n1 * t->n2 * t->n3;
  t->buffer = array.data;
  t->data = t->buffer.empty() ? nullptr : t->buffer.data();
  return t;
}
