// The seam between GTK and the window model: focus, capture, activation,
// painting, window properties, the pointer-sized window slots and the screen
// queries. Everything here runs on the main thread.
#pragma once

#include <string>

#include "core/base/win32.h"

HWND GetFocus();
// Answers the previous focus window.
HWND SetFocus(HWND hwnd);
void ForgetFocusWindow(HWND hwnd);
// Whether the user sees the window: it and every window up to its
// top-level window shown, and on the screen its view mapped.
bool IsShownWindow(HWND hwnd);
// Gives the keyboard to a control the user sees in the top-level window
// `top`: `want` when it is shown and enabled there, else the focus when it
// is such a control, else the control the window gave the keyboard to last,
// else the first stop of its Tab round; GTK's focus follows, so what readers
// are told has the keyboard takes the keys. Every command that moves the
// keyboard away (a room changed, a window closed, a choice from a list) ends
// here. Answers the control, or null when `top` has none.
HWND FocusShownControl(HWND top, HWND want);
HWND GetCapture();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);

// The whole view is repainted on the next display pass; rectangle, region
// and erase flag are not used.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL InvalidateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags);
// Paints at once: WM_PAINT is sent before this returns.
BOOL UpdateWindow(HWND hwnd);
// A device context for the window: WM_NCPAINT, then WM_ERASEBKGND with it.
// The paint rectangle is always the whole client area.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

// The layer's own message, asked by Tab of each parent (innermost first) of
// the control it moved the keyboard to, while the control lies outside that
// parent's client area: lParam points at the control's RECT in the
// parent's client coordinates. A parent that can move its children brings
// it into view and answers nonzero; DefWindowProc answers 0.
#define WM_SHOWFOCUSED 0x03F1
// Asks the parents of `control` as WM_SHOWFOCUSED says.
void ShowFocusedControl(HWND control);
HANDLE GetProp(HWND hwnd, LPCSTR name);
BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE value);
HANDLE RemoveProp(HWND hwnd, LPCSTR name);
void RemoveAllProps(HWND hwnd);

intptr_t GetWindowLongPtr(HWND hwnd, int index);
intptr_t SetWindowLongPtr(HWND hwnd, int index, intptr_t value);

void DragAcceptFiles(HWND hwnd, BOOL accept);
void SetWindowMinSize(HWND hwnd, int width, int height);
double GetWindowBackingScale(HWND hwnd);
int IsNaturalScrollDirection();
// A top-level window (a document shown for the question an alert asks)
// that keeps taking input while a modal alert or dialog runs, and over
// which the window manager does not centre alerts. Before it is shown.
void StandApartFromModals(HWND hwnd);
int GetSystemMetrics(int index);
// packedPoint: x in the low 32 bits, y in the high 32 bits.
void GetDisplayBoundsAtPoint(uint64_t packedPoint, RECT* rect);
BOOL GetDisplaysBounds(RECT* rect, BOOL all);
// The connected displays, at most `most` counted.
int CountActiveDisplays(int most);

// What assistive tools (and the scripted acceptance runs) read of a control
// that draws itself: its role and its name. Native controls carry their own.
enum AccessRole {
  kAccessPushButton,
  kAccessToggleButton,  // a button that stays down while on (a lock, a mode)
  kAccessCheckBox,
  kAccessRadioButton,
  kAccessLabel,
  kAccessComboBox,
  kAccessList,
  kAccessListItem,
  kAccessPageTabList,
  kAccessPageTab,
  kAccessSpinButton,  // its value is its window text read as a number
  kAccessSlider,      // its value is TBM_GETPOS, from TBM_GETRANGEMIN to TBM_GETRANGEMAX
  kAccessCanvas,      // a view that draws a picture (a camera view)
};
// Its states are read from the window when asked: enabled (with its
// parents), and for check boxes, radio buttons and toggle buttons checked
// or mixed by BM_GETCHECK (a push button drawn down by it reads as pressed,
// never checked).
// A null name keeps the one it has.
void SetAccessibleControl(HWND hwnd, AccessRole role, const char* name);
// The role alone, for a control whose kind its owner may change after it
// was made (a button made a toggle); nothing when it has that role already.
void SetAccessibleRole(HWND hwnd, AccessRole role);
// What a control with a value answers a reader besides the value: its
// limits and the least step it takes (a spinner's is the last digit it
// shows, so that a reader says as many), in the units it shows.
struct AccessRange {
  double minimum, maximum, increment;
};
// The control (a spinner) offers a reader its value, its text read as a
// number, between the limits `range` gives when asked (false: 0 to 0);
// only controls with a value offer one. Called as the control is made.
// A slider (kAccessSlider) has its control's range without this.
void SetAccessibleRange(HWND hwnd, bool (*range)(HWND hwnd, AccessRange* out));
// Tells assistive tools of a change of such a control's check state or
// enabled state since it was last told; the control calls it when its
// check changes, EnableWindow when the window's enabled state does.
// A control with a value tells its change as well (as it is drawn).
// Nothing for windows that never called SetAccessibleControl.
void NoteAccessibleState(HWND hwnd);

// The items a control that draws itself shows (a list's rows, a tab strip's
// tabs), read from the control when a reader asks: how many, each one's
// text, and whether it is selected (the current tab, a selected row).
struct AccessItemSource {
  int (*count)(HWND hwnd);
  // Copies at most size - 1 bytes of the item's text and the terminator.
  void (*text)(HWND hwnd, int index, char* buffer, int size);
  bool (*selected)(HWND hwnd, int index);
  // The item's rectangle in the control's client coordinates, where a
  // reader shows it (it may lie outside the client area, scrolled away).
  void (*rect)(HWND hwnd, int index, RECT* rect);
};
// The control reads as `role` (kAccessList, kAccessPageTabList) named
// `name`, with one child of `itemRole` (kAccessListItem, kAccessPageTab)
// per item, named by its text and selectable, selected as the source says.
// Rows added or removed and selection changes are told to readers as the
// control draws them. The source outlives the control (a static table).
void SetAccessibleItems(HWND hwnd, AccessRole role, AccessRole itemRole, const char* name,
                        const AccessItemSource* source);
// The source of a control that answers the list-box messages by position
// (LB_GETCOUNT, LB_GETTEXTLEN and LB_GETTEXT, LB_GETSEL).
extern const AccessItemSource kListBoxItems;
// Tells readers what changed in the items since they were last told.
void NoteAccessibleItems(HWND hwnd);
// A drop-down list the program draws reads as GTK's does: named by its
// label (NameControlsByLabels, SetAccessibleName), never by what it shows,
// and its shown entry (its window text) as its one child, selected; the
// control calls it whenever that text changes, which readers are told.
void SetAccessibleChoice(HWND hwnd);

// A view that draws a text of its own (an output, a log) reads as a
// read-only, multi-line text named `name`, whose characters are what `read`
// gives when a reader asks (UTF-8; anything else is made valid). Called as
// the view is made.
void SetAccessibleText(HWND hwnd, const char* name, void (*read)(HWND hwnd, std::string* out));
// Tells readers how the text changed since they were last told: what was
// added at its end, or the old text gone and the new one there.
void NoteAccessibleText(HWND hwnd);

// Names every control of the dialog that has no accessible name of its own
// (a text field, a spinner, a colour swatch) by its window text, or else by
// the text of the label just before it, as a reader names a field by its
// label. Dialogs made from templates are named so when they are made.
void NameControlsByLabels(HWND dialog);
// Whether the window shows the keyboard's focus mark: it is the focused tab
// stop of a top-level window in which the keyboard has moved the focus.
bool ShowsFocusMark(HWND hwnd);

// Describes a control for readers by its tip, as GTK describes a widget by
// its tooltip, and names it by the tip's first sentence while it has no
// name of its own (no caption, no text): a caption found later still wins.
void SetAccessibleTip(HWND hwnd, const char* tip);
// Names a control for readers, its native widget's accessible when it has
// one (a field, a drop-down list and the button inside it), the trailing
// colon and blanks of a label's text left out.
void SetAccessibleName(HWND hwnd, const char* name);
// The name a reader reads for the control ("" for none); copies at most
// size - 1 bytes and the terminator.
void GetAccessibleName(HWND hwnd, char* buffer, int size);
