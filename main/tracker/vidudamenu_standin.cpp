/*
 * Builds the popup menu from one constant table, which CreateVidudAMenu walks once from top to
 * bottom, handing each row to Append. A submenu has no list of its own: its rows follow the row
 * that opens it and carry depth 1, so the table's order gives both the order on screen and the
 * nesting. Items get no check mark or greyed state here.
 */
#include "tracker/vidudamenu_standin.h"

#include "tracker/vidudacmds.h"

namespace {

struct Row {
  int depth;  // 1 inside a submenu
  UINT id;    // 0 for a separator, kSubmenu to open one
  const char* label;
};
// Shares the id field with the commands and with 0 for separators, so no command in the table may
// have the value 1.
constexpr UINT kSubmenu = 1;

// A depth 1 row must follow a kSubmenu row or another depth 1 row: a plain item or separator at
// depth 0 resets the open submenu to null.
constexpr Row kRows[] = {
    {0, IDM_VIDUDA_TOHOME, "Home"},
    {0, IDM_VIDUDA_TOEND, "To End"},
    {0, IDM_VIDUDA_SHOW_FOM, "Show FOM"},
    {0, IDM_VIDUDA_SHOW_ERR, "Show Error"},
    {0, IDM_VIDUDA_SELVALI, "Select only valid"},
    {0, IDM_VIDUDA_SELCOLR, "Select same color"},
    {0, 0, nullptr},
    {0, IDM_VIDUDA_SPOUSES, "Stereo spouses"},
    {0, IDM_VIDUDA_LEFTS, "Stereo lefts"},
    {0, IDM_VIDUDA_RIGHTS, "Stereo rights"},
    {0, 0, nullptr},
    {0, IDM_TRK_DONE, "(Locked)"},
    {0, IDM_VIDUDA_LOCKALL, "Lock All"},
    {0, IDM_VIDUDA_UNLOCKALL, "Unlock All"},
    {0, 0, nullptr},
    {0, IDM_VIDUDA_ISZWT, "Is ZWT"},
    {0, IDM_VIDUDA_EXACTIFY, "Exactify"},
    {0, IDM_VIDUDA_GENAUTO, "Generate autokeys"},
    {0, 0, nullptr},
    {0, IDM_VIDUDA_STROBE_THIS, "Strobing this"},
    {0, IDM_VIDUDA_UNSTROBE_ALL, "Unstrobe all"},
    {0, kSubmenu, "Strobe"},
    {1, IDM_VIDUDA_STROBE_ALL_FRMS, "Strobe all frames"},
    {1, IDM_VIDUDA_UNSTROBE_ALL_FRMS, "Unstrobe all frames"},
    {1, IDM_VIDUDA_STROBE_ALL_TRK, "Strobe all on this frame"},
    {1, IDM_VIDUDA_UNSTROBE_ALL_TRK, "Unstrobe all on this frame"},
    {0, 0, nullptr},
    {0, IDM_VIDUDA_EXPAND_THIS, "Expanded this"},
    {0, IDM_VIDUDA_CLOSE_ALL, "Close all"},
    {0, kSubmenu, "Expand"},
    {1, IDM_VIDUDA_EXPAND_ALL, "Expand all"},
    {1, IDM_VIDUDA_EXPAND_ALL_FRMS, "Expand all frames"},
    {1, IDM_VIDUDA_CLOSE_ALL_FRMS, "Close all frames"},
    {1, IDM_VIDUDA_EXPAND_ALL_TRK, "Expand all on this frame"},
    {1, IDM_VIDUDA_CLOSE_ALL_TRK, "Close all on this frame"},
    {0, 0, nullptr},
    {0, IDM_VIDUDA_BIGTILES, "Bigger tiles"},
    {0, IDM_VIDUDA_FORCEROW, "Force row mode"},
    {0, IDM_GRH_KILLMENUGHOST, "Remove menu ghosts"},
};

void Append(HMENU menu, const Row& row, HMENU sub) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  // A row that opens a submenu passes the submenu handle instead of an id, so it stands for no
  // command itself.
  info.fMask = MIIM_TYPE | (row.id == kSubmenu ? MIIM_SUBMENU : MIIM_ID);
  info.fType = row.id ? MFT_STRING : MFT_SEPARATOR;
  info.wID = row.id == kSubmenu ? 0 : row.id;
  info.hSubMenu = sub;
  info.dwTypeData = const_cast<char*>(row.label ? row.label : "");
  // TRUE makes the second argument a position; the current item count as position appends the row
  // at the end.
  InsertMenuItem(menu, GetMenuItemCount(menu), TRUE, &info);
}

}  // namespace

HMENU CreateVidudAMenu() {
  HMENU menu = CreatePopupMenu();
  HMENU sub = nullptr;
  for (const Row& row : kRows) {
    if (row.depth == 1) {
      Append(sub, row, nullptr);
      continue;
    }
    sub = row.id == kSubmenu ? CreatePopupMenu() : nullptr;
    Append(menu, row, sub);
    if (sub) DestroyMenu(sub);  // the parent item holds it now
  }
  return menu;
}
