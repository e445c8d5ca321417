// Rows found by their unique ids, the clock-skew guard of scenes saved in
// the future, and numbered row names.
#pragma once

#include "core/base/str.h"
#include "scene/types/uid.h"

class Scene;

// The row of `table` whose DT_LONG at `ruidField` equals `ruid`, or -1 (also
// for an empty table). The rows must be in ascending order of that field.
int FindRowByRuid(Scene* scene, int64_t ruid, int table, int ruidField);

// Refuses to work on a scene saved in the future of the local clock: up to
// 60 s ahead costs a wait (shown in the status line); further ahead the user
// is told and the application is asked to quit. 1 when work may go on, 0
// after the quit was asked.
int CheckClockSkew(Scene* scene);

// Set by the batch processor while it opens a queued scene: CheckClockSkew
// then reports in the status line and the batch log instead of a message
// box.
extern int BatchOpeningScene;
// The batch window's log, where CheckClockSkew's messages go while
// BatchOpeningScene is set; start-up installs it, null logs nowhere.
extern void (*TheClockSkewLog)(Scene* scene, const char* text);

// `out` = prefix + (the number after the prefix in the last row whose name
// at `nameField` is longer than the prefix and starts with it, plus 1).
void MakeNumberedName(Scene* scene, int table, int nameField, const char* prefix, Str* out);
