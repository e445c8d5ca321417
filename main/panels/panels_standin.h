// Stand-ins for the control panels and dialogs until it is built: each is the least the start-up needs.
#pragma once

#include "ui/prefcolors.h"
#include "core/base/win32.h"

void RegisterSplashPopup();
