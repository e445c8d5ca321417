/*
 * Forwards the tracker panel's transport button setup and refresh to the shared play bar code.
 */
#include "tracker/panels/trkpanelplay.h"

#include "ui/panels/playbar.h"
#include "ui/panels/toolbar.h"

void SetUpTrackerPlayBar(QilI* scene, HWND panel) { UpdatePlayBar(scene, panel, 0); }

void RefreshTrackerPlayButton(QilI* scene, HWND panel) { ShowPlayButton(scene, panel); }
