/*
 * Drives three modal preset dialogs and gathers the presets and folders they list. Each Run
 * function fills a record on its own stack, collects what can be picked, and hands the record
 * through DialogBoxParam to the dialog procedure, which keeps its address in the window's user
 * data. The command handlers write the outcome into the record before they end the dialog, and the
 * Run function returns it. A list line is turned back into a preset by its index in the record's
 * shown table, so lines and table must grow in the same order. The folder dialog runs nested
 * inside the save dialog and works on the same record.
 */
#include "ui/panels/presetdlg.h"

#include <cstring>

#include "core/dlganchor.h"
#include "core/dlgstr.h"
#include "core/base/globals.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "ui/shortcut.h"
#include "ui/uieventnotes.h"
#include "ui/vucache.h"

const char kOriginalSuffix[] = "   <ORIGINAL>";
const char kLockPrefix[] = "(locked) ";

namespace {

constexpr char kCaption[] = "Quillmere";
constexpr char kAnySource[] = "Any source";
// Bounds the walk up the parents in PresetSourceOf, so that it ends even on a chain that loops.
constexpr int kMaxLevels = 100;

LRESULT Item(HWND dlg, int id, UINT msg, WPARAM w = 0, LPARAM l = 0) {
  return SendDlgItemMessage(dlg, id, msg, w, l);
}
// LB_GETCURSEL answers -1 (LB_ERR) when nothing is selected, which is why callers test the index
// before they use it.
int ListSelection(HWND dlg, int id) { return static_cast<int>(Item(dlg, id, LB_GETCURSEL)); }
void AddLine(HWND dlg, int id, UINT msg, const char* text) {
  Item(dlg, id, msg, 0, reinterpret_cast<LPARAM>(text));
}

// A preset's "SourcePresetID": the preset of that uid. A value of another
// type (a hand-edited file) counts as none.
WFPreset* OriginOf(const WFPStore* store, const WFPreset* p) {
  if (!p) return nullptr;
  const WFValue* v = p->FindValuePtr("SourcePresetID");
  if (!v || v->valuetype != WFVT_i64) return nullptr;
  return store->FindByUid(v->ival);
}

// The line of a preset in either list.
void EntryText(const PresetChoice* r, const WFPreset* p, bool withLock, Str* out) {
  Str full;
  p->GetFullName(&full);
  // Set starts the line afresh even when there is no prefix; the parts after it only append.
  out->Set(withLock && p->IsLocked() ? kLockPrefix : "");
  out->Append(full.Text());
  if (p == r->origin) out->Append(kOriginalSuffix);
}

// Every dialog here: the program's opening, colours and activity notes.
bool CommonMessage(HWND dlg, int templateId, UINT msg, WPARAM wParam, INT_PTR* answer) {
  // False lets the dialog procedure go on with the message, as for WM_DESTROY here; true means
  // that the answer is already filled in.
  if (msg == WM_DESTROY) {
    UIEventNotes::Post(templateId, dlg, 5);
    VuCache::CloseWindowState(&TheVuCache, dlg);
    return false;
  }
  return HandlePrefColourMessage(dlg, msg, wParam, answer);
}
void Opened(HWND dlg, int templateId) {
  AdjustDialogOnOpen(dlg, templateId);
  UIEventNotes::Post(templateId, dlg, 4);
}

// The resize rules of the two resizable dialogs.
constexpr int32_t kStayRight = kAnchorLeft | kAnchorRight;
constexpr int32_t kGrow = kAnchorRight | kAnchorBottom;
constexpr int32_t kWiden = kAnchorRight;
constexpr int32_t kFollowBottom = kAnchorTop | kAnchorBottom;

struct Anchored {
  // InitLoad and InitSave each add exactly six controls. Add does not check the count, so a
  // seventh control needs a larger array first.
  DlgAnchor anchors[6];
  int count = 0;
  void Add(int id, int32_t flags) { anchors[count++] = DlgAnchor{id, flags, 0, 0, 0, 0, 0, 0, 0}; }
  // Belongs at the end of the setup, after Opened has adjusted the dialog and every control has
  // been added. A WM_SIZE that comes earlier finds a count of 0 and moves nothing.
  void Capture(HWND dlg) { CaptureAnchors(anchors, count, dlg); }
  void Apply(HWND dlg) {
    ApplyAnchors(anchors, count, dlg);
    // Erases the background too, because moved controls leave their old picture behind.
    InvalidateRect(dlg, nullptr, TRUE);
  }
};

// ---- dialog 267 ----

struct LoadDialog {
  // Lives on the stack of RunPresetChoiceDialog, which outlasts the dialog because the call is
  // modal.
  PresetChoice* r;
  Anchored anchors;
};

// Lines are added in source order, so the combo box index is also the source's number in the
// store. LoadCommand and CreateFolder rely on that when they read the selection back.
void FillSources(HWND dlg, WFPStore* store, int id, bool withLocks) {
  Item(dlg, id, CB_RESETCONTENT);
  for (int i = 0; i < store->NSource(); ++i) {
    Str line(withLocks && store->Source(i)->IsLocked() ? kLockPrefix : "");
    line.Append(store->Source(i)->name.Text());
    AddLine(dlg, id, CB_ADDSTRING, line.Text());
  }
}

void InitLoad(HWND dlg, LoadDialog* d) {
  PresetChoice* r = d->r;
  r->dialog = dlg;
  Opened(dlg, kPresetChoiceDialog);
  // With skip set, IDCANCEL becomes the Skip button and the extra button takes over Cancel;
  // LoadCommand gives the two ids their results accordingly.
  if (r->skip) {
    SetDlgItemText(dlg, IDOK, "Apply");
    SetDlgItemText(dlg, IDCANCEL, "Skip");
    SetDlgItemText(dlg, kPresetChoiceSkipCancel, "Cancel");
  } else {
    ShowWindow(GetDlgItem(dlg, kPresetChoiceSkipCancel), SW_HIDE);
  }
  FillSources(dlg, r->store, kPresetChoiceSource, false);
  AddLine(dlg, kPresetChoiceSource, CB_ADDSTRING, kAnySource);
  Item(dlg, kPresetChoiceSource, CB_SETCURSEL, r->store->NSource());
  // Setting the combo box selection by message sends no CBN_SELCHANGE, so the list has to be
  // filled here.
  FillChoiceList(r, dlg, -1);
  d->anchors.Add(IDOK, kStayRight);
  d->anchors.Add(IDCANCEL, kStayRight);
  d->anchors.Add(kPresetChoiceSkipCancel, kStayRight);
  d->anchors.Add(kPresetChoiceList, kGrow);
  d->anchors.Add(kPresetChoiceIntro, kWiden);
  d->anchors.Add(kPresetChoiceSource, kFollowBottom);
  d->anchors.Capture(dlg);
}

void LoadCommand(HWND dlg, PresetChoice* r, int id, int code) {
  switch (id) {
    case kPresetChoiceSource: {
      if (code != CBN_SELCHANGE) return;
      const int s = static_cast<int>(Item(dlg, kPresetChoiceSource, CB_GETCURSEL));
      // The line after the last source, and a missing selection (-1), both fall outside the range
      // and become -1, which means no filter.
      FillChoiceList(r, dlg, s >= 0 && s < r->store->NSource() ? s : -1);
      return;
    }
    case kPresetChoiceList:
      if (code == LBN_SELCHANGE) EnableWindow(GetDlgItem(dlg, IDOK), ListSelection(dlg, id) >= 0);
      return;
    case IDOK: {
      const int s = ListSelection(dlg, kPresetChoiceList);
      // The button is disabled without a selection, but the command is checked again here; a bad
      // index keeps the dialog open.
      if (s < 0 || s >= r->shown.Count()) {
        MessageBox(dlg,
                   "Select an existing preset that should be loaded, click Skip to proceed "
                   "without loading a preset (using other defaults), or click Cancel.",
                   kCaption, MB_OK | MB_ICONINFORMATION);
        return;
      }
      // Indexes the shown table and not the candidates, because a source filter leaves some
      // candidates out of the list.
      r->result = r->shown[s];
      EndDialog(dlg, IDOK);
      return;
    }
    case IDCANCEL:
      r->result = r->skip ? nullptr : PresetChoiceCancelled();
      EndDialog(dlg, IDCANCEL);
      return;
    case kPresetChoiceSkipCancel:
      // The button is hidden without skip, and its command is then ignored.
      if (!r->skip) return;
      r->result = PresetChoiceCancelled();
      EndDialog(dlg, IDCANCEL);
      return;
    default: return;
  }
}

INT_PTR LoadProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* d = reinterpret_cast<LoadDialog*>(GetWindowLongPtr(dlg, GWLP_USERDATA));
  if (msg == WM_INITDIALOG) {
    // Stored before InitLoad runs, so that messages sent during the setup already find the record.
    SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
    InitLoad(dlg, reinterpret_cast<LoadDialog*>(lParam));
    return 1;
  }
  INT_PTR answer = 0;
  // Comes before the test for the record, so colours and the notes on closing work even for
  // messages that arrive without one.
  if (CommonMessage(dlg, kPresetChoiceDialog, msg, wParam, &answer)) return answer;
  if (!d) return 0;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(LOWORD(wParam), dlg, 1);
      LoadCommand(dlg, d->r, LOWORD(wParam), HIWORD(wParam));
      // The window is still there after a command that closes it: EndDialog only marks the dialog
      // to end, and it is destroyed after the procedure returns.
      UIEventNotes::Post(LOWORD(wParam), dlg, 2);
      return 1;
    case WM_SIZE: d->anchors.Apply(dlg); return 1;
    case WM_CLOSE:
      // Closing the window cancels even when skip is set, unlike IDCANCEL, which then means Skip.
      d->r->result = PresetChoiceCancelled();
      EndDialog(dlg, IDCANCEL);
      return 1;
    default: return 0;
  }
}

// ---- dialogs 268 and 269 ----

struct SaveDialog {
  PresetSave* r;
  Anchored anchors;
};

// Keeps the two tables parallel. The list line is not added here; the caller does that with
// AddSaveLine once a dialog exists.
void AddDestination(PresetSave* r, WFPreset* p, int isPreset) {
  r->shown.Add(p);
  r->isPreset.Add(isPreset);
}

// Lists each folder followed by its direct children of the preset type. Folder A with presets p
// and q, then an empty folder B, gives A, p, q, B with isPreset 0, 1, 1, 0.
void CollectDestinations(PresetSave* r) {
  Tab<WFPreset*> folders;
  r->store->root.CollectOfType(r->folderType.Text(), folders);
  for (WFPreset* folder : folders) {
    // The store root and anything in the built-in source are no destinations. Locked folders stay
    // in the list with their prefix, and SaveOK refuses them.
    if (folder->isStoreRoot || PresetSourceOf(folder) == WFSRC_BUILTIN) continue;
    AddDestination(r, folder, 0);
    for (int i = 0; i < folder->ChildCount(); ++i) {
      WFPreset* kid = folder->Child(i);
      // The preset being saved is not offered as its own target.
      if (kid != r->replaced && kid->type == r->type) AddDestination(r, kid, 1);
    }
  }
}

// Must be called in rising order of i, since the line is appended and its position has to equal i.
void AddSaveLine(HWND dlg, PresetSave* r, int i) {
  Str line;
  EntryText(r, r->shown[i], true, &line);
  AddLine(dlg, kPresetSaveList, LB_ADDSTRING, line.Text());
}

void InitSave(HWND dlg, SaveDialog* d) {
  PresetSave* r = d->r;
  r->dialog = dlg;
  Opened(dlg, kPresetSaveDialog);
  SetDlgItemText(dlg, kPresetSaveName, r->name->Text());
  for (int i = 0; i < r->shown.Count(); ++i) AddSaveLine(dlg, r, i);
  d->anchors.Add(IDOK, kStayRight);
  d->anchors.Add(IDCANCEL, kStayRight);
  d->anchors.Add(kPresetSaveNewFolder, kStayRight);
  d->anchors.Add(kPresetSaveList, kGrow);
  d->anchors.Add(kPresetSaveName, kWiden);
  d->anchors.Add(kPresetChoiceIntro, kWiden);
  d->anchors.Capture(dlg);
}

// Name and type must both match, so a child of another type with the same name does not count as
// one to overwrite.
bool FolderHasChild(const WFPreset* folder, const char* name, const char* type) {
  for (int i = 0; i < folder->ChildCount(); ++i)
    if (folder->Child(i)->name == name && folder->Child(i)->type == type) return true;
  return false;
}

void SaveOK(HWND dlg, PresetSave* r) {
  const int s = ListSelection(dlg, kPresetSaveList);
  if (s < 0 || s >= r->shown.Count()) return TheAlertSound();
  WFPreset* entry = r->shown[s];
  // A preset line stands for the folder that holds it; the result is a folder in both cases.
  WFPreset* folder = r->isPreset[s] ? entry->parent : entry;
  // The chosen line and its folder are tested separately, because an unlocked folder can hold a
  // locked preset.
  if (!folder || folder->IsLocked() || entry->IsLocked()) return TheAlertSound();
  Str name;
  GetDlgItemStr(dlg, kPresetSaveName, &name);
  // The question depends on the entered name, not on the chosen line. Choosing preset A and typing
  // B asks only if the folder already has a B.
  if (FolderHasChild(folder, name.Text(), r->type.Text()) &&
      MessageBox(dlg, "About to overwrite an existing preset, proceed?", kCaption,
                 MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL)
    return;
  // Written only once the save is confirmed, so a cancelled dialog leaves the caller's string as
  // it was.
  r->name->Set(name);
  r->result = folder;
  EndDialog(dlg, 1);
}

INT_PTR FolderProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

void SaveCommand(HWND dlg, PresetSave* r, int id, int code) {
  switch (id) {
    case kPresetSaveList: {
      if (code != LBN_SELCHANGE) return;
      const int s = ListSelection(dlg, id);
      if (s < 0 || s >= r->shown.Count()) return;
      // Choosing a folder leaves the typed name alone; choosing a preset proposes that preset's
      // name.
      if (r->isPreset[s]) SetDlgItemText(dlg, kPresetSaveName, r->shown[s]->name.Text());
      EnableWindow(GetDlgItem(dlg, IDOK), !r->shown[s]->IsLocked());
      return;
    }
    case IDOK: return SaveOK(dlg, r);
    case IDCANCEL:
      r->result = nullptr;
      EndDialog(dlg, 0);
      return;
    case kPresetSaveNewFolder:
      if (DialogBoxParam(AppInstance, kPresetFolderDialog, dlg, FolderProc,
                         reinterpret_cast<LPARAM>(r)) != 1)
        return;
      // An answer of 1 means that CreateFolder has appended the new folder to the shown table, so
      // it is the last entry and its line goes last as well.
      AddSaveLine(dlg, r, r->shown.Count() - 1);
      Item(dlg, kPresetSaveList, LB_SETCURSEL, r->shown.Count() - 1);
      // LB_SETCURSEL sends no notification, so the selection's effect on the OK button is brought
      // about by hand.
      SaveCommand(dlg, r, kPresetSaveList, LBN_SELCHANGE);
      return;
    default: return;
  }
}

INT_PTR SaveProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* d = reinterpret_cast<SaveDialog*>(GetWindowLongPtr(dlg, GWLP_USERDATA));
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
    InitSave(dlg, reinterpret_cast<SaveDialog*>(lParam));
    return 1;
  }
  INT_PTR answer = 0;
  if (CommonMessage(dlg, kPresetSaveDialog, msg, wParam, &answer)) return answer;
  if (!d) return 0;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(LOWORD(wParam), dlg, 1);
      SaveCommand(dlg, d->r, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(LOWORD(wParam), dlg, 2);
      return 1;
    case WM_SIZE: d->anchors.Apply(dlg); return 1;
    case WM_CLOSE:
      d->r->result = nullptr;
      EndDialog(dlg, 0);
      return 1;
    default: return 0;
  }
}

// A new folder in the chosen source; the store records it like every
// insertion (inside the caller's transaction when one is open).
void CreateFolder(HWND dlg, PresetSave* r) {
  Str name;
  GetDlgItemStr(dlg, kPresetSaveName, &name);
  const int s = static_cast<int>(Item(dlg, kPresetChoiceSource, CB_GETCURSEL));
  // Without a name or a source nothing happens and the dialog stays open for another try.
  if (name.IsEmpty() || s < 0 || s >= r->store->NSource()) return;
  WFPreset* source = r->store->Source(s);
  if (source->IsLocked()) return;
  // A transaction of its own is opened only if none is held here and undo is on. Otherwise the
  // insertion becomes part of the caller's, and Accept must not be called for it.
  const bool own = !r->store->HoldingHere() && !r->store->noUndo;
  if (own) r->store->Begin(WFP_BEGIN_TAG);
  WFPreset* folder = new WFPreset;
  // Name and type are set before the insertion, so the folder enters the tree complete.
  folder->SetName(name.Text());
  folder->SetType(r->folderType.Text());
  source->InsertChild(folder, -1);
  if (own) r->store->Accept("New preset folder");
  // The record belongs to the save dialog underneath, which adds the matching list line once this
  // dialog has closed with 1.
  AddDestination(r, folder, 0);
  EndDialog(dlg, 1);
}

INT_PTR FolderProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* r = reinterpret_cast<PresetSave*>(GetWindowLongPtr(dlg, GWLP_USERDATA));
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
    // The value read at the top predates the line above, so it is set again for the setup.
    r = reinterpret_cast<PresetSave*>(lParam);
    Opened(dlg, kPresetFolderDialog);
    FillSources(dlg, r->store, kPresetChoiceSource, true);
    // The source constant serves directly as a combo box index, which holds because FillSources
    // adds the sources in store order.
    Item(dlg, kPresetChoiceSource, CB_SETCURSEL, WFSRC_USER);
    return 1;
  }
  INT_PTR answer = 0;
  if (CommonMessage(dlg, kPresetFolderDialog, msg, wParam, &answer)) return answer;
  if (!r) return 0;
  if (msg == WM_CLOSE) {
    EndDialog(dlg, 0);
    return 1;
  }
  if (msg != WM_COMMAND) return 0;
  const int id = LOWORD(wParam);
  UIEventNotes::Post(id, dlg, 1);
  if (id == IDOK) CreateFolder(dlg, r);
  if (id == IDCANCEL) EndDialog(dlg, 0);
  UIEventNotes::Post(id, dlg, 2);
  return 1;
}

}  // namespace

// Climbs until the parent is the store root. For a preset in a folder of the root's third child,
// the walk passes preset and folder, stops at that child and answers 2. The root itself answers 0.
int PresetSourceOf(const WFPreset* p) {
  for (int level = 0; p && level < kMaxLevels; ++level, p = p->parent) {
    if (p->isStoreRoot) return 0;
    if (p->parent && p->parent->isStoreRoot) return p->parent->IndexOfChild(p);
  }
  return -1;
}

int PreparePresetChoice(PresetChoice* r) {
  r->candidates.Clear();
  r->store->root.CollectOfType(r->type.Text(), r->candidates);
  // Runs backwards, because removing an entry shifts the ones after it.
  for (int i = r->candidates.Count() - 1; i >= 0; --i)
    if (r->candidates[i] == r->replaced) r->candidates.RemoveAt(i);
  // An origin given by the caller wins over the one recorded in the replaced preset.
  if (!r->origin) r->origin = OriginOf(r->store, r->replaced);
  return r->candidates.Count();
}

// Empties the tables but leaves the result alone, so the Run functions can still return it
// afterwards.
void ReleasePresetChoice(PresetChoice* r) {
  r->shown = Tab<WFPreset*>();
  r->candidates = Tab<WFPreset*>();
}

void FillChoiceList(PresetChoice* r, HWND dlg, int filter) {
  Item(dlg, kPresetChoiceList, LB_RESETCONTENT);
  r->shown.Clear();
  for (WFPreset* p : r->candidates) {
    // A candidate whose source is -1 passes no source's filter and appears only under the entry
    // for any source.
    if (filter != -1 && PresetSourceOf(p) != filter) continue;
    r->shown.Add(p);
    Str line;
    EntryText(r, p, false, &line);
    AddLine(dlg, kPresetChoiceList, LB_ADDSTRING, line.Text());
  }
  // Resetting the list dropped its selection, so this disables OK until a line is picked.
  EnableWindow(GetDlgItem(dlg, IDOK), ListSelection(dlg, kPresetChoiceList) >= 0);
}

WFPreset* RunPresetChoiceDialog(WFPStore* store, HWND parent, const char* type,
                                WFPreset* replaced, WFPreset* origin, int skip) {
  PresetChoice r;
  r.store = store;
  r.type.Set(type ? type : "");
  r.replaced = replaced;
  r.origin = origin;
  r.skip = skip;
  // Set beforehand, so a dialog that never opens reads as Cancel and not as Skip, which is null.
  r.result = PresetChoiceCancelled();
  if (PreparePresetChoice(&r) == 0) return nullptr;
  LoadDialog d{&r, {}};
  DialogBoxParam(AppInstance, kPresetChoiceDialog, parent, LoadProc, reinterpret_cast<LPARAM>(&d));
  ReleasePresetChoice(&r);
  return r.result;
}

WFPreset* RunSavePresetDialog(WFPStore* store, HWND parent, const char* folderType,
                              const char* presetType, WFPreset* saving, WFPreset* origin,
                              Str* name) {
  PresetSave r;
  r.store = store;
  r.folderType.Set(folderType ? folderType : "");
  r.type.Set(presetType ? presetType : "");
  r.replaced = saving;
  r.origin = origin ? origin : OriginOf(store, saving);
  r.name = name;
  // Needs the folder type, the preset type and the replaced preset, so it comes after they are
  // set.
  CollectDestinations(&r);
  SaveDialog d{&r, {}};
  DialogBoxParam(AppInstance, kPresetSaveDialog, parent, SaveProc, reinterpret_cast<LPARAM>(&d));
  ReleasePresetChoice(&r);
  return r.result;
}
