// Stand-ins for the script tools and the command listener until it is built: each is the least the start-up needs.
#pragma once

#include "platform/win32.h"

class QilI;

struct ScriptCheck {
  int problems = 0;
};
void VerifyScripts(ScriptCheck* check);
INT_PTR CheckScriptsDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// Kind 0 empties the lists, 1 scans the system and extra script folders, 2
// the user's; so far only the lens presets (lens/lenspresets.h) are listed.
void ScanScriptFolders(QilI* scene, int kind);
// Opens a command listener on 127.0.0.1; 0 on failure after reporting it.
int StartListener(int port, const char* pin);
// Posts the main window the menu command of the script tool with that menu
// name; there are no script tools yet, so nothing is found (0).
int RunToolByName(QilI* scene, const char* name);

// What the main window asks of the script tools and the listener. There is
// no listener yet, so it has no clients; no script runs.
// ListenerDispatchCommand: script/listener_standin.h.
struct ListenerClient;
void ListenerHoldMainThread(ListenerClient* client, int clientValue);
// Clients with a connection, and those whose connection state is above 0.
// There is no listener yet: the active count is TheActiveListenerClients
// (0), which tests set.
int CountActiveListenerClients();
extern int TheActiveListenerClients;
int CountConnectedListenerClients();
// Runs a script file as one undoable "Run Script" action.
void RunScriptFile(const char* path);
// Runs the script or tool a string preference names; nothing when empty.
void RunPreferenceScript(QilI* scene, int prefId);
// The script tools in menu order (54000 + index); none yet.
int ScriptToolCount();
const char* ScriptToolName(int index);
// Starts the assistant, minimised when asked.
void LaunchParlune(QilI* scene, int minimised);
