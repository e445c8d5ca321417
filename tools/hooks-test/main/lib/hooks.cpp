// Planted hooks for the hook check's own test: each name says what the
// check must make of it.
#include "lib/hooks.h"

using StepFn = int (*)(int step);

void (*OnlyTestsSet)(int) = nullptr;
void (*NothingSets)() = nullptr;
StepFn InstallerNeverCalled = nullptr;
void (*InstalledAtStartUp)() = nullptr;
void (*WorksAsItStarts)() = [] {};
void (*NeverCalled)() = nullptr;
void (*SeamLeftNull)() = nullptr;
void (*SeamInstalledAfterAll)() = nullptr;
std::function<void()> FunctionOnlyTestsSet;
std::atomic<StepFn> AtomicOnlyTestsSet{nullptr};
std::atomic<StepFn> AtomicInstalled{nullptr};

namespace {
void (*Twice)() = nullptr;
}

// NothingSets = Fake; in a comment does not count, nor in a text.
const char* const kText = "NothingSets = Fake;";

void SetInstallerNeverCalled(StepFn fn) { InstallerNeverCalled = fn; }
void InstallLib() {
  InstalledAtStartUp = [] {};
  SeamInstalledAfterAll = [] {};
  Twice = [] {};
  AtomicInstalled.store([](int step) { return step; });
}

void Run(Holder* h) {
  h->OnlyTestsSet = nullptr;  // a member of the same name is not the hook
  if (OnlyTestsSet) OnlyTestsSet(1);
  if (NothingSets) NothingSets();
  if (InstallerNeverCalled) InstallerNeverCalled(2);
  if (InstalledAtStartUp) InstalledAtStartUp();
  WorksAsItStarts();
  if (SeamLeftNull) SeamLeftNull();
  if (SeamInstalledAfterAll) SeamInstalledAfterAll();
  if (FunctionOnlyTestsSet) FunctionOnlyTestsSet();
  if (Twice) Twice();
  if (StepFn step = AtomicOnlyTestsSet.load()) step(3);
  if (StepFn step = AtomicInstalled.load()) step(4);
}
