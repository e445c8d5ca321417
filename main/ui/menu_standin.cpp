// Stand-ins for the menu dispatch and its neighbours: see the header.
#include "ui/menu_standin.h"

#include "platform/kernel.h"
#include "scene/qili.h"
#include "ui/ui_standin.h"

MenuCommandHook TheMenuCommandHook = nullptr;
MouseFilterHook TheMouseFilterHook = nullptr;

void RouteMenuCommand(QilI* scene, int id, int) {
  if (TheMenuCommandHook) TheMenuCommandHook(scene ? scene->mainWindow : nullptr, id);
}
void OpenHelpLink(const char* target, int) { ShellExecute(nullptr, "open", target, nullptr, nullptr, 1); }
void AutoSaveCheck(QilI*) {}
void PlaybackStep(QilI*, WPARAM, LPARAM) {}
void UpdateSelectionReadout(QilI*) {}
void SetParluneHighlight(HWND, int) {}
INT_PTR ToolbarDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
INT_PTR UnredoDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
INT_PTR SupportDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
INT_PTR SelectorDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
INT_PTR PlayBarDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
