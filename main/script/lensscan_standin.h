// Stand-in for the script catalogue's lens preset list until the script
// tools are built: the scan of the script folders lists the lens files
// (".lni", any case) whose first line names a preset.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/str.h"
#include "lens/lenspresets.h"

// The preset title of a lens file's first line: after `<Lens ` the first
// attribute's value (entities decoded), after `//LENS ` the rest of the
// line; at most 200 characters either way. False for any other line and
// for an empty title.
bool LensPresetTitle(const char* firstLine, Str* title);
// Appends the presets under a folder (sub-folders whose names do not begin
// with "." included, names in order) to the list.
void ScanLensPresetFolder(const char* folder, std::vector<LensPreset>* list);
// Calls visit(path, subFolder) for every file under a folder, names in
// order, sub-folders whose names do not begin with "." included; subFolder
// is the path below `folder` ("" at the top, else "a/b").
void WalkScriptFolder(const char* folder,
                      const std::function<void(const std::string& path, const std::string& subFolder)>& visit);
