// The scripts' "FindErratic" for one camera or moving object: the erratic-
// tracker search over the object's 2-D tracks, after which exactly the bad
// trackers are selected.
#pragma once

#include "core/base/str.h"
#include "core/base/tab.h"

class QilI;
class ParallelPool;

// Runs the search with the script's option text on `pool` (null: on the
// calling thread). Returns the number of bad trackers with the report in
// *report and the tracker selection replaced by the bad trackers; or -1
// with a message in *report when the options are refused, the selection
// left alone. `bad`, when not null, receives the bad trackers' rows.
int FindErratic(QilI* scene, int object, const char* options, ParallelPool* pool, Str* report,
                Tab<int>* bad = nullptr);
