// The older build's entry.
#include "app/olderbuild.h"
#include "app/programmain.h"
#include "platform/inherited.h"
#include "platform/kernel.h"

int main(int argc, char** argv) {
  SettleInheritedState(Started::kWindowed);
  KeepAddressSpaceNearUse();
  // Installed before ProgramMain, so start-up finds the older build's setup in place.
  InstallOlderBuild();
  return ProgramMain(argc, argv);
}
