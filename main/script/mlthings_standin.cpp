/*
 * Names the operator's type, its object and its shot as text.
 */
#include "script/mlthings_standin.h"

#include <cstdio>

void QilMLOperatorThing::Describe(char* buf) {
  std::snprintf(buf, 256, "%s %d shot %d", TypeName(), object, shot);
}
