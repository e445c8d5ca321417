// A back end for the tests only, never staged: it serves initialisation,
// model loading (the file must exist), float tensors and device listing, and
// counts what it was asked so tests can read it. Build variants drop an
// entry, report no devices, prefer a third device, refit weights or take
// half-precision tensors (computing in float inside; any model name without
// a file is then a 1 x 1 identity, as the image converters need).
#include <atomic>
#include <string>
#include <cstdio>
#include <cstring>
#include <vector>

#include <Imath/half.h>

#include "ml/mlbackend.h"

using namespace ML;
using namespace ML::Backend;

namespace {

// Counters for the whole process, read through the exported functions at the end. They are atomic
// so that calls from several threads lose no count, and nothing here resets them, so a test should
// compare differences.
std::atomic<int> initCount{0};
std::atomic<int> shutdownCount{0};
std::atomic<int> lastDevice{-2};
std::atomic<int> loadCount{0};
std::atomic<int> optionedLoadCount{0};  // loads that carried an options text
std::atomic<int> refitCount{0};

#ifdef ENGINE_REFIT
// As constants rather than further #ifdef blocks, the flags let both branches compile in each
// variant.
constexpr bool kRefits = true;
#else
constexpr bool kRefits = false;
#endif
#ifdef ENGINE_F16
constexpr bool kHalf = true;
#else
constexpr bool kHalf = false;
#endif

class FakeContext : public Context, public ReferenceImp {
public:
  int32_t deviceId() const override { return 0; }
  StringPtr modelsDir() const override { return nullptr; }
  StringPtr cacheDir() const override { return nullptr; }
  bool supportsFp16() const override { return kHalf; }
  StringPtr osVersionString() const override { return makeString("12.0"); }
  int32_t deviceVersion() const override { return 0; }
  bool supportsWeightRefitting() const override { return kRefits; }
};
// The samples lie in one flat float vector whatever the outside type; type only decides how set
// and get convert. The element count must be the product of dims, as mlMain works it out.
class FakeTensor : public Tensor, public ReferenceImp {
public:
  FakeTensor(size_t n, std::vector<int64_t> dims, DataType type)
      : values(n), dims(std::move(dims)), type(type) {}
  Result<DataType> dataType() const override { return {0, nullptr, type}; }
  // Only the element counts have to agree. A {1, 1, 4, 4} tensor copies into a {1, 4, 4, 1} one,
  // and the target keeps its own shape and type.
  Result<Void> copyTo(const Ptr<Tensor>& to) override {
    auto* other = dynamic_cast<FakeTensor*>(to.get());
    if (!other || other->values.size() != values.size()) return failure<Void>("not a like tensor");
    other->values = values;
    return {};
  }
  // Half samples are held as floats.
  Result<Void> set(const void* data) override {
    // No size is passed, so the caller's memory must hold 2 bytes per element for F16 and 4 for
    // F32.
    if (type == DataType::F16)
      for (size_t i = 0; i < values.size(); ++i) {
        Imath::half h;
        h.setBits(static_cast<const uint16_t*>(data)[i]);
        values[i] = float(h);
      }
    else
      memcpy(values.data(), data, values.size() * sizeof(float));
    return {};
  }
  // Values are rounded to half only on the way out: a stored 0.1 is read back as about 0.09998
  // from an F16 tensor.
  Result<Void> get(void* data) override {
    if (type == DataType::F16)
      for (size_t i = 0; i < values.size(); ++i)
        static_cast<uint16_t*>(data)[i] = Imath::half(values[i]).bits();
    else
      memcpy(data, values.data(), values.size() * sizeof(float));
    return {};
  }
  std::vector<float> values;
  std::vector<int64_t> dims;
  DataType type;
};

// Only holds references to the bound tensors. Shapes are not compared until runModelWithIoBinding,
// so a wrong one is reported there and not when binding.
class FakeBinding : public ModelIoBinding, public ReferenceImp {
public:
  Result<Void> bindRefitWeights(int32_t) override { return failure<Void>("no refitting"); }
  Result<Void> bindInput(uint64_t i, const Ptr<Tensor>& t) override {
    // Slot 0 is the picture and slot 1 the parameter; slot 2 is accepted but not read by the
    // model. Binding a slot again replaces its tensor.
    if (i > 2) return failure<Void>("input index out of range");
    inputs[i] = t;
    return {};
  }
  Result<Void> bindOutput(uint64_t i, const Ptr<Tensor>& t) override {
    if (i != 0) return failure<Void>("output index out of range");
    output = t;
    return {};
  }
  Ptr<Tensor> inputs[3];
  Ptr<Tensor> output;
};

// A K x K correlation over each plane of a one-channel input (the layout of
// a one-channel tensor is the same whatever its channel axis), plus the
// parameter input's value when the model has two inputs.
class FakeModel : public Model, public ReferenceImp {
public:
  Result<int32_t> numInputs() override { return {0, nullptr, inputCount}; }
  Result<int32_t> numOutputs() override { return {0, nullptr, 1}; }
  // Failing here makes the caller settle on a tensor type without the model's help.
  Result<DataType> inputType(int32_t) override { return failure<DataType>("types not known"); }
  Result<DataType> outputType(int32_t) override { return failure<DataType>("types not known"); }
  // The model has no binding of its own, so this and the direct bind calls below fail. A run has
  // to go through makeIoBinding and runModelWithIoBinding.
  Result<Void> runModel() override { return failure<Void>("no own binding"); }
  Result<bool> canRefit() override { return {0, nullptr, false}; }
  // Refitting: each registration answers the next id.
  Result<int32_t> registerRefitWeights(StringPtr) override {
    if (!kRefits) return failure<int32_t>("no refitting");
    // Ids start at 1 and come from the process-wide counter, so two models never get the same one.
    return {0, nullptr, ++refitCount};
  }
  Result<Void> bindInput(uint64_t, const Ptr<Tensor>&) override { return failure<Void>("no own binding"); }
  Result<Void> bindOutput(uint64_t, const Ptr<Tensor>&) override { return failure<Void>("no own binding"); }
  Result<Void> bindRefitWeights(int32_t) override { return failure<Void>("no refitting"); }
  Result<Ptr<ModelIoBinding>> makeIoBinding() override {
    return {0, nullptr, Ptr<ModelIoBinding>(make<FakeBinding>())};
  }
  // Works out the layout from the input's shape, checks the output against it and then fills the
  // output in place. A failed check leaves the output untouched.
  Result<Void> runModelWithIoBinding(const Ptr<ModelIoBinding>& b) override {
    if (failRun) return failure<Void>("the network refused to run");
    auto* binding = dynamic_cast<FakeBinding*>(b.get());
    auto* in = dynamic_cast<FakeTensor*>(binding->inputs[0].get());
    auto* out = dynamic_cast<FakeTensor*>(binding->output.get());
    if (!in || !out || in->dims.size() != 4 || out->dims.size() != 4) return failure<Void>("unbound");
    // {2, 130, 130, 1} is read as channel last and {2, 1, 130, 130} as channel first. When both
    // axes are 1 the channel comes first.
    const bool last = in->dims[3] == 1 && in->dims[1] != 1;
    const int64_t h = last ? in->dims[1] : in->dims[2], w = last ? in->dims[2] : in->dims[3];
    const int64_t oh = last ? out->dims[1] : out->dims[2], ow = last ? out->dims[2] : out->dims[3];
    // There is no padding, so an input side of 128 with k = 3 needs an output side of 126. The
    // batch sizes must be equal.
    if (oh != h - k + 1 || ow != w - k + 1 || out->dims[0] != in->dims[0])
      return failure<Void>("output shape does not match");
    float extra = 0;
    auto* parameter = dynamic_cast<FakeTensor*>(binding->inputs[1].get());
    // A network with two inputs but no parameter bound runs as if the parameter were 0.
    if (inputCount > 1 && parameter && !parameter->values.empty()) extra = parameter->values[0];
    for (int64_t b0 = 0; b0 < in->dims[0]; ++b0)
      for (int64_t y = 0; y < oh; ++y)
        for (int64_t x = 0; x < ow; ++x) {
          // The sum starts from the parameter, so it shifts each output pixel equally. For the
          // input index, with h = w = 4, b0 = 1, y = 1, i = 2, x = 0 and j = 1, (4 + 1 + 2) * 4 +
          // 1 = 29: plane 1 begins at 16, its row 3 at 28.
          double sum = extra;
          for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
              sum += weights[i * k + j] * in->values[(b0 * h + y + i) * w + x + j];
          out->values[(b0 * oh + y) * ow + x] = static_cast<float>(sum);
        }
    return {};
  }
  // The defaults describe a 1 x 1 network with one input. weights must hold k * k values, row by
  // row, before a run.
  int k = 1;
  int inputCount = 1;
  bool failRun = false;
  std::vector<float> weights;
};

// A null reason still returns the failure code but sets no message. The attribute is for the
// variant without mlMain, where nothing calls this.
[[maybe_unused]] int32_t refuse(ApiCall* call, const char* why) {
  if (why) call->setErrorMessage(makeString(why));
  return 2;
}

}  // namespace

extern "C" {

#ifndef ENGINE_NO_MAIN
// The single entry point: the call mode picks initialising, loading a model, creating a tensor or
// listing devices. It returns 0 for success and 2 for a refusal.
__attribute__((visibility("default"))) int32_t mlMain(ApiCall* call, void*) {
  switch (call->callMode()) {
  case 1:
    // Counted and recorded before the check below, so a refused initialisation shows up in both
    // numbers too.
    ++initCount;
    lastDevice = call->init_deviceId();
    if (call->init_deviceId() == 99) return refuse(call, "device 99 refused");
    call->init_setContext(make<FakeContext>());
    return 0;
  case 2: {
    if (!call->getContext()) return refuse(call, "no context");
    // Counted before the file is opened, so a load that then fails is included, unlike in
    // loadCount.
    if (!text(call->loadModel_optionsJson()).empty()) ++optionedLoadCount;
    const std::string path = text(call->loadModel_pathName());
    // The network file: "K inputs fail", then K x K weights row by row.
    FILE* f = fopen((path + ".nnk").c_str(), "r");
    auto model = make<FakeModel>();
    if (!f && kHalf) {
      // With the default k of 1, a single weight of 1 gives the input back unchanged.
      model->weights = {1.0f};
      ++loadCount;
      call->setModel(model);
      return 0;
    }
    if (!f) return refuse(call, "file not found");
    int fail = 0;
    // A file starting "3 2 0" is a 3 x 3 network with two inputs that runs normally; nine weights
    // follow.
    if (fscanf(f, "%d %d %d", &model->k, &model->inputCount, &fail) != 3 || model->k < 1 ||
        model->k > 63) {
      fclose(f);
      return refuse(call, "bad network file");
    }
    model->failRun = fail != 0;
    model->weights.resize(model->k * model->k);
    // Weights that are missing or unreadable become 0 instead of failing the load.
    for (float& wt : model->weights)
      if (fscanf(f, "%f", &wt) != 1) wt = 0;
    fclose(f);
    ++loadCount;
    call->setModel(model);
    return 0;
  }
  case 3: {
    ShapePtr shape = call->createTensor_shape();
    const DataType type = call->createTensor_dataType();
    if (type != DataType::F32 && !(kHalf && type == DataType::F16))
      return refuse(call, kHalf ? "only F32 and F16" : "only F32");
    // Starting at 1 gives a shape without dimensions one element. A dimension of 0 is accepted and
    // gives a tensor with no elements.
    int64_t n = 1;
    std::vector<int64_t> dims;
    for (uint64_t i = 0; i < shape->length(); ++i) {
      const int64_t d = *(*shape)[static_cast<int>(i)];
      if (d < 0 || d > (int64_t(1) << 28)) return refuse(call, nullptr);  // no message on purpose
      n *= d;
      dims.push_back(d);
    }
    if (n > (int64_t(1) << 30)) return refuse(call, "tensor too large");
    call->setTensor(make<FakeTensor>(static_cast<size_t>(n), dims, type));
    return 0;
  }
  // The preferred device is given by its position in the order added, from 0, so 1 is the second.
  // Without devices the call still succeeds, with an empty list.
  case 4:
#ifndef ENGINE_NO_DEVICES
    call->addAvailableDevice(makeString("Fake CPU"));
    call->addAvailableDevice(makeString("Fake GPU"));
#ifdef ENGINE_THIRD_DEVICE
    call->addAvailableDevice(makeString("Fake ANE"));
    call->setPreferredDevice(2);
#else
    call->setPreferredDevice(1);
#endif
#endif
    return 0;
  }
  return refuse(call, "unknown mode");
}
#endif

#ifndef ENGINE_NO_SHUTDOWN
// Frees nothing and only records that it was called.
__attribute__((visibility("default"))) void mlShutdown() { ++shutdownCount; }
#endif

__attribute__((visibility("default"))) int engineInitCount() { return initCount; }
__attribute__((visibility("default"))) int engineShutdownCount() { return shutdownCount; }
// The device of the last initialisation; -2 before the first.
__attribute__((visibility("default"))) int engineLastDevice() { return lastDevice; }
// Successful loads only, including the identity models made without a file.
__attribute__((visibility("default"))) int engineLoadCount() { return loadCount; }
__attribute__((visibility("default"))) int engineRefitCount() { return refitCount; }
__attribute__((visibility("default"))) int engineOptionedLoadCount() { return optionedLoadCount; }
}
