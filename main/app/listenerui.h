// Start-up's hand-over of the user interface to the listener's words.
#pragma once

void InstallListenerUiHooks();
