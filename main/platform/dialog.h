// Dialogs from templates, the DIALOG class, dialog units and the dialog tab
// order; the message box. All on the main thread, except that MessageBox may
// be called from any thread (it is carried to the main thread).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/base/win32.h"

#define DS_SETFONT 0x40
#define DS_MODALFRAME 0x80
#define DS_CONTROL 0x400
#define DS_CENTER 0x800
#define DC_HASDEFID 0x534B
#define WM_SETFONT 0x0030

// Runs dialog template `templateId` modally; the answer is what the dialog
// procedure passed to EndDialog, -1 when the template is missing or the
// dialog cannot be made. Without a display (or when the answer hook answers)
// nothing is shown: the hook's answer, else -1.
INT_PTR DialogBoxParam(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc,
                       LPARAM param);
// A modeless dialog, shown only when its template has WS_VISIBLE; the owner
// destroys it with DestroyWindow. Null when the template is missing.
HWND CreateDialogParam(HINSTANCE instance, int templateId, HWND parent, DLGPROC proc,
                       LPARAM param);
// Makes a DIALOG window with its controls from template bytes (extended or
// standard) and sends it WM_INITDIALOG; null when the window cannot be made.
HWND CreateDialogFromTemplate(HINSTANCE instance, const uint8_t* bytes, HWND parent,
                              DLGPROC proc, LPARAM param);
// Ends a dialog: the modal loop returns `result`. The dialog is hidden now
// and destroyed by DialogBoxParam. 0 for a null handle.
// Reads a dialog template without making it: *title gets its caption, and
// `item` is called for each control in template order with its id, class
// name and caption as the dialog shows them ("&" removed; an ordinal
// caption is empty). False for a null template.
bool ReadDialogTemplate(const uint8_t* bytes, std::string* title,
                        const std::function<void(int32_t id, const std::string& cls, const std::string& text)>& item);
BOOL EndDialog(HWND dialog, INT_PTR result);
// Whether a dialog is still running: a window with dialog records whose end
// (EndDialog) was not asked for yet.
bool IsDialogRunning(HWND dialog);

int GetDlgCtrlID(HWND hwnd);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// Moves the keyboard from `control` as Tab (Shift+Tab when `back`) pressed
// on it moves it, in its dialog or window: for a control whose own typing
// field took the key. False when `control` lies in no shown window.
bool TabOnFrom(HWND control, bool back);
BOOL MapDialogRect(HWND dialog, RECT* rect);
void SetDialogBaseUnits(int x, int y);
// baseX in the low 16 bits, baseY in the high 16 bits.
LONG GetDialogBaseUnits();
// Chains the native key views of the tab-stop children in child order and
// sets the window's default button; also for dialogs that build their
// controls themselves.
void SetupDialogKeyLoop(HWND dialog);
void RegisterDialogClass();

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);

// The Win32 dialog-unit conversion at the current base units: horizontal
// units times baseX / 4, vertical ones times baseY / 8, truncated.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

// A system alert with the buttons of `type` (MB_OK ... 6, the save question);
// answers the id of the button pressed, IDCANCEL when dismissed otherwise.
// Without a display the text goes to the error log and standard error and
// the default button answers.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// The alerts and the common dialogs stand for no window of the program's;
// each tells its opening (4) and its closing (5) with its title through
// this hook, as the program's own dialogs post their notes to the command
// listener's clients. Installed from above; without it nothing is told.
using PlatformWindowNoteHook = void (*)(int kind, const char* title);
void SetPlatformWindowNoteHook(PlatformWindowNoteHook hook);
// Tells the hook (on the main thread) about a modal window of the platform.
void NotePlatformWindow(int kind, const char* title);

// The answer a message box of this type gives without a person: the shown
// alert's default button, or the button MB_DEFBUTTON2 or 3 names among the
// buttons of its type in Win32 order.
int DefaultMessageBoxAnswer(UINT type);

// The buttons an alert of this type shows, in the order default, alternate,
// other (null titles for missing ones), and the answer of each.
struct MessageBoxButtons {
  const char* title[3];
  int answer[3];
};
MessageBoxButtons MessageBoxButtonsOf(UINT type);

// Presses the button with this answer on the open message box (for the drive
// hook); FALSE when no box is open or it has no such button.
BOOL PressMessageBoxButton(int answer);

// The session's end: the open message box ends as if closed (IDCANCEL), and
// every running modal dialog gets IDCANCEL as from Escape (ended with it
// when its procedure does not end it). FALSE when none was open.
BOOL DismissMessageBox();
BOOL DismissModalDialogs();
