// Stand-ins for multi-export until it is built: the calls are recorded.
#pragma once

#include <string>
#include <vector>

#include "core/str.h"

class QilI;

// The multi-export configuration dialog.
void ConfigureMultiExport(QilI* scene);
// Runs every exporter of the scene's multi-export setup: the count of files
// written (none here), and in `message` a text to report when the exporters
// gave one.
int ExportAll(QilI* scene, Str* message);
// The scene file names of the ExportAll calls so far, oldest first (tests
// clear it).
std::vector<std::string>& RecordedExportAllCalls();
