// The bars along the top of the main window: the main toolbar (viewport
// configuration and active object), the undo/redo bar, the support bar
// (news, update, assistant) and the selection bar (an editable list of
// every selectable thing). Each is a modeless dialog whose creation
// parameter is the scene interface; each clears its handle in the scene
// interface when it is destroyed, and every refresh checks the handle first,
// so a refresh before a bar exists does nothing. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;
class Thing;

// Dialog templates.
enum : int { IDD_TOOLBAR = 122, IDD_SUPPORT = 211, IDD_SELECTOR = 212, IDD_UNREDO = 213 };

// Controls of the bars, and the play bar's two buttons kept current here.
enum : int {
  IDC_PB_PLAY = 1057,
  IDC_PB_GOBWDS = 1065,
  IDC_TB_UNDO = 1074,
  IDC_TB_REDO = 1079,
  IDC_TB_SAVE = 1082,
  IDC_PB_VIEW = 1123,
  IDC_TB_ACTOBJ = 1328,
  IDC_TB_MESSAGE = 1414,
  IDC_TB_CODE = 1415,
  IDC_TB_SELECT = 2099,
  IDC_TB_PARLUNE = 2174,
};

// Messages of the support bar (the update check sends them); wParam names a
// control of the bar, and a control that does not exist makes them do
// nothing. Result 0.
enum : UINT {
  WMU_TBHIGHLIGHT = 1056,  // lParam 0 off, 1 on
  WMU_TBCOLOR = 1057,      // lParam a colour preference: highlight colour, toggling on
  WMU_TBTEXT = 1058,       // lParam the caption text
};

// Refreshes the play bar's play and direction buttons and the main
// toolbar's lists: rebuild 0 only the states and the active-object choice,
// 1 also the contents of both lists.
void UpdateToolbar(QilI* scene, int rebuild);
// The play bar's play button (its first state's picture by direction, its
// state by playing) and its direction button; nothing without a play bar.
void UpdatePlayButtons(QilI* scene);
// The play button of a window holding one (the play bar, a tracking panel)
// set up by UpdatePlayBar: its stopped picture shows the playback direction,
// and it is down while playback runs.
void ShowPlayButton(QilI* scene, HWND window);
// Shows the current selection in the selection bar and in the pointer
// read-out the status line shows (run by UpdateAllViews).
void UpdateSelectionReadout(QilI* scene);
// Rebuilds the selection list (sorted by CompareThingNames) and the
// dropdown's items, selecting the current selection. Null dropdown: nothing.
void FillSelectionList(QilI* scene, HWND dropdown);
// Tooltips of bar 0 (undo/redo) or 1 (support), with the keys of their
// commands appended.
void UpdateToolbarTips(QilI* scene, int bar);
// The support bar's assistant button is highlighted while `count`
// connected listener clients is not 0.
void SetParluneHighlight(HWND supportBar, int count);

// The selection list's order: a case-folded natural order in which runs of
// digits compare by value ("Tracker2" before "Tracker10"; "camera01" and
// "Camera01" equal). A strict weak order, so a sort over it is well defined.
int CompareThingNames(const char* a, const char* b);

// The objects of the active-object list in order: each camera (an object
// that is its own host) followed by its moving objects; *out gets at most
// `capacity` rows. Returns the number listed.
int ActiveObjectOrder(QilI* scene, int* out, int capacity);

INT_PTR ToolbarDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR UnredoDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR SupportDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR SelectorDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

// What the bars call on the floors above, installed at start-up; null ones
// do nothing (the update check then answers "unknown").
struct ToolbarHooks {
  // Shows the undo (0) or redo (1) history menu.
  void (*buildUndoMenu)(QilI* scene, int redo) = nullptr;
  void (*queueBranchingQuestion)(QilI* scene) = nullptr;
  // The update check for the support bar: 0 this build is the latest, 1 a
  // download runs, 2 an installer is ready, anything else unknown.
  int (*checkMessagesTimestamp)(QilI* scene, HWND bar, int force) = nullptr;
};
void InstallToolbarHooks(const ToolbarHooks& hooks);
