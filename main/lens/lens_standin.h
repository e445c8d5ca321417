// Stand-in for the group frame and text label controls until they are built:
// the least the start-up needs.
#pragma once

#include "platform/win32.h"

class QilI;

void RegisterGroupr();
