// Stand-ins for the menu dispatch, the action dispatcher, the tool bars
// and auto-save that the main window calls until they are built.
// Each is the least the main window needs.
#pragma once

#include "platform/win32.h"

class QilI;

// Menu commands (ids from 40000): handed to the start-up's command hook,
// which runs the menu dispatcher.
void RouteMenuCommand(QilI* scene, int id, int code);
