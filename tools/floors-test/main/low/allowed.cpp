// A known upward include, still to go.
#include "high/top.h"
