// Stand-ins for the solve and coordinate tools until it is built: each is the least the start-up needs.
#pragma once

#include "platform/win32.h"

class QilI;

void RegisterAxisCtl();
