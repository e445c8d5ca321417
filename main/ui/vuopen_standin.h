// Stand-in openers for the floating windows that view states bring back
// and that are not built yet: the Advanced Features dialog and tool
// scripts. Each records the call and opens nothing; a script counts as
// known (with a definition that does not read), so no view state is
// deleted for want of the script driver.
#pragma once

#include <string>
#include <vector>

class QilI;

struct StandInOpenCall {
  std::string what;  // "advanced features", "script bar", "tool script"
  std::string name;  // the script bar's or script's name
};
// The calls so far, oldest first.
std::vector<StandInOpenCall>& StandInOpenCalls();

void OpenAdvancedFeaturesStandIn(QilI* scene);
int OpenToolScriptStandIn(QilI* scene, const char* name);
