// Stand-ins for the image preprocessor and colour until it is built: each is the least the start-up needs.
#pragma once

#include "core/base/win32.h"

class QilI;

void LoadColorMapConfig();

