// Stand-in for the script catalogue's colour-map list until the script
// tools are built: the scan of the script folders lists the LUT files.
#pragma once

#include <vector>

#include "image/colormapmgr.h"

// True for the extensions ".cube", ".1dlut", ".3dl", ".csp", ".ilut" and
// ".olut", in any case.
bool IsColorMapFile(const char* path);
// Appends the colour-map files under a folder (as the lens preset scan
// walks it) to the list, found by scan kind `kind`.
void ScanColorMapFolder(const char* folder, int kind, std::vector<ColorMapFile>* list);
