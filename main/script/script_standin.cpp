// Stand-ins for the command listener and the script hooks: see the header.
#include "script/script_standin.h"

#include "core/folders.h"
#include "core/globals.h"
#include "ui/filedlg.h"
#include "ui/ui_standin.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {
// One set serves the whole program. Its members start out null, and the request functions below
// test the pointer they need before calling it, so a request made before installation does nothing
// or gives 0.
ScriptToolHooks gHooks;
}  // namespace

// Copies the whole set, so a member left null in the new set switches that hook off even if an
// earlier set had it.
void InstallScriptToolHooks(const ScriptToolHooks& hooks) { gHooks = hooks; }
int RequestToolByName(QilI* scene, const char* title) {
  return gHooks.runToolByName ? gHooks.runToolByName(scene, title) : 0;
}
void RequestScriptFile(QilI* scene, const char* path) {
  if (gHooks.runScriptFile) gHooks.runScriptFile(scene, path);
}
void RequestPreferenceScript(QilI* scene, int prefId) {
  if (gHooks.runPreferenceScript) gHooks.runPreferenceScript(scene, prefId);
}
int ScriptToolCount() { return gHooks.toolCount ? gHooks.toolCount() : 0; }
const char* ScriptToolName(int index) { return gHooks.toolName ? gHooks.toolName(index) : ""; }

int StartListener(int port, const char*) {
  std::fprintf(stderr, "Quillmere: the command listener is not available yet (port %d).\n", port);
  return 0;
}
void ListenerHoldMainThread(ListenerClient*, int) {}
int TheActiveListenerClients = 0;
int CountActiveListenerClients() { return TheActiveListenerClients; }
int CountConnectedListenerClients() { return 0; }
std::vector<std::string>& RecordedLaunches() {
  // Built on the first call, so a launch can be recorded however early it comes; callers get the
  // list itself, not a copy, and can clear it.
  static std::vector<std::string> calls;
  return calls;
}
void LaunchParlune(QilI*, int minimised) { RecordedLaunches().push_back("parlune " + std::to_string(minimised)); }
void LaunchPythonTool(QilI*, const char* path) {
  RecordedLaunches().push_back(std::string("python ") + (path ? path : ""));
}
