// Shared by the window layer's files and its tests: the menu bar, the
// main-menu window, and choosing items of shown menus the way a click does.
#pragma once

#include "core/base/win32.h"

typedef struct _GtkWidget GtkWidget;

// Drops the window's menu reference and forgets it as the main-menu window
// (DestroyWindow).
void ForgetMenuWindow(HWND hwnd);
// While a modal loop runs (EnterModal to LeaveModal) the menu bar holds
// every item that would act on the program: its menus are greyed, and of
// the application menu only Hide and Quit stay usable (Quit then ends the
// modal loops first). Items keep their own enabled state for after.
void HoldMenuBarForModal(bool held);
// The same hold for input held under a client's lock: it holds at once, but
// the bar's items are greyed or restored only once the hold has lasted a
// moment, so that a client locking many times a second changes nothing seen.
void HoldMenuBarSoon(bool held);
// Opens a menu of the bar from the keyboard, as GTK's own bar opens: with
// `letter` 0 (F10) the first menu after the application menu, else the menu
// whose "&" letter it is (Alt with the letter, either case). False while a
// modal loop holds the bar, without a shown bar, or when no enabled menu has
// the letter.
bool OpenMenuBarByKey(uint32_t letter);
// Whether OpenMenuBarByKey would open a menu now.
bool CanOpenMenuBarByKey(uint32_t letter);
// The menu that is the menu bar now; the application menu is its first item.
HMENU MenuBarMenu();
// The window whose menu became the menu bar last, or null.
HWND MainMenuWindow();
// The application menu (the submenu of the menu bar's first item).
HMENU ApplicationMenu();
// The screen rectangle the menu strip covers while it is shown; false when
// it is not.
bool MenuStripBounds(RECT* bounds);
// Whether the window is the menu strip: it stays usable while modal loops
// run, in a window group of its own that their grabs do not reach.
bool IsMenuStripWindow(GtkWidget* window);
// Whether the pop-up window shows one of the strip's own menus (at any
// depth of their submenus), as against a context menu or a drop-down list.
bool IsMenuStripMenuWindow(GtkWidget* window);
// Whether a menu item widget of this layer acts on the program from inside
// a hold: every item of a context menu (opened, it may be, before the
// hold), and of the strip all but what passes a modal loop (the
// application menu's title, Quit, Hide). False for a widget that is no
// item of a live menu.
bool MenuItemHeld(GtkWidget* item);
// A reader's press on an item of this layer's menus while its menu is
// closed: the item is chosen as a click chooses it, without GTK's own
// press, which selects the item in its unmapped menu and grabs for it
// (GDK's and GObject's criticals at every press). False, and nothing done,
// for an item of an open menu or no item of a live menu; *pressed is the
// press's answer otherwise (false for a greyed or hidden item).
bool ChooseClosedMenuItem(GtkWidget* item, bool* pressed);
// Under HoldUserInput: tells the holder to let go, for Quit; false when no
// hold is on.
bool EndInputHoldForQuit();
// The application menu's Quit: under a hold the hold ends first and the
// main window's close follows from the main loop; inside modal loops the
// loops end first.
void QuitAsApplicationMenuDoes();
// Closes the context menu TrackPopupMenu opened and any GTK menu that holds
// the input grab (a drop-down list's), so that what comes next (a quit's
// question) takes the keyboard.
void CloseGrabbingPopups();
// The GtkMenuBar showing the menu bar, or null without a display.
GtkWidget* MenuBarWidget();
// The GTK popup menu TrackPopupMenu opened last, while it is shown.
GtkWidget* OpenPopupMenuWidget();
// Where that popup's window lies on the screen (its top-left corner);
// (-1, -1) while none is shown.
POINT OpenPopupMenuOrigin();

// Chooses the item with this command id (depth first) in a shown GTK menu
// shell, as a click does: the menu closes and the item's action runs. FALSE
// when the shell has no such enabled item.
BOOL ChooseMenuWidgetItem(GtkWidget* shell, UINT tag);
// The same for an item of the application menu chosen by title.
BOOL ChooseApplicationMenuItem(const char* title);
// Emits what the window system does when it is about to show the menu: the
// tree's target gets WM_INITMENU with the root.
void NoteMenuWillOpen(HMENU menu);
