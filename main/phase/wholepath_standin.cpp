/*
 * Ignores every argument and returns 0, leaving the scene untouched.
 */
#include "phase/wholepath_standin.h"

int WholePathTransform(QilI*, int, int, const Transform&, bool, double) { return 0; }
