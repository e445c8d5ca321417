// The tracker panel's small playback bar: the transport buttons of the play
// bar, in a file of its own because the panel's control ids name the same
// buttons as the play bar's under names of their own. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

// Gives the transport buttons their icons, the play button its states and
// notification on press, and their tooltips.
void SetUpTrackerPlayBar(QilI* scene, HWND panel);
// The play button shows the playback direction, down while playback runs.
void RefreshTrackerPlayButton(QilI* scene, HWND panel);
