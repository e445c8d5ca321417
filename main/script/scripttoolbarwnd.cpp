// The script toolbar window: one button per entry, stacked, the window
// exactly as tall as its buttons.
#include "core/base/globals.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "ui/prefcolors.h"
#include "scene/qili.h"
#include "script/dialogthing.h"
#include "script/scripttoolbar.h"
#include "script/tmscatalog.h"
#include "ui/analytics.h"
#include "ui/uieventnotes.h"
#include "ui/vucache.h"

void (*ScriptToolbarTipHook)(HWND button, const char* text) = nullptr;

namespace {

constexpr int kButtonHeight = 30;

// Null before WM_INITDIALOG has stored the toolbar and again once WM_DESTROY has cleared it.
ScriptToolbar* ToolbarOf(HWND w) { return reinterpret_cast<ScriptToolbar*>(GetWindowLongPtr(w, GWLP_USERDATA)); }

void OpenToolbarWindow(HWND w, ScriptToolbar* t) {
  // The program's dialog font and translation, as for the script dialogs.
  const ScriptDialogWindowHooks& look = TheScriptDialogWindowHooks;
  // Stored first, because the calls below can send messages back to ScriptToolbarProc, which drops
  // them while there is no toolbar.
  SetWindowLongPtr(w, GWLP_USERDATA, reinterpret_cast<intptr_t>(t));
  if (look.opened) look.opened(w, kScriptToolbarDialog);
  t->window = w;
  SetWindowText(w, t->title);
  Analytics::Event(&TheAnalytics, "OpenToolbar", "title", t->title);
  RECT client{}, frame{};
  GetClientRect(w, &client);
  const int width = client.right - client.left;
  // Grows only when a button is really created, so skipped entries leave no gap and the final
  // value is the height of the stack.
  int y = 0;
  HWND main = t->scene ? t->scene->mainWindow : nullptr;
  for (int i = 0; i < t->buttons.Count(); ++i) {
    const ToolbarButton& b = *t->buttons[i];
    Str path, menuPath;
    // A skipped entry keeps its index: with entry 1 unresolved, entries 0 and 2 still get ids 1000
    // and 1002, at y 0 and 30.
    if (ResolveToolbarCommand(t->scene, b.command, &path, &menuPath) < 0) {
      MessageBox(main, b.command, "Script not found", MB_OK | MB_ICONEXCLAMATION);
      continue;
    }
    // The id names the entry, not the command: the command is looked up
    // again when the button is clicked.
    HWND button = CreateWindowEx(0, "Butt", b.label, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, y, width, kButtonHeight,
                                 w, reinterpret_cast<HMENU>(static_cast<intptr_t>(kToolbarButtonBase + i)),
                                 AppInstance, nullptr);
    if (!button) continue;
    if (look.controlFont) SendMessage(button, WM_SETFONT, reinterpret_cast<WPARAM>(look.controlFont()), 0);
    y += kButtonHeight;
    if (ScriptToolbarTipHook) {
      // Where the script sits in the menus (its submenus, each with its
      // "|"), what the button names and its file.
      Str tip(menuPath.IsEmpty() ? "" : menuPath.Text());
      tip.AppendPrintf("%s --- %s", b.command.Text(), path.Text() ? path.Text() : "");
      ScriptToolbarTipHook(button, tip);
    }
  }
  if (HWND ok = GetDlgItem(w, IDOK)) DestroyWindow(ok);
  // The scene's view state remembers the toolbar by title, so a scene
  // saved with it open opens it again.
  VuState state;
  VuCache::OpenNamedWindowState(&TheVuCache, &state, t->title, kVuScriptBar, 1, w);
  GetWindowRect(w, &frame);
  // Title bar and edges: a frame 130 high around a client area of 100 gives 30, so three buttons
  // make the window 30 + 90 = 120 high.
  const int border = (frame.bottom - frame.top) - (client.bottom - client.top);
  RECT placed{};
  POINT at{frame.left, frame.top};
  // Of a remembered placement only the corner counts, since the height follows from the buttons
  // made now; a rectangle without width is ignored and the window stays where it is.
  if (state.GetPlacement(&placed) && placed.left < placed.right) at = POINT{placed.left, placed.top};
  SetWindowPos(w, nullptr, at.x, at.y, frame.right - frame.left, border + y, SWP_NOZORDER);
  ShowWindow(w, SW_SHOW);
  state.End();
  UIEventNotes::Post(kScriptToolbarDialog, w, 4);
}

// The window owns its toolbar from WM_INITDIALOG, which receives it in lParam, until WM_DESTROY
// deletes it.
INT_PTR ScriptToolbarProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    OpenToolbarWindow(w, reinterpret_cast<ScriptToolbar*>(lParam));
    return 1;
  }
  ScriptToolbar* t = ToolbarOf(w);
  if (!t) return 0;
  INT_PTR painted = 0;
  if (HandlePrefColourMessage(w, msg, wParam, &painted)) return painted;
  switch (msg) {
    case WM_COMMAND: {
      // Other controls fall outside the range: IDCANCEL, 2, gives -998 and is ignored.
      const int i = static_cast<int>(LOWORD(wParam)) - kToolbarButtonBase;
      if (i >= 0 && i < t->buttons.Count()) RunToolbarCommand(t->scene, t->buttons[i]->command);
      return 0;
    }
    case WMU_SAVEVIEWSTATE: {
      VuState state;
      if (VuCache::SaveWindowState(&TheVuCache, &state, w)) state.End();
      return 0;
    }
    case WM_CLOSE:
      // The dialog is modeless, so it is destroyed; EndDialog is for modal ones.
      DestroyWindow(w);
      return 1;
    case WM_DESTROY:
      VuCache::CloseWindowState(&TheVuCache, w);
      UIEventNotes::Post(kScriptToolbarDialog, w, 5);
      // Cleared before the delete, so that messages arriving after WM_DESTROY find no toolbar
      // rather than a freed one.
      SetWindowLongPtr(w, GWLP_USERDATA, 0);
      t->window = nullptr;
      delete t;
      return 1;
    default:
      return 0;
  }
}

}  // namespace

HWND OpenScriptToolbar(const char* path, QilI* scene, HWND parent) {
  auto* t = new ScriptToolbar(scene);
  // Read before any window exists, so a file that fails leaves nothing on screen but the reader's
  // own messages.
  if (!ScriptToolbar::ReadFile(t, path)) {
    delete t;
    return nullptr;
  }
  HWND w = CreateDialogParam(AppInstance, kScriptToolbarDialog, parent, ScriptToolbarProc, reinterpret_cast<LPARAM>(t));
  if (!w) delete t;
  return w;
}

int OpenScriptToolbarByTitle(QilI* scene, const char* title) {
  // Base 0 makes the id the list index itself.
  const int id = FindCatalogueCommand(ToolbarList, title, 0, nullptr, nullptr);
  if (id < 0) return -1;
  // 0 also covers a window that could not be created.
  return OpenScriptToolbar(ToolbarList[id]->path, scene, scene ? scene->mainWindow : nullptr) ? 1 : 0;
}
