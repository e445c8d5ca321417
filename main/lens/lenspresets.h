// The lens presets found by the last scan of the script folders: each a
// title and the path of its file, in scan order. The scan (main thread)
// replaces the list; the map cache's Refresh reads a copy.
#pragma once

#include <vector>

#include "core/base/str.h"

struct LensPreset {
  Str title;
  Str path;
};

void SetLensPresets(std::vector<LensPreset> presets);
std::vector<LensPreset> CopyLensPresets();
