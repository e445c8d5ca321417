// The program's entry.
#include "app/programmain.h"
#include "platform/inherited.h"
#include "platform/kernel.h"

int main(int argc, char** argv) {
  SettleInheritedState(Started::kWindowed);
  KeepAddressSpaceNearUse();
  return ProgramMain(argc, argv);
}
