// The tile view's popup menu and its commands: on the tile under the right
// click, on every shown tracker, and on the view's own settings. Each
// command that changes the scene is one undo step.
#pragma once

#include <vector>

#include "platform/menu.h"

class QilI;
class VidudA;

// The tile view's popup: submenu 11 ("RivadAduro") of the right-click menus.
constexpr int kTileViewPopup = 11;

enum : int {
  IDM_TRK_DONE = 40188,
  IDM_GRH_KILLMENUGHOST = 40280,
  IDM_VIDUDA_TOHOME = 40398,
  IDM_VIDUDA_TOEND = 40399,
  IDM_VIDUDA_SHOW_ERR = 40400,
  IDM_VIDUDA_SHOW_FOM = 40401,
  IDM_VIDUDA_GENAUTO = 40402,
  IDM_VIDUDA_ISZWT = 40403,
  IDM_VIDUDA_EXACTIFY = 40404,
  IDM_VIDUDA_UNSTROBE_ALL = 40405,
  IDM_VIDUDA_STROBE_THIS = 40406,
  IDM_VIDUDA_STROBE_ALL_FRMS = 40407,
  IDM_VIDUDA_STROBE_ALL_TRK = 40408,
  IDM_VIDUDA_UNSTROBE_ALL_FRMS = 40409,
  IDM_VIDUDA_UNSTROBE_ALL_TRK = 40410,
  IDM_VIDUDA_EXPAND_THIS = 40411,
  IDM_VIDUDA_EXPAND_ALL_FRMS = 40412,
  IDM_VIDUDA_EXPAND_ALL_TRK = 40413,
  IDM_VIDUDA_EXPAND_ALL = 40414,
  IDM_VIDUDA_CLOSE_ALL_FRMS = 40415,
  IDM_VIDUDA_CLOSE_ALL_TRK = 40416,
  IDM_VIDUDA_CLOSE_ALL = 40417,
  IDM_VIDUDA_LOCKALL = 40422,
  IDM_VIDUDA_UNLOCKALL = 40423,
  IDM_VIDUDA_SELVALI = 40424,
  IDM_VIDUDA_SELCOLR = 40425,
  IDM_VIDUDA_SPOUSES = 40426,
  IDM_VIDUDA_LEFTS = 40509,
  IDM_VIDUDA_RIGHTS = 40510,
  IDM_VIDUDA_FORCEROW = 40511,
  IDM_VIDUDA_BIGTILES = 40681,
};

// The tracker and frame of a tile; -1 where the tile has none.
struct TileRef {
  int tracker = -1, frame = -1;
};

// The process-wide copy of "Kill Menu Ghost", refreshed from the
// preferences when a view opens.
extern int VidudAMenuGhost;

// Check and grey states of the popup's items for the tile.
void SetVidudAMenuStates(VidudA* view, HMENU menu, const TileRef& tile);
// Runs one of the popup's commands; false for any other id.
bool RunVidudACommand(VidudA* view, int id, const TileRef& tile);

// Selects t, or its stereo opposite when t belongs to another object than
// the current one (nothing without one).
void SelectShownTracker(QilI* scene, int t, bool on = true);
// The animated toggle of the expansion at key frame f of t.
void ToggleTileExpansion(VidudA* view, int t, int f);
// Writes the steps one by one, pausing for a repaint after each but the
// last.
void AnimateTileBytes(VidudA* view, const std::vector<int>& steps, const std::vector<int>& trackers, int f);
