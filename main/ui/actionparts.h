// The dispatcher's groups of actions, each true when it carried the id out.
#pragma once

class QilI;

// Playback, frame steps with tracking, the key search, zooms, minimize.
bool DoNavigationAction(QilI* scene, int id, int fromKey);
// The 3-D tools, show/hide, shadows, far meshes, mesh reload, automatic
// coordinates, the solve, object stepping and the active object switch.
bool DoSceneToolAction(QilI* scene, int id, int fromKey);

// The active shot's first (`last` false) or last frame.
int ActiveShotEnd(QilI* scene, bool last);
