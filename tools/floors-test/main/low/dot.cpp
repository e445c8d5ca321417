// Reaches a higher floor through a "." step.
#include "./high/top.h"
