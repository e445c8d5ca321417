// Our CPU grid sample and deformable columns beside their peers, on one
// thread at 256 x 256 with 8 channels: libtorch's grid_sampler (bilinear,
// zero padding) and torchvision's deform_conv2d (3 x 3, one output channel,
// so that its own column expansion dominates). For information: no speed
// goal is set for these layers.
#include <ATen/Parallel.h>
#include <ATen/core/dispatch/Dispatcher.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <torch/torch.h>

#include "ml/nerova_engine/tests/layerarrays.h"

namespace {

constexpr int32_t kSide = 256, kChannels = 8;
constexpr int kSets = 2;  // cycled, so that the cache does not flatter

// A five-dimensional float multi-array over a tensor's memory.
ML::Ptr<CoreML::MLMultiArray> ArrayOver(const at::Tensor& t) {
  std::vector<int32_t> shape{1}, strides{int32_t(t.numel())};
  for (int64_t d = 0; d < t.dim(); ++d) {
    shape.push_back(int32_t(t.size(d)));
    strides.push_back(int32_t(t.stride(d)));
  }
  return ML::Ptr<CoreML::MLMultiArray>(CoreML::MLMultiArray::initWithDataPointer(
      t.data_ptr(), shape, CoreML::MLMultiArrayDataTypeFloat32, strides, nullptr));
}

struct GridData {
  GridData() {
    torch::manual_seed(3);
    for (int i = 0; i < kSets; ++i) {
      input.push_back(torch::rand({1, kChannels, kSide, kSide}));
      gridNhwc.push_back(torch::rand({1, kSide, kSide, 2}) * 2.2 - 1.1);
      gridNchw.push_back(gridNhwc.back().permute({0, 3, 1, 2}).contiguous());
    }
    output = torch::zeros({1, kChannels, kSide, kSide});
  }
  std::vector<at::Tensor> input, gridNhwc, gridNchw;
  at::Tensor output;
};

void OurGridSample(benchmark::State& state) {
  at::set_num_threads(1);
  GridData data;
  auto layer = CoreML::makeCustomLayer("op_vrl_grid_sample", {{"padding_mode", 0}}, nullptr);
  std::vector<ML::Ptr<CoreML::MLMultiArray>> in, grid;
  for (int i = 0; i < kSets; ++i) {
    in.push_back(ArrayOver(data.input[i]));
    grid.push_back(ArrayOver(data.gridNchw[i]));
  }
  const auto out = ArrayOver(data.output);
  int i = 0;
  for (auto _ : state) {
    if (!layer->evaluateOnCPUWithInputs({in[i].get(), grid[i].get()}, {out.get()}, nullptr))
      state.SkipWithError("the layer failed");
    benchmark::DoNotOptimize(data.output.data_ptr());
    i = (i + 1) % kSets;
  }
}

void TorchGridSampler(benchmark::State& state) {
  at::set_num_threads(1);
  torch::NoGradGuard noGrad;
  GridData data;
  int i = 0;
  for (auto _ : state) {
    at::Tensor y = at::grid_sampler(data.input[i], data.gridNhwc[i], 0, 0, false);
    benchmark::DoNotOptimize(y.data_ptr());
    i = (i + 1) % kSets;
  }
}

struct ColumnData {
  ColumnData() {
    torch::manual_seed(4);
    for (int i = 0; i < kSets; ++i) {
      input.push_back(torch::rand({1, kChannels, kSide, kSide}));
      offset.push_back(torch::rand({1, 18, kSide, kSide}) * 4 - 2);
      mask.push_back(torch::rand({1, 9, kSide, kSide}));
    }
    columns = torch::zeros({1, kChannels * 9, kSide, kSide});
  }
  std::vector<at::Tensor> input, offset, mask;
  at::Tensor columns;
};

void OurColumns(benchmark::State& state) {
  at::set_num_threads(1);
  ColumnData data;
  auto layer = CoreML::makeCustomLayer("deform_conv2d_im2cols",
                                       {{"kernel_h", 3},
                                        {"kernel_w", 3},
                                        {"stride_h", 1},
                                        {"stride_w", 1},
                                        {"pad_h", 1},
                                        {"pad_w", 1},
                                        {"dilation_h", 1},
                                        {"dilation_w", 1},
                                        {"offset_groups", 1},
                                        {"use_mask", 1}},
                                       nullptr);
  std::vector<ML::Ptr<CoreML::MLMultiArray>> in, offset, mask;
  for (int i = 0; i < kSets; ++i) {
    in.push_back(ArrayOver(data.input[i]));
    offset.push_back(ArrayOver(data.offset[i]));
    mask.push_back(ArrayOver(data.mask[i]));
  }
  const auto out = ArrayOver(data.columns);
  int i = 0;
  for (auto _ : state) {
    if (!layer->evaluateOnCPUWithInputs({in[i].get(), offset[i].get(), mask[i].get()}, {out.get()},
                                        nullptr))
      state.SkipWithError("the layer failed");
    benchmark::DoNotOptimize(data.columns.data_ptr());
    i = (i + 1) % kSets;
  }
}

void TorchvisionDeformConv2d(benchmark::State& state) {
  if (!dlopen(TORCHVISION_LIBRARY, RTLD_NOW | RTLD_GLOBAL)) {
    state.SkipWithError("torchvision's operator library does not load");
    return;
  }
  at::set_num_threads(1);
  torch::NoGradGuard noGrad;
  const auto op = c10::Dispatcher::singleton().findSchemaOrThrow("torchvision::deform_conv2d", "");
  ColumnData data;
  const at::Tensor weight = torch::rand({1, kChannels, 3, 3}), bias = torch::zeros({1});
  int i = 0;
  for (auto _ : state) {
    std::vector<c10::IValue> stack{data.input[i], weight, data.offset[i], data.mask[i], bias};
    for (int64_t v : {1, 1, 1, 1, 1, 1, 1, 1})
      stack.emplace_back(v);  // stride, pad, dilation, groups, offset groups
    stack.emplace_back(true);
    op.callBoxed(&stack);
    benchmark::DoNotOptimize(stack.front().toTensor().data_ptr());
    i = (i + 1) % kSets;
  }
}

BENCHMARK(OurGridSample)->Unit(benchmark::kMillisecond);
BENCHMARK(TorchGridSampler)->Unit(benchmark::kMillisecond);
BENCHMARK(OurColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(TorchvisionDeformConv2d)->Unit(benchmark::kMillisecond);

}  // namespace
