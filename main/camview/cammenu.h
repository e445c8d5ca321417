// State of the camera view's right-click menu: item states and the list of
// objects the view can show.
#pragma once

#include "core/base/win32.h"

class CamView;
class QilI;

// 1 or 0: the display flag a menu item or toolbar button of that command
// shows; -1 when the command shows no display flag.
int DisplayFlagState(QilI* scene, int id);

// v -2 disabled, v > 0 checked, else enabled and unchecked.
void SetMenuItemState(HMENU menu, int v, int id);
// Replaces the object items (ids 50000 to 50999) of `menu` by one item per
// object: each camera followed by the moving objects it hosts, named by
// the object, checked for the view's own. Only the first 1000 rows have an
// id of their own: a row beyond is left out of the list.
void UpdateObjectMenu(CamView* view, HMENU menu);
// Brings the item states of the view's right-click menu up to date: the
// display flags, the tracker attributes of the selection, the coordinate
// locks, the burn-in choice and the object list.
void RefreshContextMenu(CamView* view, HMENU menu);
