// Reaches a higher floor with the system spelling.
#include <high/top.h>
