/*
 * Reports each light position solve as failed, leaving the output untouched.
 */
#include "scene/lightsolve_standin.h"

bool SolveLightPosition(QilI*, int, int, Vector*) { return false; }
