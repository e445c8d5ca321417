// Stand-ins for the exporters and folders of the script tools until they are
// built: no exporter is installed, so none runs; the multi-export calls are
// recorded.
#pragma once

#include <string>
#include <vector>

#include "core/str.h"

class QilI;

// Runs the exporter of that menu name; with none, the scene's last one.
void RunExporter(QilI* scene, const char* name);
// The multi-export configuration dialog.
void ConfigureMultiExport(QilI* scene);
// Runs every exporter of the scene's multi-export setup: the count of files
// written (none here), and in `message` a text to report when the exporters
// gave one.
int ExportAll(QilI* scene, Str* message);
// The scene file names of the ExportAll calls so far, oldest first (tests
// clear it).
std::vector<std::string>& RecordedExportAllCalls();
// Opens a folder in the file browser: 0 the system scripts, 1 the user
// scripts, 2 the user folder, 3 the logs folder. There are no script
// folders yet, so 0 and 1 open nothing.
void OpenFolderWindow(int which);
