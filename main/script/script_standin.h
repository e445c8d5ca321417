// Stand-ins for the command listener and the assistant until they are
// built, and the hooks through which the lower floors start scripts.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

class QilI;

// Opens a command listener on 127.0.0.1; 0 on failure after reporting it.
int StartListener(int port, const char* pin);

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

// The script runners sit above the floors that start scripts, so start-up
// installs them; until then nothing runs and there are no tools.
struct ScriptToolHooks {
  int (*runToolByName)(QilI* scene, const char* title) = nullptr;
  void (*runScriptFile)(QilI* scene, const char* path) = nullptr;
  void (*runPreferenceScript)(QilI* scene, int prefId) = nullptr;
  int (*toolCount)() = nullptr;
  const char* (*toolName)(int index) = nullptr;
};
void InstallScriptToolHooks(const ScriptToolHooks& hooks);
// Posts the main window the menu command of the tool of exactly that
// title: 1 when there is one.
int RequestToolByName(QilI* scene, const char* title);
// Runs a script file by its extension.
void RequestScriptFile(QilI* scene, const char* path);
// Runs the script or tool a string preference names; nothing when empty.
void RequestPreferenceScript(QilI* scene, int prefId);
// The script tools in menu order (54000 + index).
int ScriptToolCount();
const char* ScriptToolName(int index);
// Starts the assistant, minimised when asked, and a Python tool. Neither
// is built yet: each call is recorded ("parlune 0", "python <path>"),
// oldest first; tests clear the list.
void LaunchParlune(QilI* scene, int minimised);
void LaunchPythonTool(QilI* scene, const char* path);
std::vector<std::string>& RecordedLaunches();
