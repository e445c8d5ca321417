// Unique row ids (ruids) and time stamps. A ruid is the moment its row was
// made, in 100-ns ticks since 1601-01-01 UTC, strictly increasing within the
// process; rows are appended with fresh stamps, so every table's rows stay in
// ascending ruid order and are found by binary search.
#pragma once

#include <cstdint>

#include "core/str.h"

class Scene;

// The ruid field of each table is named in scene/fields.h (UidF, and
// ScnF::UniqueId / ScnF::SaveStamp for the scene's own stamps).

// A new stamp, strictly greater than every stamp issued before in this
// process (also when called from several threads at once, or after the wall
// clock was set back). Never 0.
int64_t CurrentTimeStamp();

// An optional minus sign and the decimal digits at the start of `text`,
// stopping at the first other character; wraps without an overflow check; 0
// without digits or for null. 64 bits wide, for preset uids.
int64_t ParseDecimalInt(const char* text);

// The row of `table` whose DT_LONG at `ruidField` equals `ruid`, or -1 (also
// for an empty table). The rows must be in ascending order of that field.
int FindRowByRuid(Scene* scene, int64_t ruid, int table, int ruidField);

// Refuses to work on a scene saved in the future of the local clock: up to
// 60 s ahead costs a wait (shown in the status line); further ahead the user
// is told and the application is asked to quit. 1 when work may go on, 0
// after the quit was asked.
int CheckClockSkew(Scene* scene);

// Set by the batch processor while it opens a queued scene: CheckClockSkew
// then reports in the status line instead of a message box.
extern int BatchOpeningScene;

// `out` = prefix + (the number after the prefix in the last row whose name
// at `nameField` is longer than the prefix and starts with it, plus 1).
void MakeNumberedName(Scene* scene, int table, int nameField, const char* prefix, Str* out);
