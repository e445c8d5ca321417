// Stand-in for the view cache of the main window until it is built: only
// the choice of where a scene's window states come from. There are no
// cached windows yet to bring in line with them.
#pragma once

class QilI;
class VuCache;

// Sets the scene source's "Viewport Settings" by preference 332: mode 0
// without `force` empties them; mode 1, `force`, or mode 2 with a scene
// writer id (table 0 field 100) other than this installation's replaces
// them by copies of the user source's "Viewport Settings"; otherwise they
// stay. Runs in the open store transaction or in no-undo mode; without
// either (or without a store) it does nothing. `cache` may be null.
void ResetSceneViewportSettings(VuCache* cache, QilI* scene, int force);
