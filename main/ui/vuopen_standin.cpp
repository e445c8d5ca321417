/*
 * Keeps the recorded calls in one function-local list, created on first use.
 */
#include "ui/vuopen_standin.h"

std::vector<StandInOpenCall>& StandInOpenCalls() {
  static std::vector<StandInOpenCall> calls;
  return calls;
}

void OpenAdvancedFeaturesStandIn(QilI*) { StandInOpenCalls().push_back({"advanced features", ""}); }
