/*
 * Answers -2 for every point, as the hook's caller does with nothing installed.
 */
#include "script/rotopick_standin.h"

int RotoObjectAtPoint(QilI*, int, int, double, double) { return -2; }
