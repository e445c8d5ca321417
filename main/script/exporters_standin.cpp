#include "script/exporters_standin.h"

#include "core/folders.h"
#include "scene/qili.h"
#include "ui/help.h"

void RunExporter(QilI*, const char*) {}
void ConfigureMultiExport(QilI*) {}
std::vector<std::string>& RecordedExportAllCalls() {
  static std::vector<std::string> calls;
  return calls;
}

int ExportAll(QilI* scene, Str* message) {
  RecordedExportAllCalls().push_back(scene ? scene->fileName.Text() : "");
  if (message) message->Empty();
  return 0;
}

void OpenFolderWindow(int which) {
  const char* folder = which == 2 ? UserFolder : which == 3 ? LogsFolder : nullptr;
  if (folder && *folder) OpenHelpLinkOrSay(folder, 0);
}
