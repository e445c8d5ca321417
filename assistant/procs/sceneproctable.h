// The procedures and preconditions that act on the main program's scene:
// scene files, objects, transforms, lookups, recent files, imports,
// listings, deletions, trackers, preparation sets, creation and
// preferences. They fill the procedure table's entries of these names.
#pragma once

#include "assistant/procs/proctable.h"

const RCLProcEntry* SceneProcEntries(int* count);
const RCLPrecondEntry* ScenePrecondEntries(int* count);
