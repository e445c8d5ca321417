// The older build's entry.
#include "app/olderbuild.h"
#include "app/programmain.h"

int main(int argc, char** argv) {
  InstallOlderBuild();
  return ProgramMain(argc, argv);
}
