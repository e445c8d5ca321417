// qm-xdnd-drop X Y URI: another program's drop of one file, for the
// acceptance run: the XDND exchange with the drop-aware window under the
// screen point, through the window manager's frames. Prints the outcome;
// the status is 0 when the target took the drop, 1 when it refused it, 2
// when its status said no drop, 3 when it never answered, 4 with no
// display or no drop-aware window there.
#include <cstdio>
#include <cstdlib>

#include "platform/tests/xdndsource.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s X Y URI\n", argv[0]);
    return 64;
  }
  const DropOutcome outcome = DropFileAt(std::atoi(argv[1]), std::atoi(argv[2]), argv[3]);
  std::printf("%s\n", DropOutcomeName(outcome));
  switch (outcome) {
    case DropOutcome::kTaken: return 0;
    case DropOutcome::kRefused: return 1;
    case DropOutcome::kNotAccepted: return 2;
    case DropOutcome::kNoAnswer: return 3;
    case DropOutcome::kNoServer: return 4;
  }
  return 4;
}
