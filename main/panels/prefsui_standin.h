// Stand-in for the applying of preferences until it is built: the copying
// of preferences into the process-wide settings.
#pragma once

// Copies preferences into the program's settings: so far the key types of
// new path keys.
void ApplyPreferences();
