#include "script/exporters_standin.h"

#include "core/folders.h"
#include "ui/menu_standin.h"

void RunExporter(QilI*, const char*) {}
void ConfigureMultiExport(QilI*) {}
int ExportAll(QilI*, Str* message) {
  if (message) message->Empty();
  return 0;
}

void OpenFolderWindow(int which) {
  const char* folder = which == 2 ? UserFolder : which == 3 ? LogsFolder : nullptr;
  if (folder && *folder) OpenHelpLink(folder, 0);
}
