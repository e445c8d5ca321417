// The main window's menu commands: the menu dispatcher sits above the
// windows that raise them (the main window, the tool bars, auto-save, the
// image preprocessor's script rescan), so start-up installs it as a hook.
#pragma once

#include "core/base/win32.h"

class QilI;

// Null (before start-up, and in tests that install none) drops the command.
typedef void (*MenuCommandHook)(HWND mainWindow, int command);
extern MenuCommandHook TheMenuCommandHook;

// A menu command (ids from 40000) of the scene's main window, through the
// installed dispatcher.
void RouteMenuCommand(QilI* scene, int id, int code);
