// Stand-ins for the menu dispatch, the action dispatcher, the tool bars,
// playback and auto-save that the main window calls until they are built.
// Each is the least the main window needs.
#pragma once

#include "platform/win32.h"

class QilI;

// Menu commands (ids from 40000): handed to the start-up's command hook,
// which runs the menu dispatcher.
void RouteMenuCommand(QilI* scene, int id, int code);
// Opens a file, folder or web address with its default application.
void OpenHelpLink(const char* target, int flags);
// The main window's timers: auto-save every 6 s, playback steps.
void AutoSaveCheck(QilI* scene);
void PlaybackStep(QilI* scene, WPARAM wParam, LPARAM lParam);
// The selection bar's read-out of the selection; no bar yet.
void UpdateSelectionReadout(QilI* scene);
// The four tool bars' and the play bar's dialog procedures; their
// templates are not built, so the bars are not made.
// The support bar's assistant button is highlighted while `count` (the
// connected listener clients) is not 0; redrawn when that changes.
void SetParluneHighlight(HWND supportBar, int count);
INT_PTR ToolbarDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR UnredoDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR SupportDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR SelectorDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR PlayBarDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
