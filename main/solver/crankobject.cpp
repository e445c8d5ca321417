#include "solver/crank.h"
