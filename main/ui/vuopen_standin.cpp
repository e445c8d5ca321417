#include "ui/vuopen_standin.h"

std::vector<StandInOpenCall>& StandInOpenCalls() {
  static std::vector<StandInOpenCall> calls;
  return calls;
}

void OpenAdvancedFeaturesStandIn(QilI*) { StandInOpenCalls().push_back({"advanced features", ""}); }

int OpenScriptBarStandIn(QilI*, const char* name) {
  StandInOpenCalls().push_back({"script bar", name ? name : ""});
  return 0;
}

int OpenToolScriptStandIn(QilI*, const char* name) {
  StandInOpenCalls().push_back({"tool script", name ? name : ""});
  return 0;
}
