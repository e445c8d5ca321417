#include "ml/nerova_engine/runmemory.h"

#include <gtest/gtest.h>
#include <c10/core/CPUAllocator.h>
#include <torch/torch.h>

#include <thread>

namespace {

using ML::Engine::RunMemory;

constexpr int64_t kLarge = 1 << 18;  // floats: 1 MiB
constexpr size_t kLargeBytes = kLarge * sizeof(float);

const void* runOnce(RunMemory& memory, int64_t floats) {
  const RunMemory::Run run(memory);
  const at::Tensor made = torch::empty({floats});
  return made.data_ptr();
}

// Put back, the library can be unloaded (unless a test before pinned it).
TEST(RunMemory, TheAllocatorStandsInWhileMemoryLivesAndIsPutBackAfter) {
  c10::Allocator* before = c10::GetCPUAllocator();
  {
    const RunMemory memory;
    EXPECT_TRUE(RunMemory::active());
    const RunMemory another;
  }
  EXPECT_EQ(c10::GetCPUAllocator(), before);
}

TEST(RunMemory, ANextRunOfTheSameSizeGetsTheBlockBack) {
  RunMemory memory;
  const void* first = runOnce(memory, kLarge);
  EXPECT_EQ(memory.keptBytes(), kLargeBytes);
  EXPECT_EQ(runOnce(memory, kLarge), first);
  EXPECT_EQ(memory.keptBytes(), kLargeBytes);
}

TEST(RunMemory, ARunKeepsOnlyWhatItGaveBack) {
  RunMemory memory;
  runOnce(memory, kLarge);
  runOnce(memory, 2 * kLarge);  // the first run's block went unused
  EXPECT_EQ(memory.keptBytes(), 2 * kLargeBytes);
}

TEST(RunMemory, KeepsNothingSmallOrOutsideARunOrOnAnotherThread) {
  RunMemory memory;
  runOnce(memory, RunMemory::kLeastBytes / sizeof(float) - 1);
  { torch::empty({kLarge}); }
  {
    const RunMemory::Run run(memory);
    std::thread([] { torch::empty({kLarge}); }).join();
  }
  EXPECT_EQ(memory.keptBytes(), 0u);
}

// A tensor may leave its run, go to another thread and outlive the memory.
TEST(RunMemory, ATensorThatOutlivesItsRunIsKeptOrFreedWhereverItGoes) {
  const RunMemory staying;  // the allocator is put back after the test
  auto memory = std::make_unique<RunMemory>();
  at::Tensor kept, outliving;
  {
    const RunMemory::Run run(*memory);
    kept = torch::full({kLarge}, 2.0f);
    outliving = torch::full({kLarge}, 3.0f);
  }
  std::thread([&] { kept.reset(); }).join();
  EXPECT_EQ(memory->keptBytes(), kLargeBytes);
  memory.reset();
  EXPECT_FLOAT_EQ(outliving.sum().item<float>(), 3.0f * kLarge);
  outliving.reset();
}

TEST(RunMemory, RawBlocksWorkInAndOutOfARun) {
  RunMemory memory;
  ASSERT_TRUE(RunMemory::active());
  c10::Allocator* cpu = c10::GetCPUAllocator();
  ASSERT_NE(cpu->raw_deleter(), nullptr);
  void* outside = cpu->raw_allocate(kLargeBytes);
  void* inside = nullptr;
  {
    const RunMemory::Run run(memory);
    inside = cpu->raw_allocate(kLargeBytes);
  }
  cpu->raw_deallocate(outside);
  cpu->raw_deallocate(inside);
  EXPECT_EQ(memory.keptBytes(), kLargeBytes);
}

// Its deleter is still needed: the pass-through stays, and this library
// stays mapped.
TEST(RunMemory, ATensorOutlivingEveryMemoryKeepsThePassThrough) {
  at::Tensor outliving;
  {
    RunMemory memory;
    const RunMemory::Run run(memory);
    outliving = torch::full({kLarge}, 5.0f);
  }
  EXPECT_TRUE(RunMemory::active());
  EXPECT_FLOAT_EQ(outliving.sum().item<float>(), 5.0f * kLarge);
  outliving.reset();
}

}  // namespace
