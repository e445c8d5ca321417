// Stand-in for the script tools' multi-export until it is built: every call
// is recorded and nothing is exported.
#pragma once

#include <string>
#include <vector>

#include "core/str.h"

class QilI;

// Runs every exporter of the scene's multi-export setup: the count of files
// written, and in `result` a text to report when the exporters gave one.
int ExportAll(QilI* scene, Str* result);
// The scene file names of the calls so far, oldest first (tests clear it).
std::vector<std::string>& RecordedExportAllCalls();
