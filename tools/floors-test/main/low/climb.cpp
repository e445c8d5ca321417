// Reaches a higher floor through its parent folder.
#include "../high/top.h"
