// Which menu commands run code of their own. The menu bar greys the others
// each time it opens (InstallMenuCommandRuns), so no enabled item is silent.
#pragma once

#include "core/base/win32.h"

// A static command whose handler only reaches a stand-in of a subsystem
// that is not built yet, with what it waits for.
struct StandInCommand {
  int id;
  const char* waitsFor;
};
// Ends with {0, nullptr}.
extern const StandInCommand kStandInCommands[];

// True for the static ids (40001..40808) that have a handler not listed in
// kStandInCommands, the commands the views' right-click dispatch runs, and
// the dynamic ranges; false for every other id.
bool MenuCommandRuns(UINT id);
