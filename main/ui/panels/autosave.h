// Auto-save: the main window's timer 8 runs AutoSaveCheck every 6 s; when
// the interval has passed since the scene was last saved or opened, the
// scene has unsaved changes and the user is not in the middle of something,
// the scene is saved through the ordinary File Save command, so an
// auto-save writes exactly what the user's own save would. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/str.h"

class QilI;

void AutoSaveCheck(QilI* scene);

// The clock the interval is measured on (MonotonicTicks). Tests move it
// forward so a save "long ago" never lies before the machine's boot, where
// the unsigned tick count would wrap.
using AutoSaveClockFn = uint64_t (*)();
extern AutoSaveClockFn TheAutoSaveClock;

// The file an untitled scene is auto-saved to: "untitled.qmf" in the user
// folder, or "untitled2.qmf", "untitled3.qmf", ... when that file exists, so
// a second untitled scene never overwrites the first.
void UntitledSceneName(Str* out);
