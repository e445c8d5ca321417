/*
 * Runs the modal keyboard editor over the global key map. The boxes hold names of keys, contexts
 * and actions, and the handlers turn the selected names back into a key value and a context number
 * through TheKeyMgr before each lookup or assignment. Changing the key, a modifier or the context
 * shows the binding found there, while picking an action, "NONE" or the last command assigns at
 * once. The selections are the dialog's working state, so a handler sets the boxes first and then
 * reads them back. When the dialog ends, EditKeyboardMap hands the changed keys to the menus and
 * tooltips.
 */
#include "ui/keymgrdlg.h"

#include <strings.h>

#include "core/dlgstr.h"
#include "core/base/folders.h"
#include "core/base/str.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "ui/carrier.h"
#include "ui/keyedit.h"
#include "ui/keymgr.h"
#include "ui/menuinit.h"
#include "ui/prefcolors.h"
#include "ui/shortcut.h"
#include "ui/uieventnotes.h"

namespace {

// Ids 1 and 2 are Win32's IDOK and IDCANCEL, which Enter and Escape send, so both keys end up at
// EndDialog.
enum : int {
  kClose = 1,
  kCancel = 2,
  kActionBox = 1283,
  kKeyBox = 1284,
  kShiftBox = 1285,
  kControlBox = 1286,
  kCommandBox = 1287,
  kFactory = 1288,
  kSave = 1289,
  kContextBox = 1653,
  kLastAction = 1654,
  kListing = 1655,
  kUseLast = 1656,
  kNone = 1657,
};

KeyMgr& Km() { return TheKeyMgr; }

KeyMgrDialogHooks gHooks;

LRESULT Box(HWND d, int id, UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendDlgItemMessage(d, id, msg, w, l); }

// The search matches the whole text without regard to case. When nothing matches it gives CB_ERR
// (-1), and CB_SETCURSEL with -1 clears the selection, so SelectedText then returns false.
// Selecting this way sends no CBN_SELCHANGE, so it never starts an assignment by itself.
void SelectText(HWND d, int id, const char* text) {
  const LRESULT at = Box(d, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
  Box(d, id, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

// The selected text of a box; false when nothing is selected.
bool SelectedText(HWND d, int id, Str* out) {
  const LRESULT at = Box(d, id, CB_GETCURSEL);
  if (at < 0) return false;
  char text[1024] = "";
  Box(d, id, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  out->Set(text);
  return true;
}

const char* ContextName(int number) {
  for (int i = 0; i < Km().contexts.Count(); ++i)
    if (Km().contexts[i].number == number) return Km().contexts[i].name;
  return nullptr;
}

// Selects a context's name; a number without a row is said and Main used.
void SelectContext(HWND d, int number) {
  const char* name = ContextName(number);
  if (!name) {
    MessageBox(d, "Context # not found", "Quillmere", MB_ICONEXCLAMATION);
    // -1 is Main's number; the literal serves when the table has no row for that either.
    name = ContextName(-1) ? ContextName(-1) : "Main";
  }
  SelectText(d, kContextBox, name);
}

// "NONE", the row with id -1, is offered in every context so that a key can be cleared anywhere.
// Emptying the box drops its selection too, so callers select an action again afterwards.
void FillActionBox(HWND d, int context) {
  Box(d, kActionBox, CB_RESETCONTENT);
  for (int i = 0; i < Km().actions.Count(); ++i) {
    const KeyAction& a = Km().actions[i];
    if (a.context == context || a.id == -1) Box(d, kActionBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(a.name));
  }
}

// The key value the dialog shows, and its context; false when either box
// has no selection.
bool DialogKey(HWND d, int* key, int* context) {
  Str name, ctx;
  if (!SelectedText(d, kKeyBox, &name) || !SelectedText(d, kContextBox, &ctx)) return false;
  *key = Km().KeyCodeByName(name.Text());
  // The modifiers lie above the eight bits of the key code, so they can be or-ed in: code 0x41
  // with Shift and Control gives 0x341.
  if (IsDlgButtonChecked(d, kShiftBox)) *key |= kKeyShift;
  if (IsDlgButtonChecked(d, kControlBox)) *key |= kKeyControl;
  if (IsDlgButtonChecked(d, kCommandBox)) *key |= kKeyCommand;
  *context = Km().FindContextByName(ctx.Text());
  return true;
}

// Leaves the action box alone when no key or context is selected; a key without a binding shows
// "NONE".
void ShowKeyAssignment(HWND d) {
  int key, context;
  if (!DialogKey(d, &key, &context)) return;
  const char* action = Km().FindKeyBinding(key, context);
  SelectText(d, kActionBox, action ? action : "NONE");
}

// Works from what the boxes show at this moment, so a caller that wants a certain action must
// select it first. With any of the three selections missing, nothing is assigned.
void AssignKeyFromDialog(HWND d) {
  int key, context;
  Str action;
  if (!DialogKey(d, &key, &context) || !SelectedText(d, kActionBox, &action)) return;
  AssignKey(&Km(), key, context, action.Text(), d);
}

// The list is refilled before the lookup, because the binding's name can only be selected once the
// actions of the new context are in the box.
void ChangeContext(HWND d) {
  Str ctx;
  if (!SelectedText(d, kContextBox, &ctx)) return;
  FillActionBox(d, Km().FindContextByName(ctx.Text()));
  ShowKeyAssignment(d);
}

// The registry's name of the last command: in its own context, else Main,
// else the open panel's.
const char* LastActionName() {
  int k = Km().FindActionById(LastCommandId, LastCommandContext);
  if (k < 0) k = Km().FindActionById(LastCommandId, -1);
  QilI* s = Km().scene;
  if (k < 0 && s && s->currentPanel >= 0) k = Km().FindActionById(LastCommandId, s->currentPanel);
  return k >= 0 ? Km().actions[k].name : "(unusable)";
}

// The name is read back from the dialog's text. When it is not in the registry, as "(unusable)" is
// meant to be, the context falls back to Main, SelectText finds no row and clears the box, and
// AssignKeyFromDialog then does nothing.
void UseLastAction(HWND d) {
  Str name;
  GetDlgItemStr(d, kLastAction, &name);
  const int k = Km().FindActionIndex(name.Text());
  const int context = k >= 0 ? Km().actions[k].context : -1;
  SelectContext(d, context);
  FillActionBox(d, context);
  SelectText(d, kActionBox, name.Text());
  AssignKeyFromDialog(d);
}

void SaveFromDialog(HWND d) {
  Str path;
  if (KeyMapFilePath(UserFolder ? UserFolder : "", &path)) SaveKeyMap(Km(), path.Text(), d);
}

void Init(HWND d) {
  // Comes before the boxes are filled, so the hook cannot alter the key, context and action names,
  // which must match the tables when they are looked up.
  if (gHooks.adjustOnOpen) gHooks.adjustOnOpen(d, kKeyMgrDialog);
  for (int i = 0; i < Km().keyNames.Count(); ++i)
    Box(d, kKeyBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Km().keyNames[i].name));
  // DialogKey needs both a key and a context, so the first key and Main are selected before the
  // binding is shown.
  Box(d, kKeyBox, CB_SETCURSEL, 0, 0);
  for (int i = 0; i < Km().contexts.Count(); ++i)
    Box(d, kContextBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Km().contexts[i].name));
  SelectContext(d, -1);
  FillActionBox(d, -1);
  ShowKeyAssignment(d);
  SetDlgItemText(d, kCommandBox, "Command");
  SetDlgItemText(d, kLastAction, LastActionName());
}

void Command(HWND d, int id, int code) {
  switch (id) {
    case kClose:
    case kCancel: EndDialog(d, 0); break;
    case kActionBox:
      // Other notifications of the box, such as its list dropping down, must not assign anything.
      if (code == CBN_SELCHANGE) AssignKeyFromDialog(d);
      break;
    case kKeyBox:
      if (code == CBN_SELCHANGE) ShowKeyAssignment(d);
      break;
    case kShiftBox:
    case kControlBox:
    case kCommandBox: ShowKeyAssignment(d); break;
    case kFactory:
      if (MessageBox(d, "Reset to factory keyboard assignments?", "Quillmere", MB_OKCANCEL | MB_ICONQUESTION) == IDOK) {
        Km().ResetKeyMapToFactory();
        // The key and context stay selected, but their binding may have changed with the reset.
        ShowKeyAssignment(d);
      }
      break;
    // A failed save is said: the user would otherwise believe it saved.
    case kSave: SaveFromDialog(d); break;
    case kContextBox:
      if (code == CBN_SELCHANGE) ChangeContext(d);
      break;
    case kListing: ShowKeyListing(Km(), UserFolder ? UserFolder : "", d); break;
    case kUseLast: UseLastAction(d); break;
    case kNone:
      // The selection made here sends no notification, so the assignment has to be called by hand.
      SelectText(d, kActionBox, "NONE");
      AssignKeyFromDialog(d);
      break;
    default: break;
  }
}

}  // namespace

void InstallKeyMgrDialogHooks(const KeyMgrDialogHooks& hooks) { gHooks = hooks; }

INT_PTR KeyMgrDlgProc(HWND d, UINT msg, WPARAM wParam, LPARAM) {
  INT_PTR answer = 0;
  if (HandlePrefColourMessage(d, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_INITDIALOG:
      Init(d);
      UIEventNotes::Post(kKeyMgrDialog, d, 4);
      return 1;
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), d, 1);
      Command(d, LOWORD(wParam), HIWORD(wParam));
      // EndDialog only marks the dialog as finished; the window lives until this procedure has
      // returned, so the handle is still valid here.
      UIEventNotes::Post(static_cast<int>(wParam), d, 2);
      return 0;
    case WM_DESTROY: UIEventNotes::Post(kKeyMgrDialog, d, 5); return 0;
    case WM_CLOSE: EndDialog(d, 0); return 1;
    default: return 0;
  }
}

void EditKeyboardMap(QilI* scene) {
  QilI* before = Km().scene;
  Km().scene = scene;
  DialogBoxParam(nullptr, kKeyMgrDialog, scene ? scene->mainWindow : nullptr, KeyMgrDlgProc, 0);
  // The former scene is put back rather than null, so an outer call that had set it keeps its
  // owner for message boxes. The refresh below runs however the dialog was closed, since
  // assignments change the map at once.
  Km().scene = before;
  if (!scene) return;
  if (scene->mainWindow) SetMenuAccelerators(scene, GetMenu(scene->mainWindow), -1, -1, -1);
  // Opened again, the panel builds its tooltips with the new keys.
  if (scene->currentPanel >= 0) CarrierOpenPanel(scene, scene->currentPanel, -1);
  if (gHooks.updateBarTips)
    for (int bar = 0; bar < 2; ++bar) gHooks.updateBarTips(scene, bar);
}
