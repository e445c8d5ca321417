/*
 * Runs the script bar dialog over a heap-allocated manager whose pointer sits in the window's user
 * data from WM_INITDIALOG to WM_DESTROY. Commands pass from the dialog procedure to one
 * dispatcher, which checks the selection and calls a small function per action. An action changes
 * the copy in memory, writes the file, refills the lists and then, as needed, has the main window
 * rescan its scripts or relaunches the open toolbar. The two selection indices drive all of this:
 * they index the manager's own vectors, and -1 means nothing is selected.
 */
#include "panels/scriptbarmgr.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/base/globals.h"
#include "panels/preffont.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/dialogs/namedlg.h"
#include "scene/qili.h"
#include "script/scripttoolbar.h"
#include "script/tmscatalog.h"
#include "ui/filedlg.h"
#include "ui/menuinit.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/prefcolors.h"
#include "ui/uieventnotes.h"

namespace {

constexpr int kRescanScriptsCommand = 40149;
// Zero-based, so this is the sixth entry of the main menu bar; moving the top menus around means
// changing it.
constexpr int kScriptMenuPosition = 5;

const ToolTipRow kManagerTips[] = {
    {IDC_SCAR_SBUNAME, "Name of the script bar being edited"},
    {IDC_SCAR_SBFNAME, "File name of the script bar being edited"},
    {IDC_SCAR_SCNEW, "Create New script bar"},
    {IDC_SCAR_SCSAVEAS, "Save this script bar as a new one"},
    {IDC_SCAR_SCDELETE, "Delete this script bar"},
    {IDC_SCAR_SCCHGNAME, "Change this script bar's user-name (not file name)"},
    {IDC_SCAR_TLIST, "List of buttons on the current bar. Double-click to change the short button name."},
    {IDC_SCAR_TUP, "Move the selected button upwards in the script bar"},
    {IDC_SCAR_TDOWN, "Move the selected button downwards in the script bar"},
    {IDC_SCAR_TREMOVE, "Remove this script from the script bar (not from disk)"},
    {IDC_SCAR_TUNAME, "Script name for the selected button, or to be added"},
    {IDC_SCAR_TFNAME, "File name for the script and button shown"},
    {IDC_SCAR_TADD, "Add a new button for the script name at left"},
    {IDC_SCAR_LAUNCH, "Launch the selected script bar"},
    {IDC_SCAR_FIND, "Move the script bar to this button (ie if it is offscreen)"},
    {0, nullptr},
};
ToolTipTable gManagerTipTable("scriptbarmgr", kManagerTips);

using Manager = ScriptToolbarManager;

HWND MainWindow(const Manager* m) { return m->scene ? m->scene->mainWindow : nullptr; }

// Selected does no checking of its own, so this must hold before it is called.
bool HaveToolbar(const Manager* m) {
  return m->selectedToolbar >= 0 && m->selectedToolbar < static_cast<int>(m->toolbars.size());
}
ManagedToolbar& Selected(Manager* m) { return m->toolbars[m->selectedToolbar]; }
// Zero without a toolbar, which makes HaveButton false as well; a true HaveButton therefore
// implies a valid toolbar.
int ButtonCount(Manager* m) { return HaveToolbar(m) ? Selected(m).bar->buttons.Count() : 0; }
bool HaveButton(Manager* m) { return m->selectedButton >= 0 && m->selectedButton < ButtonCount(m); }

LRESULT Send(HWND dlg, int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendDlgItemMessage(dlg, id, msg, wParam, lParam);
}
LPARAM TextParam(const char* text) { return reinterpret_cast<LPARAM>(text); }

// Refills the button list from the selected toolbar and then shows the script behind the selected
// button. An index past the end is dropped to -1: with button 4 selected and a bar of three
// buttons, nothing stays selected. Without a button the script name and file fields keep what they
// showed.
void RefreshButtons(Manager* m, HWND dlg) {
  Send(dlg, IDC_SCAR_TLIST, LB_RESETCONTENT);
  const int n = ButtonCount(m);
  for (int i = 0; i < n; ++i) Send(dlg, IDC_SCAR_TLIST, LB_ADDSTRING, 0, TextParam(Selected(m).bar->buttons[i]->label));
  if (m->selectedButton >= n) m->selectedButton = -1;
  Send(dlg, IDC_SCAR_TLIST, LB_SETCURSEL, static_cast<WPARAM>(m->selectedButton));
  if (!HaveButton(m)) return;
  const char* target = Selected(m).bar->buttons[m->selectedButton]->command;
  // Every match is selected in turn, so the last one stays.
  for (size_t i = 0; i < m->catalogue.size(); ++i) {
    if (m->catalogue[i].name != target) continue;
    // The catalogue index is used as the combo index, so the combo has to keep the order in which
    // InitDialog filled it.
    Send(dlg, IDC_SCAR_TUNAME, CB_SETCURSEL, i);
    SetDlgItemText(dlg, IDC_SCAR_TFNAME, m->catalogue[i].file.c_str());
  }
}

// The buttons are refilled last because they depend on the toolbar selection; calling this
// therefore refreshes both lists.
void RefreshToolbars(Manager* m, HWND dlg) {
  Send(dlg, IDC_SCAR_SBUNAME, CB_RESETCONTENT);
  for (const ManagedToolbar& t : m->toolbars) Send(dlg, IDC_SCAR_SBUNAME, CB_ADDSTRING, 0, TextParam(t.bar->title));
  Send(dlg, IDC_SCAR_SBUNAME, CB_SETCURSEL, static_cast<WPARAM>(m->selectedToolbar));
  SetDlgItemText(dlg, IDC_SCAR_SBFNAME, HaveToolbar(m) ? Selected(m).file.c_str() : "");
  RefreshButtons(m, dlg);
}

void Rescan(Manager* m) {
  HWND main = MainWindow(m);
  if (!main) return;
  // SendMessage returns only after the command was handled, so the menu set-up below runs after
  // the rescan, not before it.
  SendMessage(main, WM_COMMAND, kRescanScriptsCommand, 0);
  OnInitMenu(m->scene, GetMenu(main));
}

// The first live dialog window titled as the toolbar.
HWND FindOpenToolbar(const char* name) {
  // Top-level windows come in z-order, so with two of the same title the upper one is found.
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!IsWindow(w)) continue;
    char cls[64] = {}, title[256] = {};
    GetClassName(w, cls, sizeof cls);
    if (std::strcmp(cls, "DIALOG") != 0 && std::strcmp(cls, "#32770") != 0) continue;
    GetWindowText(w, title, sizeof title);
    // The title buffer holds at most 255 characters and a terminator, so the comparison stops
    // there and a longer toolbar name can still match.
    if (std::strncmp(title, name, 255) == 0) return w;
  }
  return nullptr;
}

// Through the Script menu's "Script bars" submenu, as the user would.
void Launch(Manager* m, const char* name) {
  HWND main = MainWindow(m);
  HMENU script = main ? GetSubMenu(GetMenu(main), kScriptMenuPosition) : nullptr;
  HMENU bars = nullptr;
  // Takes the first entry of the Script menu that has a submenu, whatever its title. If there is
  // none, the search below gets a null menu, answers -1 and nothing is sent.
  for (int i = 0; script && !bars && i < GetMenuItemCount(script); ++i) bars = GetSubMenu(script, i);
  const int id = FindMenuCommandByText(bars, name);
  if (id >= 0) SendMessage(main, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

// Needs a selected toolbar. Callers write the file first, so it is already current when the window
// is closed and launched again. A toolbar that is not open stays closed.
void ReopenIfOpen(Manager* m) {
  const char* name = Selected(m).bar->title;
  HWND open = FindOpenToolbar(name);
  if (!open) return;
  SendMessage(open, WM_CLOSE, 0, 0);
  Launch(m, name);
}

bool AskName(HWND dlg, Str* text) { return RunNameDialog(dlg, "Set Name", text); }

bool AskFile(HWND dlg, const char* name, Str* path) {
  *path = name;
  // The literal's own terminator follows the last \0, which gives the double null that ends a
  // filter list.
  return RunFileDialogStr(1, path, 260, "Toolbar\0*.tbi\0", "Toolbar Save File Name", dlg, kScriptsFolderKind) !=
         nullptr;
}

// The result is not passed on: a failure has already been shown to the user, and the edit stays in
// memory.
void Write(Manager* m) { WriteScriptToolbar(*Selected(m).bar, Selected(m).file.c_str(), MainWindow(m)); }

// A new toolbar (copying `from`'s buttons when given), written and selected.
void AddToolbar(Manager* m, HWND dlg, const char* suggested, const ScriptToolbar* from) {
  // Both questions come before anything is made, so cancelling either one leaves the manager and
  // the disk as they were.
  Str name(suggested);
  if (!AskName(dlg, &name)) return;
  Str path;
  if (!AskFile(dlg, name, &path)) return;
  auto bar = std::make_unique<ScriptToolbar>(m->scene);
  bar->title = name;
  // The buttons are cloned, so editing or removing one in the copy does not touch the source
  // toolbar.
  for (int i = 0; from && i < from->buttons.Count(); ++i) bar->buttons.Add(new ToolbarButton(*from->buttons[i]));
  m->toolbars.push_back({std::move(bar), path.Text()});
  // Must be set before Write, which saves whichever toolbar is selected.
  m->selectedToolbar = static_cast<int>(m->toolbars.size()) - 1;
  m->selectedButton = -1;
  Write(m);
  RefreshToolbars(m, dlg);
  Rescan(m);
}

void DeleteToolbar(Manager* m, HWND dlg) {
  if (MessageBox(MainWindow(m), "Do you wish to permanently delete this script toolbar (file)?", "Quillmere",
                 MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return;
  // A file that will not go keeps its entry, so what the list shows is
  // still what is on disk.
  const std::string file = Selected(m).file;
  // A file that is already gone counts as deleted, so its entry can still be removed from the
  // list.
  if (unlink(file.c_str()) != 0 && errno != ENOENT) {
    Str text;
    text.Printf("Could not delete %s: %s", file.c_str(), std::strerror(errno));
    MessageBox(MainWindow(m), text, "Quillmere", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  m->toolbars.erase(m->toolbars.begin() + m->selectedToolbar);
  // No neighbour is selected in its place; until the user picks another toolbar, most commands are
  // ignored.
  m->selectedToolbar = m->selectedButton = -1;
  RefreshToolbars(m, dlg);
  Rescan(m);
}

void Rename(Manager* m, HWND dlg) {
  ScriptToolbar* bar = Selected(m).bar.get();
  // A copy, because the title is overwritten below while an open window can still be found only
  // under the old one.
  const Str old = bar->title;
  Str name = old;
  if (!AskName(dlg, &name)) return;
  bar->title = name;
  Write(m);
  RefreshToolbars(m, dlg);
  Rescan(m);
  // The buttons did not change, so an open window just gets the new title instead of being closed
  // and launched.
  if (HWND open = FindOpenToolbar(old)) SetWindowText(open, name);
}

void RenameButton(Manager* m, HWND dlg) {
  // The caller has checked that a button is selected; the index is used as it is.
  ToolbarButton* b = Selected(m).bar->buttons[m->selectedButton];
  Str label = b->label;
  if (!AskName(dlg, &label)) return;
  b->label = label;
  Write(m);
  RefreshToolbars(m, dlg);
  Rescan(m);
  ReopenIfOpen(m);
}

// After a change of the selected toolbar's buttons.
void ButtonsChanged(Manager* m, HWND dlg) {
  Write(m);
  RefreshButtons(m, dlg);
  ReopenIfOpen(m);
}

void Move(Manager* m, HWND dlg, int by) {
  Tab<ToolbarButton*>& b = Selected(m).bar->buttons;
  const int from = m->selectedButton, to = from + by;
  // Covers no selection as well as both ends: in a bar of three, moving button 2 down gives 3 and
  // is refused, so the file is not rewritten.
  if (from < 0 || from >= b.Count() || to < 0 || to >= b.Count()) return;
  std::swap(b[from], b[to]);
  m->selectedButton = to;
  ButtonsChanged(m, dlg);
}

void Remove(Manager* m, HWND dlg) {
  Tab<ToolbarButton*>& b = Selected(m).bar->buttons;
  // The list holds plain pointers, so the button is freed while its index still refers to it;
  // after RemoveAt the same index means the next button.
  delete b[m->selectedButton];
  b.RemoveAt(m->selectedButton);
  m->selectedButton = -1;
  ButtonsChanged(m, dlg);
}

void AddButton(Manager* m, HWND dlg) {
  const int k = static_cast<int>(Send(dlg, IDC_SCAR_TUNAME, CB_GETCURSEL));
  // CB_GETCURSEL answers -1 when no script is picked, and then nothing is added.
  if (k < 0 || k >= static_cast<int>(m->catalogue.size())) return;
  const ToolCatalogueEntry& entry = m->catalogue[k];
  Str label(DefaultButtonLabel(entry).c_str());
  if (!AskName(dlg, &label)) return;
  auto* b = new ToolbarButton;
  b->label = label;
  // The full catalogue name is stored, not the label, since RefreshButtons matches this text
  // against catalogue names to find the script again.
  b->command = entry.name.c_str();
  Tab<ToolbarButton*>& buttons = Selected(m).bar->buttons;
  buttons.Add(b);
  m->selectedButton = buttons.Count() - 1;
  ButtonsChanged(m, dlg);
}

void Find(Manager* m, HWND dlg) {
  const char* name = Selected(m).bar->title;
  HWND open = FindOpenToolbar(name);
  if (!open) {
    Launch(m, name);
    // The launch goes through SendMessage, so a window it opens synchronously can be found at
    // once.
    open = FindOpenToolbar(name);
  }
  if (!open) {
    MessageBox(MainWindow(m), "Can't open the toolbar?", "Quillmere", MB_OK);
    return;
  }
  RECT button, bar;
  GetWindowRect(GetDlgItem(dlg, IDC_SCAR_FIND), &button);
  GetWindowRect(open, &bar);
  // Both rectangles are in screen coordinates; the toolbar's top left corner lands on the Find
  // button and its size is kept.
  MoveWindow(open, button.left, button.top, bar.right - bar.left, bar.bottom - bar.top, TRUE);
  RedrawWindow(open, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void Command(Manager* m, HWND dlg, int id, int code) {
  if (id == IDC_SCAR_SCNEW) return AddToolbar(m, dlg, "", nullptr);
  // With no toolbar selected only New, the toolbar combo and the button list get through, so the
  // cases below may use Selected; the list case checks for itself.
  if (!HaveToolbar(m) && id != IDC_SCAR_SBUNAME && id != IDC_SCAR_TLIST) return;
  switch (id) {
    case IDC_SCAR_SBUNAME:
      if (code != CBN_SELCHANGE) return;
      // An empty combo selection comes back as -1, which is also the manager's value for none.
      m->selectedToolbar = static_cast<int>(Send(dlg, id, CB_GETCURSEL));
      return RefreshToolbars(m, dlg);
    case IDC_SCAR_SCSAVEAS: {
      Str suggested = Selected(m).bar->title;
      suggested.Append(" Copy");
      return AddToolbar(m, dlg, suggested, Selected(m).bar.get());
    }
    case IDC_SCAR_SCDELETE: return DeleteToolbar(m, dlg);
    case IDC_SCAR_SCCHGNAME: return Rename(m, dlg);
    case IDC_SCAR_TLIST:
      if (code == LBN_DBLCLK && HaveToolbar(m) && HaveButton(m)) return RenameButton(m, dlg);
      if (code != LBN_SELCHANGE) return;
      m->selectedButton = static_cast<int>(Send(dlg, id, LB_GETCURSEL));
      if (!HaveButton(m)) m->selectedButton = -1;
      return RefreshButtons(m, dlg);
    case IDC_SCAR_TUP: return Move(m, dlg, -1);
    case IDC_SCAR_TDOWN: return Move(m, dlg, +1);
    case IDC_SCAR_TREMOVE:
      if (HaveButton(m)) Remove(m, dlg);
      return;
    case IDC_SCAR_TADD: return AddButton(m, dlg);
    case IDC_SCAR_LAUNCH: return Launch(m, Selected(m).bar->title);
    case IDC_SCAR_FIND: return Find(m, dlg);
    default: return;
  }
}

void InitDialog(Manager* m, HWND dlg) {
  AdjustDialogOnOpen(dlg, kScriptBarManagerDialog);
  for (const ToolCatalogueEntry& e : m->catalogue) Send(dlg, IDC_SCAR_TUNAME, CB_ADDSTRING, 0, TextParam(e.label.c_str()));
  // Starts with no script shown. The combo must be filled by now, because RefreshToolbars may
  // select the first match in it.
  Send(dlg, IDC_SCAR_TUNAME, CB_SETCURSEL, static_cast<WPARAM>(-1));
  RefreshToolbars(m, dlg);
  m->tooltipWindow = CreateDialogToolTips(m->scene, kManagerTips, dlg, 0);
  ShowWindow(dlg, SW_SHOW);
  UIEventNotes::Post(kScriptBarManagerDialog, dlg, 4);
}

}  // namespace

ScriptToolbarManager* ScriptToolbarManagerOf(HWND dialog) {
  // Null also for a window whose user data is not set yet or was cleared by WM_DESTROY.
  return IsWindow(dialog) ? reinterpret_cast<Manager*>(GetWindowLongPtr(dialog, GWLP_USERDATA)) : nullptr;
}

HWND CreateScriptToolbarManager(QilI* scene, HWND parent) {
  auto m = std::make_unique<Manager>();
  m->scene = scene;
  for (int i = 0; i < ToolbarList.Count(); ++i) {
    auto bar = std::make_unique<ScriptToolbar>(scene);
    // A toolbar whose file cannot be read is left out, so indices here need not agree with those
    // of ToolbarList.
    if (ScriptToolbar::ReadFile(bar.get(), ToolbarList[i]->path)) m->toolbars.push_back({std::move(bar), ToolbarList[i]->path.Text()});
  }
  if (!m->toolbars.empty()) m->selectedToolbar = 0;
  m->catalogue = BuildToolCatalogue(scene ? scene->mainWindow : nullptr);
  // Ownership passes to the dialog, which frees the manager in WM_DESTROY; if no dialog was made,
  // it is freed here.
  Manager* raw = m.release();
  HWND dlg = CreateDialogParam(AppInstance, kScriptBarManagerDialog, parent, ScriptToolbarManagerProc,
                               reinterpret_cast<LPARAM>(raw));
  if (!dlg) delete raw;
  return dlg;
}

INT_PTR ScriptToolbarManagerProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // Stored before InitDialog, because filling the controls can already send messages that look
    // the manager up.
    SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
    InitDialog(reinterpret_cast<Manager*>(lParam), dlg);
    return 1;
  }
  INT_PTR answer = 0;
  if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
  Manager* m = ScriptToolbarManagerOf(dlg);
  if (!m) return 0;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), dlg, 1);
      Command(m, dlg, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), dlg, 2);
      return 0;
    // The dialog is modeless, so it ends with DestroyWindow; EndDialog belongs to modal ones.
    case WM_CLOSE: DestroyWindow(dlg); return 1;
    case WM_DESTROY:
      UIEventNotes::Post(kScriptBarManagerDialog, dlg, 5);
      if (m->tooltipWindow) DestroyWindow(m->tooltipWindow);
      // Cleared before the delete, so a message that still arrives finds no manager and is
      // answered with 0.
      SetWindowLongPtr(dlg, GWLP_USERDATA, 0);
      delete m;
      return 0;
    default: return 0;
  }
}
