// The services of the Shot menu that live on this floor: the alpha
// sequence, tool scripts, Save Sequence and the lens-grid commands. Start-up
// adds the windows of the floors above and installs the set.
#pragma once

#include "app/menushot.h"

ShotMenuServices ProgramShotMenuServices();
