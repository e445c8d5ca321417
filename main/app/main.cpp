// The program's entry.
#include "app/programmain.h"
#include "platform/kernel.h"

int main(int argc, char** argv) {
  KeepAddressSpaceNearUse();
  return ProgramMain(argc, argv);
}
