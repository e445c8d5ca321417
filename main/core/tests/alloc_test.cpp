// The out-of-memory policy: free a little, retry, and only when nothing is
// left tell the user and stop.
#include "core/base/alloc.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/appentry.h"
#include "core/base/globals.h"
#include "platform/dlghook.h"
#include "scene/qili.h"

namespace {
int gCachedFrames = 0;
int gUndoSteps = 0;
std::string gLastCaption;

// Each call gives up one unit and returns 1, or returns 0 once the counter is empty, so the
// counters show how many times a hook did its work.
int EvictOneFrame() { return gCachedFrames > 0 ? (gCachedFrames--, 1) : 0; }
int DropOneStep() { return gUndoSteps > 0 ? (gUndoSteps--, 1) : 0; }
// Stands in for the user. The caption also goes to stderr because a death test's child cannot hand
// gLastCaption back to the parent, which matches only the exit status and stderr.
int RecordCaption(int templateId, const char* caption, const char*) {
  if (templateId == -1 && caption) {
    gLastCaption = caption;
    std::fprintf(stderr, "box: %s\n", caption);
  }
  return templateId == 145 ? 7 : 1;
}

struct OutOfMemoryTest : testing::Test {
  void SetUp() override {
    // The program's report and alert, as start-up installs them; then the
    // counting hooks in place of the frame cache's and the undo history's.
    InstallAppHooks();
    // Must follow InstallAppHooks, or the program's own hooks would replace these.
    SetFrameCacheFreeHook(EvictOneFrame);
    SetUndoDropHook(DropOneStep);
    SetDialogAnswerHook(RecordCaption);
    gLastCaption.clear();
  }
  void TearDown() override {
    SetFrameCacheFreeHook(nullptr);
    SetUndoDropHook(nullptr);
    // A test may have pointed this at a scene on its own stack, which is gone by now.
    TheSceneInterface = nullptr;
  }
};

TEST_F(OutOfMemoryTest, CachedFramesGoFirstWithoutAMessage) {
  gCachedFrames = 2;
  gUndoSteps = 1;
  EXPECT_EQ(OutOfMemory(), 1);
  EXPECT_EQ(OutOfMemory(), 1);
  EXPECT_EQ(gCachedFrames, 0);
  EXPECT_EQ(gUndoSteps, 1);
  EXPECT_TRUE(gLastCaption.empty());
}

TEST_F(OutOfMemoryTest, ThenUndoStepsOneByOneWhileASceneExists) {
  QilI scene(0);  // the scene registers its own hook: count steps here instead
  SetUndoDropHook(DropOneStep);
  TheSceneInterface = &scene;
  gCachedFrames = 0;
  gUndoSteps = 5;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(OutOfMemory(), 1);
  EXPECT_EQ(gUndoSteps, 0);
}

TEST_F(OutOfMemoryTest, NothingLeftTellsTheUserAndStops) {
  // The counters are globals that SetUp does not reset, so each test sets those it depends on.
  gCachedFrames = 0;
  gUndoSteps = 0;
  EXPECT_EXIT(
      OutOfMemory(), testing::KilledBySignal(SIGILL),
      "box: Catastrophe: You are out of memory!.*ran_out_of_memory");
}

TEST(GlobalNew, TenGibibytesIsRefusedBeforeAllocating) {
  // This test has no fixture, so it installs the answer hook itself.
  SetDialogAnswerHook(RecordCaption);
  size_t huge = kMaxAllocation;
  EXPECT_EXIT({ void* p = ::operator new(huge); (void)p; }, testing::KilledBySignal(SIGILL),
              "sz < \\(size_t\\)\\(10\\*1024\\)");
}

TEST(GlobalNew, EveryFormAllocatesAndFrees) {
  auto* a = new int(3);
  auto* b = new int[4];
  auto* c = new (std::nothrow) double(1.5);
  // Alignment 64 is above what plain new guarantees on common platforms, so Wide goes through the
  // aligned forms of new and delete, single and array.
  struct alignas(64) Wide {
    char bytes[64];
  };
  auto* d = new Wide;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % 64, 0u);
  auto* e = new Wide[3];
  EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % 64, 0u);
  delete a;
  delete[] b;
  delete c;
  delete d;
  delete[] e;
}

TEST(RetryMalloc, ZeroBytesGivesAUsableBlock) {
  // Standard malloc may return null for size 0, which a caller could mistake for exhaustion.
  void* p = RetryMalloc(0);
  EXPECT_NE(p, nullptr);
  free(p);
}
}  // namespace
