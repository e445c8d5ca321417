// The script tools as the program uses them (app/scripttools.cpp).
#pragma once

#include "core/base/str.h"

// Installs the script hooks of the lower floors, the runners' services,
// folder resolution and the script menus' builder. Called once at start-up.
void InstallScriptTools();
// The keyboard actions of the catalogue's exporters, importers and tools,
// rebuilt after every scan.
void RegisterScriptActions();
// The title of script `index` of kind 0 exporters, 1 importers, 2 tools;
// false past the end.
bool ScriptTitle(int kind, int index, Str* out);
