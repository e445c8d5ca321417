// The older build's layout list and the main window's view area: the live
// panes taken into the current layout before the manager opens, and the
// current layout shown after it closes, through the scene's layout set that
// the view area is built from.
#pragma once

#include "legacy/layoutfile.h"

class QilI;

namespace legacy {

// The view area's panes (kind, placement, home placement) into the entry,
// when the view area shows the layout of its name; otherwise nothing.
void StoreLivePanes(QilI* scene, LayoutEntry* entry);
// The scene's layout of the entry's name (appended when missing) takes its
// panes as one preset-store change, and the view area switches to it.
void ShowLayout(QilI* scene, const LayoutEntry& entry);

}  // namespace legacy
