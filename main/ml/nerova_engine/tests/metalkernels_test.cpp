// The process-wide pipeline cache behind the Metal device seam: with this
// platform's answer (no device) nothing is built or logged; with a fake
// compiler, a failed fill is retried by the next layer, a good one is never
// repeated, and two layers made at once compile a kernel once.
#include "ml/nerova_engine/metalkernels.h"

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "ml/nerova_engine/tests/enginefixture.h"
#include "ml/nerova_engine/tests/layerarrays.h"

namespace {

struct FakePipeline : CoreML::MTLComputePipelineState {
  int maxTotalThreadsPerThreadgroup() const override { return 1024; }
  int threadExecutionWidth() const override { return 32; }
};

struct FakeFunction : CoreML::MTLFunction {};

// Finds "kernel void NAME(" in the source it was compiled from.
struct FakeLibrary : CoreML::MTLLibrary {
  // The parameter hides the member inside the initialiser, so the move takes from the parameter
  // and fills the member.
  explicit FakeLibrary(std::string source) : source(std::move(source)) {}
  std::shared_ptr<CoreML::MTLFunction> newFunctionWithName(const std::string& name) override {
    // The opening parenthesis is part of the search, so a kernel whose name merely starts with the
    // wanted one does not match. A miss gives null, which the device turns into an error when
    // asked for the pipeline.
    if (source.find("kernel void " + name + "(") == std::string::npos) return nullptr;
    return std::make_shared<FakeFunction>();
  }
  std::string source;
};

std::shared_ptr<CoreML::NSError> ErrorOf(const char* text) {
  return std::make_shared<CoreML::NSError>(
      CoreML::NSError{CoreML::NSString::stringWithUTF8String(text)});
}

// The compiler's behaviour, shared by every device it hands out.
struct Compiler {
  // The fields are atomic because two threads may compile at once while the test's own thread
  // reads them.
  std::atomic<int> compiles{0};
  std::atomic<int> failuresLeft{0};
  std::atomic<int> delayMs{0};
  std::atomic<bool> warn{false};
} compiler;

struct FakeDevice : CoreML::MTLDevice {
  std::shared_ptr<CoreML::MTLLibrary> newLibraryWithSource(
      const std::string& source, const CoreML::MTLCompileOptions&,
      std::shared_ptr<CoreML::NSError>* error) override {
    // Counted before the failure check, so a failed compile counts as well: one failure and one
    // success make 2.
    ++compiler.compiles;
    std::this_thread::sleep_for(std::chrono::milliseconds(compiler.delayMs.load()));
    // fetch_sub returns the value before the subtraction. From 1, the first compile sees 1 and
    // fails, the next sees 0 and succeeds, and later ones see negative numbers and succeed too.
    if (compiler.failuresLeft.fetch_sub(1) > 0) {
      *error = ErrorOf("program_source:3:1: error: unknown type name");
      return nullptr;
    }
    // A warning fills the error although a usable library is returned, so the two results have to
    // be told apart by the caller.
    if (compiler.warn) *error = ErrorOf("program_source:9:5: warning: unused variable");
    return std::make_shared<FakeLibrary>(source);
  }
  std::shared_ptr<CoreML::MTLComputePipelineState> newComputePipelineStateWithFunction(
      const std::shared_ptr<CoreML::MTLFunction>& function,
      std::shared_ptr<CoreML::NSError>* error) override {
    if (!function) {
      *error = ErrorOf("no such function");
      return nullptr;
    }
    return std::make_shared<FakePipeline>();
  }
};

std::shared_ptr<CoreML::MTLDevice> MakeFakeDevice() { return std::make_shared<FakeDevice>(); }

struct PipelineCache : EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    // The slots outlive a test, so a pipeline left by an earlier one would hide a compile that
    // this one expects.
    CoreML::resetPipelineCacheForTests();
    compiler.compiles = 0;
    compiler.failuresLeft = 0;
    compiler.delayMs = 0;
    compiler.warn = false;
  }
  void TearDown() override {
    // The fake factory goes before the cache is emptied, so nothing in a later test can refill a
    // slot from it.
    CoreML::setSystemDefaultDeviceForTests(nullptr);
    CoreML::resetPipelineCacheForTests();
    EngineTest::TearDown();
  }
};

TEST_F(PipelineCache, WithoutADeviceNothingIsBuiltOrLogged) {
  for (int i = 0; i < 2; ++i) MakeLayer("op_vrl_pow");
  EXPECT_FALSE(CoreML::pipelineOf(CoreML::pipeline_op_vrl_pow));
  EXPECT_FALSE(CoreML::load_metal_shader(pow_metal_src, "pow"));
  EXPECT_TRUE(logger.taken().empty());
}

// Each class fills its own slots, from the text that holds its functions.
TEST_F(PipelineCache, EachClassFillsItsKernelsSlotsFromItsOwnText) {
  CoreML::setSystemDefaultDeviceForTests(MakeFakeDevice);
  const std::pair<const char*, std::vector<CoreML::PipelineSlot*>> classes[] = {
      {"op_vrl_grid_sample", {&CoreML::pipeline_op_vrl_grid_sample}},
      {"deform_conv2d_im2cols", {&CoreML::pipeline_deform_conv2d_im2cols}},
      {"op_vrl_warp_flow", {&CoreML::pipeline_op_vrl_warp_flow}},
      {"op_vrl_second_order_deform_alignment_make_offset_and_mask",
       {&CoreML::pipeline_op_vrl_make_offset, &CoreML::pipeline_op_vrl_make_mask}},
      {"op_vrl_upsample_for_upres", {&CoreML::pipeline_op_vrl_upsample_for_upres}},
      {"op_vrl_pow", {&CoreML::pipeline_op_vrl_pow}},
  };
  int expected = 0;
  for (const auto& [name, slots] : classes) {
    // Checked before the layer is made: no class earlier in the table may have filled this slot.
    for (CoreML::PipelineSlot* slot : slots)
      EXPECT_FALSE(CoreML::pipelineOf(*slot)) << slot->function;
    MakeLayer(name);
    for (CoreML::PipelineSlot* slot : slots)
      EXPECT_TRUE(CoreML::pipelineOf(*slot)) << slot->function;
    // The expected count grows inside the check by one compile for each slot, giving 1, 2, 3, 5, 6
    // and 7 down the table.
    EXPECT_EQ(compiler.compiles, expected += int(slots.size())) << name;
  }
  EXPECT_TRUE(logger.taken().empty());
}

TEST_F(PipelineCache, AFailedFillIsRetriedByTheNextLayerAndAGoodOneNeverRepeated) {
  CoreML::setSystemDefaultDeviceForTests(MakeFakeDevice);
  compiler.failuresLeft = 1;
  EXPECT_TRUE(MakeLayer("op_vrl_grid_sample")) << "made all the same";
  EXPECT_FALSE(CoreML::pipelineOf(CoreML::pipeline_op_vrl_grid_sample));
  EXPECT_EQ(logger.taken(),
            (std::vector<std::string>{"[NerovaEngine_coreml] [E] error loading metal source: "
                                      "program_source:3:1: error: unknown type name"}));
  MakeLayer("op_vrl_grid_sample");
  // Kept so that the last check can show the slot still holds the same object, not an equal one
  // built again.
  const auto pipeline = CoreML::pipelineOf(CoreML::pipeline_op_vrl_grid_sample);
  EXPECT_TRUE(pipeline);
  EXPECT_EQ(compiler.compiles, 2);
  for (int i = 0; i < 3; ++i) MakeLayer("op_vrl_grid_sample");
  EXPECT_EQ(compiler.compiles, 2);
  EXPECT_EQ(CoreML::pipelineOf(CoreML::pipeline_op_vrl_grid_sample), pipeline);
}

TEST_F(PipelineCache, CompilerWarningsAndMissingFunctionsAreLoggedAndBuildNothing) {
  CoreML::setSystemDefaultDeviceForTests(MakeFakeDevice);
  compiler.warn = true;
  EXPECT_FALSE(CoreML::load_metal_shader(pow_metal_src, "pow"));
  // With the warning off, the compile succeeds and the second failure comes from the lookup alone:
  // the pow source has no make_mask kernel.
  compiler.warn = false;
  EXPECT_FALSE(CoreML::load_metal_shader(pow_metal_src, "make_mask"));
  EXPECT_EQ(logger.taken(),
            (std::vector<std::string>{
                "[NerovaEngine_coreml] [E] error loading metal source: program_source:9:5: "
                "warning: unused variable",
                "[NerovaEngine_coreml] [E] error loading metal functin: no such function"}));
}

// Two models loading at once: the slot fills under its lock, so the kernel
// is compiled once.
TEST_F(PipelineCache, TwoLayersMadeAtOnceCompileOnce) {
  CoreML::setSystemDefaultDeviceForTests(MakeFakeDevice);
  // Holds the first compile open long enough for the other thread to reach the slot; without the
  // slot's lock the count would be 2.
  compiler.delayMs = 100;
  std::atomic<int> ready{0};
  const auto make = [&] {
    // Each thread counts itself in and spins until both have, so neither finishes its layer before
    // the other has started.
    ++ready;
    while (ready < 2) std::this_thread::yield();
    CoreML::makeCustomLayer("op_vrl_warp_flow", nullptr, nullptr);
  };
  std::thread first(make), second(make);
  first.join();
  second.join();
  EXPECT_EQ(compiler.compiles, 1);
  EXPECT_TRUE(CoreML::pipelineOf(CoreML::pipeline_op_vrl_warp_flow));
}

}  // namespace
