// Stand-ins for the services of the Shot menu whose subsystems are not
// built yet: the lens-grid analysis answers a fixed result, and the windows
// and writers of the prep-set manager, the distortion tools and DuzeRuzur
// only record that they were asked for. Save Sequence and the script tools are the real ones.
#pragma once

#include <string>
#include <vector>

#include "app/menushot.h"

ShotMenuServices StandInShotMenuServices();
// What the recorders were asked for, oldest first.
std::vector<std::string>& ShotServiceCalls();
