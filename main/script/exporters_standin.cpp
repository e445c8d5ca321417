#include "script/exporters_standin.h"

#include "scene/qili.h"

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
