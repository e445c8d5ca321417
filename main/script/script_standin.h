// Stand-ins for the script tools and the command listener until it is built: each is the least the start-up needs.
#pragma once

#include "platform/win32.h"

class QilI;

struct ScriptCheck {
  int problems = 0;
};
void VerifyScripts(ScriptCheck* check);
INT_PTR CheckScriptsDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
void ScanScriptFolders(QilI* scene, int kind);
// Opens a command listener on 127.0.0.1; 0 on failure after reporting it.
int StartListener(int port, const char* pin);
// Posts the main window the menu command of the script tool with that menu
// name; there are no script tools yet, so nothing is found (0).
int RunToolByName(QilI* scene, const char* name);
