/*
 * Sets hooks from test code by plain assignment, through a setter and by an atomic exchange.
 */
#include "lib/hooks.h"

void Fake(int) {}
void Test() {
  OnlyTestsSet = Fake;
  WorksAsItStarts = [] {};
  FunctionOnlyTestsSet = [] {};
  // Null leaves the hook empty, so Run skips its call.
  SetInstallerNeverCalled(nullptr);
  AtomicOnlyTestsSet.exchange(nullptr);
}
