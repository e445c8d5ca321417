// A stand-in opener for a floating window that view states bring back and
// that is not built yet: the Advanced Features dialog. It records the call
// and opens nothing.
#pragma once

#include <string>
#include <vector>

class QilI;

struct StandInOpenCall {
  std::string what;  // "advanced features", "script bar", "assistant"
  std::string name;  // the script bar's or script's name
};
// The calls so far, oldest first.
std::vector<StandInOpenCall>& StandInOpenCalls();

void OpenAdvancedFeaturesStandIn(QilI* scene);
