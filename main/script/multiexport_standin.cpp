/*
 * Appends one file name per call, an empty one for a null scene, and answers 0 with the result
 * text cleared.
 */
#include "script/multiexport_standin.h"

#include "scene/qili.h"

std::vector<std::string>& RecordedExportAllCalls() {
  static std::vector<std::string> calls;
  return calls;
}

int ExportAll(QilI* scene, Str* result) {
  RecordedExportAllCalls().push_back(scene ? scene->fileName.Text() : "");
  if (result) result->Empty();
  return 0;
}
