// Which menu commands run code of their own. The menu bar greys the others
// each time it opens (InstallMenuCommandRuns), so no enabled item is silent.
#pragma once

#include "core/base/win32.h"

// True for the static ids (40001..40808) that have a handler, the commands
// the views' right-click dispatch runs, the assistant's helper items
// (40530..40535, which only the snooping clients act on) and the dynamic
// ranges; false for every other id.
bool MenuCommandRuns(UINT id);
