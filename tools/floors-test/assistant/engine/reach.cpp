// Reaches a library of the main program its reach line does not name.
#include "high/top.h"
