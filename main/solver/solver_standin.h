// Stand-ins for the solver driver until it is built: each is the least the start-up needs.
#pragma once

#include "platform/win32.h"

class QilI;

void RegisterSimul();
