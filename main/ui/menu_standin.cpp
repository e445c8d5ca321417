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
INT_PTR PlayBarDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
