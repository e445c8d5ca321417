// The older build's entry.
#include "app/olderbuild.h"
#include "app/programmain.h"
#include "platform/kernel.h"

int main(int argc, char** argv) {
  KeepAddressSpaceNearUse();
  InstallOlderBuild();
  return ProgramMain(argc, argv);
}
