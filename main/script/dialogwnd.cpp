// The script dialog window, modal ("Show") or detached ("Detach"): one row
// per item on the dialog template, values written into the controls when it
// opens and read back on OK, the items' script functions, and a detached
// window's life, which owns the interpreter of its script.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/analyticsfields.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/dlgstr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "mesh/data/gmcache.h"
#include "platform/commdlg.h"
#include "ui/prefcolors.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "script/dialogthing.h"
#include "script/filefilter.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/values.h"
#include "ui/analytics.h"
#include "ui/dlgowner.h"
#include "ui/filedlg.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

constexpr int kScriptDialog = 151;
constexpr int kDefaultsId = 6, kLoadPresetId = 2566, kSavePresetId = 2567;
// An item's index is coded in its control ids: item 3 has control 1003 and Browse button 4003.
// Command subtracts the base to get back to the item, so the order of `items` must match the ids
// while the window is open.
constexpr int kControlBase = 1000, kBrowseBase = 4000;
constexpr int kToolRun = 2;
constexpr UINT kTextChanged = 1471;
constexpr UINT kUpdateMainTitle = 3873;
constexpr UINT kDeferredRefresh = 3876;

// Null before OpenWindow stores the object and again after Destroyed clears it. ScriptDialogProc
// then answers 0 and leaves the message to the system.
DialogObjectThing* DialogOf(HWND w) { return reinterpret_cast<DialogObjectThing*>(GetWindowLongPtr(w, GWLP_USERDATA)); }

// The class, style and text of one placed control.
void ControlKind(const DialogItem& it, int part, const char** cls, DWORD* style, const char** text) {
  *style = WS_CHILD | WS_VISIBLE;
  if (part == 0) {
    *cls = "Textr", *style |= SS_RIGHT, *text = it.label;
    return;
  }
  if (part == 2) {
    *cls = "Butt", *style |= WS_TABSTOP, *text = "Browse";
    return;
  }
  *text = it.defaultText;
  switch (it.kind) {
    case kDlgCheck:
      *cls = "Chekr", *style |= WS_TABSTOP | BS_AUTOCHECKBOX, *text = it.paired ? it.label.Text() : "";
      break;
    case kDlgRadio:
      *cls = "Chekr", *style |= WS_TABSTOP | BS_RADIOBUTTON, *text = it.label;
      break;
    case kDlgButton:
      *cls = "Butt", *style |= WS_TABSTOP;
      break;
    case kDlgInfo:
      *cls = "Textr";
      break;
    case kDlgChoice:
      *cls = "Boxer", *style |= WS_TABSTOP | CBS_DROPDOWNLIST;
      break;
    case kDlgEditableChoice:
      *cls = "Boxer", *style |= WS_TABSTOP | CBS_DROPDOWN;
      break;
    default:  // file fields, String, Int, Float
      *cls = "EDIT", *style |= WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
      break;
  }
}


const char* ScriptTitle(const DialogObjectThing* d) { return d->interp ? d->interp->scriptName.Text() : ""; }

// The controls are rewritten before the message box appears, so the user already sees the
// corrected numbers behind it.
void TellCorrections(DialogObjectThing* d, int n) {
  d->RefreshControls(-1);
  Str text;
  text.Printf("Error: %d values were out of range and have been corrected", n);
  MessageBox(d->window, text, ScriptTitle(d), MB_OK);
}

void NoteOpened(const DialogObjectThing* d) {
  AnalyticsFields f;
  f.Add("idnm", d->idName);
  f.Add("title", ScriptTitle(d));
  Analytics::Write(&TheAnalytics, "Event", f, "TmsDialogInit");
}

// Runs inside WM_INITDIALOG. The order matters: the object is tied to the window first, then the
// rows are created, then the template's buttons are placed below or beside them, and only then can
// the size be set and the values written.
void OpenWindow(HWND w, DialogObjectThing* d) {
  const ScriptDialogWindowHooks& hooks = TheScriptDialogWindowHooks;
  // Stored before the controls are created, so that messages they cause already find the object
  // through DialogOf.
  SetWindowLongPtr(w, GWLP_USERDATA, reinterpret_cast<intptr_t>(d));
  if (hooks.opened) hooks.opened(w, kScriptDialog);
  d->window = w;
  d->UpdateTitle();
  NoteOpened(d);
  if (d->interp && d->interp->exportMode == 2) SetDlgItemText(w, IDOK, "Settings OK");
  VuState state;
  VuCache::OpenNamedWindowState(&TheVuCache, &state, d->idName, kVuScriptDialog, 1, w);
  Tab<DialogControlPlace> places;
  const int next = LayOutDialog(*d, &places);
  for (int p = 0; p < places.Count(); ++p) {
    const DialogControlPlace& at = places[p];
    DialogItem& it = *d->items[at.item];
    const char* cls;
    const char* text;
    DWORD style;
    ControlKind(it, at.part, &cls, &style, &text);
    // Labels get -1, which lies outside both item ranges, so Command never takes one for an item.
    const int id = at.part == 0 ? -1 : (at.part == 2 ? kBrowseBase : kControlBase) + at.item;
    HWND c = CreateWindowEx(0, cls, text, style, at.x, at.y, at.w, at.h, w,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), AppInstance, nullptr);
    if (c && hooks.controlFont) SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(hooks.controlFont()), 0);
    // Only the item's own control is remembered. RefreshControls and ReadControls skip items whose
    // `control` is null, so label and Browse handles must not land here.
    if (at.part == 1) it.control = c;
  }
  const struct {
    int id, y;
  } kButtons[] = {{IDOK, 20}, {IDCANCEL, 54}, {kDefaultsId, 122}, {kLoadPresetId, 156}, {kSavePresetId, 190}};
  for (const auto& b : kButtons) {
    HWND button = GetDlgItem(w, b.id);
    // A button the template does not have is passed over.
    if (!button) continue;
    // A detached window has no OK, Cancel or preset buttons.
    if (d->detached) {
      DestroyWindow(button);
      continue;
    }
    SetWindowPos(button, nullptr, 526, b.y, 100, 28, SWP_NOZORDER);
    if (d->hidePresetButtons && b.id != IDOK && b.id != IDCANCEL) ShowWindow(button, SW_HIDE);
  }
  // The template's loop was made before the items' controls existed.
  SetupDialogKeyLoop(w);
  int width, height;
  DialogClientSize(next, d->detached, &width, &height);
  RECT frame{}, client{}, placed{};
  GetWindowRect(w, &frame);
  GetClientRect(w, &client);
  if (state.GetPlacement(&placed) && placed.left < placed.right) {
    frame.left = placed.left;
    frame.top = placed.top;
  }
  SetWindowPos(w, nullptr, frame.left, frame.top, width + (frame.right - frame.left) - client.right,
               height + (frame.bottom - frame.top) - client.bottom, SWP_NOZORDER);
  state.End();
  if (TheScriptDialogWindowHooks.tooltips) TheScriptDialogWindowHooks.tooltips(d);
  // The controls were created with default texts or none; this puts in the items' current values.
  // It has to follow the creation loop, which fills in the handles.
  d->RefreshControls(-1);
  if (d->detached && d->scene) {
    // Views refreshing reach the window (ReloadPanel); the window holds the
    // object until it is destroyed.
    AddViewWindow(d->scene, w);
    d->AddRef();
  }
  UIEventNotes::Post(kScriptDialog, w, 4);
}

// EndDialog only marks the dialog to close, so code further up the call chain may still run. With
// the handles cleared first, RefreshControls and ReadControls do nothing there, and the values
// already read stay in the items for the script.
void EndModal(HWND w, DialogObjectThing* d, INT_PTR result) {
  d->window = nullptr;
  for (int i = 0; i < d->items.Count(); ++i) d->items[i]->control = nullptr;
  EndDialog(w, result);
}

void PressOk(HWND w, DialogObjectThing* d) {
  // A precheck answer of 0 keeps the dialog open, 1 accepts it, and any other value such as -1
  // closes it as cancelled. Corrected numbers also keep it open, so the user can look at them
  // before pressing OK again.
  const int r = d->RunPrecheck();
  const int n = d->ReadControls();
  if (n > 0) return TellCorrections(d, n);
  if (!d->detached && r != 0) EndModal(w, d, r == 1 ? 1 : 0);
}

// The radio group of item i: after the nearest StartRadio before it (from
// the start when none) up to the next StartRadio.
void CheckRadio(DialogObjectThing* d, int i) {
  int first = 0;
  for (int k = i - 1; k >= 0; --k)
    if (d->items[k]->kind == kDlgStartRadio) {
      first = k + 1;
      break;
    }
  for (int k = first; k < d->items.Count() && d->items[k]->kind != kDlgStartRadio; ++k) {
    DialogItem& it = *d->items[k];
    if (it.kind != kDlgRadio) continue;
    it.value = k == i ? 1 : 0;
    if (it.control) SendMessage(it.control, BM_SETCHECK, k == i ? 1 : 0, 0);
  }
}

// `code` is the notification code from the control, where 0 is a click. Int and Float items fall
// to the default case, so editing them calls no script function; their text is read when something
// else needs the values.
void ItemNotification(DialogObjectThing* d, int i, int code) {
  DialogItem& it = *d->items[i];
  const bool hasFunction = !it.function.IsEmpty();
  bool call = false;
  switch (it.kind) {
    case kDlgButton:
    case kDlgCheck: call = code == 0; break;
    case kDlgRadio:
      if (code != 0) return;
      // BS_RADIOBUTTON controls do not switch themselves. The group must be set before the call
      // because CallFunction reads the controls back first.
      CheckRadio(d, i);
      call = true;
      break;
    case kDlgEditableChoice: call = code == CBN_EDITCHANGE || code == CBN_SELCHANGE; break;
    case kDlgChoice: call = code == CBN_SELCHANGE; break;
    case kDlgString:
    case kDlgOpenFile:
    case kDlgSaveFile:
    case kDlgPath: call = code == EN_CHANGE; break;
    default: break;
  }
  // The name is passed as a copy, so it stays valid if the script changes the item's function
  // while it runs.
  if (call && hasFunction) d->CallFunction(Str(it.function), nullptr);
}

void Browse(DialogObjectThing* d, int i) {
  DialogItem& it = *d->items[i];
  // Works on a copy, so the tag expansion and a cancelled chooser leave the item's value as it
  // was.
  Str path(it.valueText);
  d->ExpandBrowseTags(it.tagList, &path, i);
  if (it.kind == kDlgPath) {
    BROWSEINFO info{};
    info.hwndOwner = d->window;
    info.lpszTitle = "Select Folder";
    char start[260] = {};
    std::snprintf(start, sizeof start, "%s", path.Text() ? path.Text() : "");
    info.pszDisplayName = start;
    char* chosen = SHBrowseForFolder(&info);
    if (!chosen) return;
    char kept[260] = {};
    // The chosen path is copied before the shell's allocator frees the memory it lies in.
    std::snprintf(kept, sizeof kept, "%s", chosen);
    IMalloc* shell = nullptr;
    SHGetMalloc(&shell);
    if (shell) shell->Free(chosen);
    if (!*kept) return;
    path = kept;
  } else {
    const bool save = it.kind == kDlgSaveFile;
    const std::string filter = ScriptFileFilter(it.label, it.extensions, save);
    if (!RunFileDialogStr(save ? 1 : 0, &path, 1024, filter.c_str(), it.label, d->window, save ? 5 : 4)) return;
  }
  // The items may have changed while the chooser ran its own loop.
  if (i >= d->items.Count()) return;
  d->items[i]->valueText = path;
  if (d->items[i]->control) SetWindowText(d->items[i]->control, path);
  if (!d->items[i]->function.IsEmpty()) d->CallFunction(Str(d->items[i]->function), nullptr);
}

// The fixed ids are tested before the item ranges, and each range ends at the current item count,
// so an id beyond the last item is ignored.
void Command(HWND w, DialogObjectThing* d, int id, int code) {
  if (id == IDOK) return PressOk(w, d);
  if (id == IDCANCEL) {
    // Escape arrives as IDCANCEL too, even where the button is gone. A detached window ignores it
    // and closes through WM_CLOSE.
    if (!d->detached) EndModal(w, d, 0);
    return;
  }
  if (id == kDefaultsId) {
    d->ResetToDefaults(1);
    d->RefreshControls(-1);
    return;
  }
  if ((id == kLoadPresetId || id == kSavePresetId) && !d->detached) {
    if (TheScriptDialogWindowHooks.presetButton) TheScriptDialogWindowHooks.presetButton(d, id);
    return;
  }
  if (id >= kControlBase && id < kControlBase + d->items.Count()) return ItemNotification(d, id - kControlBase, code);
  if (id >= kBrowseBase && id < kBrowseBase + d->items.Count() && code == 0) return Browse(d, id - kBrowseBase);
}

// The script's view-refresh function of a detached dialog, outside any
// undo step.
void ReloadPanel(DialogObjectThing* d) {
  Tamsel* in = d->interp;
  QilI* s = d->scene;
  // Does nothing while the scene holds an open undo step, or while callbackDepth is raised, which
  // is how a refresh caused by this function or by a "noReload" call is kept from running it
  // again.
  if (!in || !s || s->holding != 0 || d->callbackDepth != 0) return;
  TmsRef* f = in->GetGlobal("ReloadPanel");
  // A "Container" that evaluates to null counts as an undefined function, the same test as in
  // CallFunction.
  if (!f || (std::strcmp(f->TypeName(), "Container") == 0 && !f->Evaluate())) return;
  d->ReadControls();
  // The script's own run is over, so an error or stop left from it must not affect this call.
  in->errorCount = 0;
  in->flowState = Tamsel::kFlowRun;
  if (in->frameVar) in->frameVar->Assign(NewDoubleThing(in, 0, s->currentFrame));
  ++d->callbackDepth;
  Tab<TmsRef*> none;
  // The answer is held only so that it is released; its value is not used.
  TmsHold answer(f->Call("ReloadPanel", none, 0));
  --d->callbackDepth;
}

// The window is going: its groups and overlay, its view state, and for a
// detached one the interpreter that owns the object.
void Destroyed(HWND w, DialogObjectThing* d) {
  // Close comes first because it needs the interpreter, which is deleted further down.
  d->Close();
  VuCache::CloseWindowState(&TheVuCache, w);
  UIEventNotes::Post(kScriptDialog, w, 5);
  // Messages that arrive after this one, such as WM_NCDESTROY, then find no object instead of one
  // that may be gone.
  SetWindowLongPtr(w, GWLP_USERDATA, 0);
  // Copied out now, because `d` may not be read after the interpreter is deleted. A modal dialog's
  // object lives on, since its script still reads the values.
  QilI* s = d->scene;
  if (d->detached) {
    if (s) RemoveViewWindow(s, w);
    Tamsel* in = d->interp;
    d->Release();
    delete in;  // releases the object with the script's other values
  }
  if (s && s->mainWindow) PostMessage(s->mainWindow, kDeferredRefresh, 0, 0);
}

INT_PTR ScriptDialogProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    OpenWindow(w, reinterpret_cast<DialogObjectThing*>(lParam));
    return 1;
  }
  DialogObjectThing* d = DialogOf(w);
  if (!d) return 0;
  return d->HandleMessage(w, msg, wParam);
}

int ShowModal(DialogObjectThing* d) {
  const INT_PTR r = DialogBoxParam(AppInstance, kScriptDialog, GetDialogOwner(), ScriptDialogProc,
                                   reinterpret_cast<LPARAM>(d));
  // DialogBoxParam gives 0 or -1 when the dialog cannot be created, so failure counts as
  // cancelled.
  return r > 0 ? 1 : 0;
}

int CreateDetached(DialogObjectThing* d) {
  HWND owner = d->scene ? d->scene->mainWindow : nullptr;
  // WM_INITDIALOG is handled inside this call, so the rows are built and filled before the window
  // is shown.
  HWND w = CreateDialogParam(AppInstance, kScriptDialog, owner, ScriptDialogProc, reinterpret_cast<LPARAM>(d));
  if (!w) return 0;
  ShowWindow(w, SW_SHOW);
  return 1;
}

}  // namespace

void DialogObjectThing::RefreshControls(int index) {
  if (!window) return;
  // Writing to a control can send change notifications. While the depth is above 0, CallFunction
  // turns them away, so a refresh does not start the script functions.
  ++refreshDepth;
  // A negative index walks all items; otherwise the loop runs once, or not at all when the index
  // is past the end.
  for (int i = index < 0 ? 0 : index; i < items.Count() && (index < 0 || i == index); ++i) {
    const DialogItem& it = *items[i];
    HWND c = it.control;
    if (!c) continue;
    char num[64];
    switch (it.kind) {
      case kDlgInt:
        CFormat(num, sizeof num, "%.0lf", it.value);
        SetWindowText(c, num);
        break;
      case kDlgFloat:
        CFormat(num, sizeof num, "%lg", it.value);
        SetWindowText(c, num);
        break;
      case kDlgCheck:
      case kDlgRadio:
        SendMessage(c, BM_SETCHECK, it.value != 0 ? 1 : 0, 0);
        break;
      case kDlgChoice:
      case kDlgEditableChoice: {
        SendMessage(c, CB_RESETCONTENT, 0, 0);
        int chosen = -1;
        for (int k = 0; k < it.displayTexts.Count(); ++k) {
          SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(it.displayTexts[k]->Text()));
          // The first entry of the value, as ChoiceText names it.
          if (chosen < 0 && *it.choiceValues[k] == it.valueText.Text()) chosen = k;
        }
        SendMessage(c, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
        break;
      }
      case kDlgButton:
        break;
      default:
        SetWindowText(c, it.valueText);
        break;
    }
  }
  --refreshDepth;
}

int DialogObjectThing::ReadControls() {
  int corrections = 0;
  int group = -1;
  for (int i = 0; i < items.Count(); ++i) {
    DialogItem& it = *items[i];
    // Handled before the control check, because a StartRadio must be noted whether or not it has a
    // control. Its text is emptied and then takes the name of the checked Radio that follows, so
    // it stays empty when none is checked.
    if (it.kind == kDlgStartRadio) {
      group = i;
      it.valueText.Empty();
      continue;
    }
    HWND c = it.control;
    if (!c) continue;
    char text[2048] = {};
    switch (it.kind) {
      case kDlgInt:
      case kDlgFloat: {
        // The whole text, however long: a head cut at a buffer's end could
        // read as a number.
        Str typed;
        GetDlgItemStr(c, 0, &typed);
        corrections += ReadNumericText(&it, typed.Text());
        break;
      }
      case kDlgCheck:
      case kDlgRadio:
        it.value = SendMessage(c, BM_GETCHECK, 0, 0) == 1 ? 1 : 0;
        // For StartRadio "size" followed by Radios "small" and "large" with "large" checked, the
        // text of "size" becomes "large". Radios before the first StartRadio have no item to
        // record their name in.
        if (it.kind == kDlgRadio && it.value && group >= 0) items[group]->valueText = it.name;
        break;
      case kDlgChoice: {
        const LRESULT k = SendMessage(c, CB_GETCURSEL, 0, 0);
        // With nothing selected CB_GETCURSEL gives -1, and the value becomes empty.
        if (k >= 0 && k < it.choiceValues.Count())
          it.valueText = *it.choiceValues[static_cast<int>(k)];
        else
          it.valueText.Empty();
        break;
      }
      case kDlgButton:
        break;
      default:
        GetWindowText(c, text, sizeof text);
        it.valueText = text;
        break;
    }
  }
  return corrections;
}

void DialogObjectThing::UpdateTitle() {
  if (!window) return;
  Str caption(title);
  if (caption.IsEmpty()) {
    WFPreset* preset = interp ? interp->GetScriptPreset(WFSRC_SCENE, 0) : nullptr;
    if (preset) {
      caption = preset->name;
    } else {
      caption = ScriptTitle(this);
      if (!detached && (!interp || interp->scriptKind != kToolRun)) caption.Append(" Settings");
    }
  }
  SetWindowText(window, caption);
}

bool DialogObjectThing::CallFunction(const char* name, int* result) {
  // The call came from a control being written by RefreshControls. True is answered because the
  // dialog is still alive; only the -1 tells the caller that nothing ran.
  if (refreshDepth != 0) {
    if (result) *result = -1;
    return true;
  }
  Tamsel* in = interp;
  if (!in || !name) return true;
  // The script sees what the user has typed. The number of corrections is dropped here; PressOk is
  // the place that reports them.
  ReadControls();
  TmsRef* f = in->GetGlobal(name);
  if (!f || (std::strcmp(f->TypeName(), "Container") == 0 && !f->Evaluate())) {
    // "ClosingDetached" is optional, so its absence is no error.
    if (std::strcmp(name, "ClosingDetached") != 0) Tamsel::ExecError(in, "Button or radio pushed with undefined function", 0);
    return true;
  }
  // `name` may point into text that the script can change during the call, so the label and the
  // call use this copy.
  const Str function(name);
  // The state before the call is kept, because the function may close the window or add errors,
  // and both are compared afterwards.
  HWND w = window;
  QilI* s = scene;
  const int errorsBefore = in->errorCount;
  // A detached dialog's run has ended: the call is an undo step of its own,
  // in the scene and in the preset store together.
  Str label;
  bool sceneOpened = false, storeOpened = false;
  if (detached) {
    in->errorCount = 0;
    in->flowState = Tamsel::kFlowRun;
    in->cancelRequested = 0;
    if (s && in->frameVar) in->frameVar->Assign(NewDoubleThing(in, 0, s->currentFrame));
    label.Printf("%s::%s", ScriptTitle(this), function.Text());
    // A step is opened only when none is open. Inside an outer step the call joins it, and closing
    // it stays with whoever opened it. The scene and the store are judged separately.
    sceneOpened = s && s->holding == 0;
    if (sceneOpened) s->Begin(QM_BEGIN_TAG);
    storeOpened = TheWFPStore && TheWFPStore->holding == 0;
    if (storeOpened) TheWFPStore->Begin(WFP_BEGIN_TAG);
  }
  Tab<TmsRef*> none;
  // The hold keeps the answer alive while `value` and the list elements below are read from it.
  TmsHold answer(f->Call(function, none, 0));
  TmsRef* value = answer.get() ? answer.get()->Evaluate() : nullptr;
  if (!detached) {
    FlushMeshGLCaches();
    if (s) UpdateAllViews(s, 0);
  } else {
    int cancel = 0, combine = 0, noRedraw = 0, noReload = 0;
    if (value && std::strcmp(value->TypeName(), "List") == 0) {
      auto* list = static_cast<ListThing*>(value);
      auto keyed = [list](const char* key) -> TmsRef* {
        const int i = list->FindKey(key);
        TmsRef* e = i >= 0 ? list->ElementAt(i) : nullptr;
        return e ? e->Evaluate() : nullptr;
      };
      // A missing key or a value that is not a number counts as 0, so each option is off unless
      // the script asks for it.
      auto number = [&](const char* key) {
        TmsRef* v = keyed(key);
        return v && v->Kind() == kTmsNumber ? TmsToInt(v->ToDouble()) : 0;
      };
      // Replaces the undo label, which is otherwise the script title and function name, as in
      // "Title::Function".
      if (TmsRef* accept = keyed("accept"); accept && accept->Kind() == kTmsString) accept->ToStr(label);
      cancel = number("cancel");
      combine = number("combine");
      noRedraw = number("noRedraw");
      noReload = number("noReload");
      // From here on the list's "rv" element is the answer. Without one `value` is null and
      // *result keeps what the caller put there.
      value = keyed("rv");
    }
    // Undoing takes both holds being this call's own.
    if (cancel && sceneOpened && storeOpened) {
      s->Cancel();
      TheWFPStore->Cancel();
    } else {
      if (sceneOpened) {
        if (combine)
          s->AcceptMerged(label);
        else
          s->Accept(label);
      }
      if (storeOpened) TheWFPStore->Accept(label);
    }
    FlushMeshGLCaches();
    if (!noRedraw && s) {
      // Raised around the refresh so that ReloadPanel returns early when it reaches this window;
      // the views are still redrawn.
      if (noReload) ++callbackDepth;
      UpdateAllViews(s, 0);
      if (noReload) --callbackDepth;
    }
  }
  if (s && s->mainWindow) SendMessage(s->mainWindow, kUpdateMainTitle, 0, 0);
  if (result && value && value->Kind() == kTmsNumber) *result = TmsToInt(value->ToDouble());
  // A detached call started its count at 0, so one error is enough. A modal call runs inside a
  // script that may already have errors: with 2 before, it takes a third to count as aborted.
  const bool aborted = in->errorCount > (detached ? 0 : errorsBefore) || in->flowState > Tamsel::kFlowEndsRun;
  // The window is compared because the function may already have ended the dialog, which clears
  // `window`; it must not be ended twice.
  if (aborted && !detached && w && window == w) {
    EndModal(w, this, 0);
    return false;
  }
  return true;
}

INT_PTR DialogObjectThing::HandleMessage(HWND w, UINT msg, WPARAM wParam) {
  INT_PTR painted = 0;
  if (HandlePrefColourMessage(w, msg, wParam, &painted)) return painted;
  switch (msg) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      UIEventNotes::Post(static_cast<int>(wParam), w, 1);
      Command(w, this, id, HIWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), w, 2);
      return 1;
    }
    case WM_CLOSE: {
      if (!detached) {
        EndModal(w, this, 0);
        return 1;
      }
      // Starts at 1, so a script without "ClosingDetached", or one whose function gives no number,
      // lets the window close.
      int keep = 1;
      // A "ClosingDetached" that answers 0 keeps the window.
      if (!CallFunction("ClosingDetached", &keep) || keep != 0) DestroyWindow(w);
      return 1;
    }
    // For a detached dialog this object may be deleted by the time Destroyed returns, so no member
    // may be touched after it.
    case WM_DESTROY: Destroyed(w, this); return 0;
    case kTextChanged: {
      // wParam carries the control id, so 1002 means item 2. Ids outside the item range are
      // ignored, as are items that are not String.
      const int i = static_cast<int>(wParam) - kControlBase;
      if (i >= 0 && i < items.Count() && items[i]->kind == kDlgString && !items[i]->function.IsEmpty())
        CallFunction(Str(items[i]->function), nullptr);
      return 0;
    }
    case WMU_SAVEVIEWSTATE: {
      VuState state;
      if (VuCache::SaveWindowState(&TheVuCache, &state, w)) {
        state.End();
        ReadControls();
      }
      return 0;
    }
    case WMU_VIEWREFRESH:
      // Refresh messages matter to a detached window alone; a modal dialog ignores them.
      if (detached) ReloadPanel(this);
      return 0;
    default: return 0;
  }
}

// Show and Detach get their windows here. The other hooks start as null, and each place above that
// uses one tests it first.
ScriptDialogWindowHooks TheScriptDialogWindowHooks = {ShowModal, CreateDetached, nullptr, nullptr, nullptr, nullptr};
