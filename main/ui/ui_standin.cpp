// Stand-ins for the user-interface toolkit and the application services.
#include "ui/ui_standin.h"

#include "platform/controls.h"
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
// The program's own controls are thin subclasses of the standard controls
// until the toolkit builds them, so templates that name them already work.
namespace {
void RegisterLike(const char* name, const char* standard) {
  if (!RegisterSubclass(name, standard)) RegisterStandInClass(name);
}
}  // namespace

void RegisterChekr() { RegisterLike("Chekr", "BUTTON"); }
void RegisterCarrier() { RegisterStandInClass("Carrier"); }
void RegisterLister() { RegisterLike("Lister", "LISTBOX"); }
void RegisterBoxer() {
  RegisterLike("Boxer", "COMBOBOX");
  RegisterLike("BoxerUp", "COMBOBOX");
}
void RegisterREdit() { RegisterLike("REdit", "EDIT"); }
void RegisterButt() {
  RegisterLike("Butt", "BUTTON");
  RegisterLike("Flyout", "BUTTON");
  // The static text of the templates comes with the buttons until then.
  RegisterLike("Textr", "STATIC");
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
