// Stand-ins for the script tools and the command listener: see the header.
#include "script/script_standin.h"

#include "ui/ui_standin.h"

#include <cstdio>

void VerifyScripts(ScriptCheck* check) { check->problems = 0; }
INT_PTR CheckScriptsDlgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
void ScanScriptFolders(QilI*, int) {}
int StartListener(int port, const char*) {
  std::fprintf(stderr, "Quillmere: the command listener is not available yet (port %d).\n", port);
  return 0;
}
int RunToolByName(QilI*, const char*) { return 0; }
void ListenerHoldMainThread(ListenerClient*, int) {}
int TheActiveListenerClients = 0;
int CountActiveListenerClients() { return TheActiveListenerClients; }
int CountConnectedListenerClients() { return 0; }
void RunScriptFile(const char*) {}
void RunPreferenceScript(QilI*, int) {}
int ScriptToolCount() { return 0; }
const char* ScriptToolName(int) { return ""; }
void LaunchParlune(QilI*, int) {}
