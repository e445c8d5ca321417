// The hooks through which the lower floors start scripts, and the
// listener's and launchers' declarations that their callers find here.
#pragma once

#include <string>
#include <vector>

#include "core/base/win32.h"

class QilI;

// The command listener (StartListener, ListenerDispatchCommand,
// ListenerLockLoop, the client counts) and the launchers of the assistant
// and Python tools.
#include "script/listener.h"
#include "script/listenerlaunch.h"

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
// The same for a button that names its tool: when no tool has that title,
// a message says so rather than nothing happening.
int RequestToolByNameOrSay(QilI* scene, const char* title);
// Runs a script file by its extension.
void RequestScriptFile(QilI* scene, const char* path);
// Runs the script or tool a string preference names; nothing when empty.
void RequestPreferenceScript(QilI* scene, int prefId);
// The script tools in menu order (54000 + index).
int ScriptToolCount();
const char* ScriptToolName(int index);
