// The program's entry.
#include "app/programmain.h"
#include "core/base/listenerpin.h"
#include "platform/inherited.h"
#include "platform/kernel.h"

// Runs three preparations in a fixed order before ProgramMain, whose result becomes the exit
// status.
int main(int argc, char** argv) {
  TakeHandedPin();
  SettleInheritedState(Started::kWindowed);
  KeepAddressSpaceNearUse();
  return ProgramMain(argc, argv);
}
