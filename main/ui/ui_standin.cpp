// Stand-ins for the user-interface toolkit and the application services.
#include "ui/ui_standin.h"

#include "platform/window.h"
#include "ui/analytics.h"
#include "ui/ressyms.h"

Analytics TheAnalytics;
KeyContexts TheKeyContexts;

// Statistics are not recorded yet: nothing is written and nothing uploaded.
void Analytics::Start(Analytics*) {}
void Analytics::Upload(Analytics*) {}
void Analytics::Shutdown(Analytics*) {}

// The symbols known so far; the full table comes with the resources.
const ResourceSymbol kResourceSymbols[] = {
    {"IDM_FILE_NEW", 40001},
    {"IDM_EDIT_UNDO", 40008},
    {"IDM_EDIT_REDO", 40009},
    {nullptr, 0},
};

LRESULT StandInWndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

void RegisterStandInClass(const char* className) {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = StandInWndProc;
  wc.lpszClassName = className;
  RegisterClass(&wc);
}

void RegisterAppCursors() {}
HCURSOR FindAppCursor(int) { return nullptr; }
void RegisterToolTips() { RegisterStandInClass("myToolTips"); }
void RegisterChekr() { RegisterStandInClass("Chekr"); }
void RegisterCarrier() { RegisterStandInClass("Carrier"); }
void RegisterLister() { RegisterStandInClass("Lister"); }
void RegisterBoxer() {
  RegisterStandInClass("Boxer");
  RegisterStandInClass("BoxerUp");
}
void RegisterREdit() { RegisterStandInClass("REdit"); }
void RegisterButt() {
  RegisterStandInClass("Butt");
  RegisterStandInClass("Flyout");
}
void RegisterGUIArea() { RegisterStandInClass("GUIArea"); }
void RegisterTopTabber() { RegisterStandInClass("TopTabber"); }
void RegisterViewport() { RegisterStandInClass("Viewport"); }
void RegisterVuMgr() { RegisterStandInClass("VuMgr"); }
LRESULT TimeBarProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

void BuildKeyContexts(KeyContexts*) {}
int HandleShortcutKey(KeyContexts*, HWND, WPARAM) { return 0; }
void NoteCommandContext(HWND, UINT, WPARAM, LPARAM) {}
void ImportOlderSettings(ImportList*) {}
void UpdateCheckThread(void*) {}
void BatchStartup(QilI*) {}
INT_PTR LanguageDlgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
