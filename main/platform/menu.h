// Win32 menus on GTK menus. An HMENU is a menu record of the layer (a tree of
// items with command ids, states and submenus) that is shown as the menu bar
// (a GtkMenuBar in the application's menu strip at the top of the main
// screen) or as a GTK popup menu. Choices reach the menu's target window as
// WM_COMMAND through the command relay. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/win32.h"

#define WM_INITMENU 0x0116
#define WM_CONTEXTMENU 0x007B

#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400
#define MF_POPUP 0x0010
#define MF_END 0x0080

#define MIIM_STATE 0x0001
#define MIIM_ID 0x0002
#define MIIM_SUBMENU 0x0004
#define MIIM_CHECKMARKS 0x0008
#define MIIM_TYPE 0x0010
#define MIIM_DATA 0x0020

#define MFT_STRING 0x0000
#define MFT_SEPARATOR 0x0800
#define MFS_ENABLED 0x0000
#define MFS_GRAYED 0x0003
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED 0x0008
#define MFS_UNCHECKED 0x0000

#define TPM_LEFTALIGN 0x0000
#define TPM_RIGHTBUTTON 0x0002

struct MENUITEMINFO {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  uintptr_t dwItemData;
  LPSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
};
static_assert(sizeof(MENUITEMINFO) == 80, "MENUITEMINFO keeps its Win32 layout");

// A new empty menu (empty title) owned by the caller.
HMENU CreatePopupMenu();
// The menu tree of menu template `id` (root titled "Root"), owned by the
// caller; null when the template is missing or its version is not 0. The
// instance is not used.
HMENU LoadMenu(HINSTANCE instance, int id);
// Releases the caller's reference; 1 (0 for a null or unknown menu).
BOOL DestroyMenu(HMENU menu);
// 1 for a menu that exists; any other value, however made, gives 0.
BOOL IsMenu(HMENU menu);
HMENU GetMenu(HWND hwnd);
// The window keeps a reference to the new menu and drops the old one. For a
// top-level window without owner the menu becomes the menu bar (behind the
// application menu, which moves to its front) and the window becomes the
// main-menu window and the tree's target. 0 for a null window.
BOOL SetMenu(HWND hwnd, HMENU menu);

// Positions below skip the application menu when `menu` is the menu bar
// (position 0 is the program's first menu); DeleteMenu by position counts it.
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
// flags 0: removes the item with command id `item`; any other flags: the
// item at position `item`. 1.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
// Inserts before the item at the position or with the command id; 1.
BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info);
// By position, or by command through FindMenuWithTag. 0 when nothing is found
// or the mask asks for check-mark bitmaps or item data (MIIM_CHECKMARKS,
// MIIM_DATA); nothing is changed then.
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFO* info);
BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info);
// The state (MFS_ flags) of the item with that command id, alone.
BOOL SetMenuStateById(HMENU menu, UINT id, UINT state);
// Makes the window the tree's target and pops the menu up at the pointer as
// a context menu; returns at once and the choice arrives later as
// WM_COMMAND. A menu opened from the keyboard (inside OpenContextMenuByKey)
// pops up at (x, y) on the screen instead, with its first item selected,
// and gives the focus back to the window that had it when it closes. Flags
// and rectangle are not used. 0 for a null menu or window, else 1.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND hwnd,
                    const RECT* rect);
// The layer's own message, asked by a keyboard WM_CONTEXTMENU: a window whose
// right click opens a context menu answers nonzero and writes the client
// point of its focus (a selected row, a current key) to the POINT that
// lParam points at; DefWindowProc answers 0 (no menu of its own).
#define WM_CONTEXTPOINT 0x03F0
// What a window with a context menu and no focus point answers: its centre.
LRESULT ContextPointAtCentre(HWND hwnd, LPARAM lParam);
// DefWindowProc's WM_CONTEXTMENU. From the keyboard (lParam -1) a window that
// answers WM_CONTEXTPOINT gets a right click (button down, then up) at its
// point, so it opens what a right click there opens; any other window, and
// every click's WM_CONTEXTMENU, passes it to the parent of a child window.
LRESULT DefContextMenu(HWND hwnd, WPARAM wParam, LPARAM lParam);
// Shift+F10 and the Menu key: WM_CONTEXTMENU from the keyboard to `hwnd`
// (the focus window), unless a modal loop holds its top-level window. True
// when a context menu opened.
bool OpenContextMenuByKey(HWND hwnd);

// Whether the user is choosing in one of the program's menus: one is open
// (a menu of the strip or a context menu) or a choice clicked in one waits
// for its window. What would pop up a window of its own waits meanwhile: it
// would take the menu's grab and the choice with it.
bool IsMenuActive();
// Key 0 clears the item's shortcut. Otherwise the low byte is a virtual-key
// code and bits 8, 9 and 10 add Shift, Control and Command. Positions
// outside the menu are ignored.
void SetMenuItemShortcut(HMENU menu, int position, UINT key);
// The shortcut an item shows: its key character (lower case for letters)
// and modifier flags (kModShift, kModControl, kModCommand of keys.h); 0 and
// 0 when it has none. FALSE when there is no such item.
BOOL GetMenuItemShortcut(HMENU menu, int position, uint32_t* character, uint32_t* modifiers);

// Wiring of the application menu's items to the program's commands.
// Preferences ("Preferences…") and About ("About <name>") send WM_COMMAND
// with their ids, Quit ("Quit <name>") sends WM_CLOSE, to the main-menu
// window. 0 when the Preferences (About) item is missing.
BOOL SetPreferencesItem(int commandId);
BOOL SetAboutAndQuitItems(int commandId, const char* applicationName);
// 1; the application menu of this platform has no Services item.
BOOL DisableServicesItem();
// `menu` itself when one of its items has the tag, else the first submenu
// (depth first, in item order) that has one; null.
HMENU FindMenuWithTag(HMENU menu, UINT tag);

// The relay through which menus deliver their commands; the program installs
// its own at start-up. Without one the message is sent directly.
typedef void (*CommandRelay)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void SetCommandRelay(CommandRelay relay);
