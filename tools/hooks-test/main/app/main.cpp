/*
 * Installs the library's hooks through InstallLib, then ends with status 0.
 */
#include "lib/hooks.h"

int main() {
  InstallLib();
  return 0;
}
