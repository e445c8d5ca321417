// The older build's layout list and the main window's view area: the live
// panes taken into the current layout before the manager opens, and the
// current layout shown after it closes, through the scene's layout set that
// the view area is built from; and the list following the scene the main
// window holds.
#pragma once

#include <vector>

#include "legacy/layoutfile.h"

class QilI;

namespace legacy {

// The view area's panes (kind, placement, home placement) into the entry,
// when the view area shows the layout of its name; otherwise nothing.
void StoreLivePanes(QilI* scene, LayoutEntry* entry);
// The scene's layouts, as the view area is built from them, for a list that
// has none yet (no layout file could be read); *current becomes the index
// of the layout the view area shows, 0 when it is not among them.
std::vector<LayoutEntry> SceneLayouts(QilI* scene, int* current);
// The scene's layout of the entry's name (appended when missing) takes its
// panes as one preset-store change, and the view area switches to it.
void ShowLayout(QilI* scene, const LayoutEntry& entry);

// A new scene takes the user's layout file (the factory one without it) and
// its first layout becomes current.
void FollowNewScene(QilI* scene);
// An opened scene written by 2015.07 or older takes the factory file; a
// later one its own layouts, the one it shows current, or the user's file
// when it holds none.
void FollowOpenedScene(QilI* scene, int intVersion);

}  // namespace legacy
