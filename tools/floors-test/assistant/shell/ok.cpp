// The shell's reach line names the higher library too.
#include "high/top.h"
int AssistantShell() { return 3; }
