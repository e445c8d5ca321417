// What the view area's files share: its per-scene state and the layout
// lookups of its edits.
#pragma once

#include <vector>

#include "panels/quadview.h"
#include "ui/vumgr.h"

class QilI;

// The view area of one scene: its panes in layout order and the gutter
// drag under way.
struct QuadState {
  std::vector<QuadPane> panes;
  int dragMode = 0;  // 0 none, 1 vertical gutter, 2 horizontal, 3 crossing
  POINT dragPoint{0, 0};
  int menuPane = -1;  // the pane whose type menu is open
  HCURSOR savedCursor = nullptr;
  // 1 on a double-resolution display (GDK's scale 2): pixel sizes double.
  int hiDpi = 0;
};
QuadState& QuadStateOf(QilI* scene);

// The pane buttons' image: the menu button above the maximise button, each
// kPaneButtonW x kPaneButtonH / 2 at single resolution.
constexpr int kPaneButtonW = 12, kPaneButtonH = 12;

// The scene's layout set with the current layout (exact name) selected;
// false when either is missing.
bool OpenCurrentLayout(QilI* scene, ViewLayouts* c);
// The pane table's placements written back into the current layout.
void SavePanePlacements(QilI* scene);
// Pane geometry again for the view area's client size.
void RelayoutPanes(QilI* scene);
// The pane-type menu's command of a type, 0 for types without an item; and
// back (any other command gives type 0).
int PaneTypeCommand(int type);
int PaneTypeOfCommand(int command);
