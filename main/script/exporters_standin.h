// Stand-ins for the exporters and folders of the script tools until they are
// built: no exporter is installed, so none runs.
#pragma once

#include "core/str.h"

class QilI;

// Runs the exporter of that menu name; with none, the scene's last one.
void RunExporter(QilI* scene, const char* name);
// The multi-export configuration dialog.
void ConfigureMultiExport(QilI* scene);
// Runs every multi-export exporter; the number run (none here).
int ExportAll(QilI* scene, Str* message);
// Opens a folder in the file browser: 0 the system scripts, 1 the user
// scripts, 2 the user folder, 3 the logs folder. There are no script
// folders yet, so 0 and 1 open nothing.
void OpenFolderWindow(int which);
