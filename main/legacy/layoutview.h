// The older build's layout list and the main window's view area: the live
// panes taken into the current layout before the manager opens, and the
// current layout shown after it closes, through the scene's layout set that
// the view area is built from.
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

}  // namespace legacy
