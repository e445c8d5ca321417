// The staged back end, once the TorchScript runs are over and all it made is
// released, gives libtorch its allocator back and unloads.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <c10/core/CPUAllocator.h>
#include <torch/torch.h>

#include <string>

#include "ml/mlbackend.h"
#include "ml/nerova/tests/pluginfixture.h"
#include "ml/nerova_engine/tests/enginefixture.h"

namespace {

TEST(StagedBackEnd, UnloadsAfterRunsAndLibtorchAllocatesOnWithoutIt) {
  const std::string path = std::string(ML_SDK) + "/libNerovaEngine_coreml.so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  const auto entry = reinterpret_cast<int32_t (*)(ML::Backend::ApiCall*, void*)>(dlsym(handle, "mlMain"));
  ASSERT_NE(entry, nullptr);
  // Taken before the first call into the back end, so this is the allocator that must be in place
  // again at the end.
  c10::Allocator* const before = c10::GetCPUAllocator();
  {
    // The calls are locals of this block, destroyed in reverse order at its end, so what they hold
    // goes before the allocator check and dlclose.
    ML::Backend::InitCall init(0, ML::makeString(TestFolder()), ML::makeString(ML_TESTMODELS));
    ASSERT_EQ(entry(&init, nullptr), 0) << init.error.str();
    ML::Backend::LoadModelCall load(init.context, ML::makeString("conv3.pt"), ML::makeString(""));
    ASSERT_EQ(entry(&load, nullptr), 0) << load.error.str();
    EXPECT_NE(c10::GetCPUAllocator(), before);  // the back end's stands in
    ML::Backend::CreateTensorCall in(init.context, shapeOf({1, 3, 64, 64}), ML::DataType::F32);
    ML::Backend::CreateTensorCall out(init.context, shapeOf({1, 3, 64, 64}), ML::DataType::F32);
    // A plain | evaluates both calls, and either non-zero code makes the result non-zero.
    ASSERT_EQ(entry(&in, nullptr) | entry(&out, nullptr), 0);
    load.model->bindInput(0, in.tensor);
    load.model->bindOutput(0, out.tensor);
    for (int run = 0; run < 2; ++run) ASSERT_EQ(load.model->runModel().code, 0);
  }
  EXPECT_EQ(c10::GetCPUAllocator(), before);
  dlclose(handle);
  // dlclose may leave a library mapped, so success is judged by the path.
  EXPECT_FALSE(ML::Testing::isLoaded(path));
  // 2^20 floats take 4 MiB from libtorch's allocator; a pointer left into the unmapped library
  // would fail here. The sum, 1048576, is exact in a float.
  EXPECT_FLOAT_EQ(torch::full({1 << 20}, 1.0f).sum().item<float>(), float(1 << 20));
}

}  // namespace
