/*
 * Edits a list of exporter texts stored in the scene through a modal dialog, and copies that list
 * to and from a default one in the user's presets. ConfigureMultiExportList passes the scene as
 * the dialog's creation parameter; the dialog keeps it in its user data, where later messages find
 * it. The edits change the scene between Begin and Accept, as one named change, and bring the list
 * box up to date. A list box row and a scene index are the same number, which editing and deleting
 * rely on.
 */
#include "legacy/multiexplist.h"

#include "core/base/globals.h"
#include "panels/preffont.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "scene/dialogs/namedlg.h"
#include "scene/qili.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "script/tmscatalog.h"
#include "ui/prefcolors.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

constexpr char kDefaultsName[] = "Multiple Exports", kDefaultsType[] = "OlderMultiExport";
constexpr char kHint[] = "Add exporters by selecting them here";

// Null before WM_INITDIALOG has stored the scene and again after WM_DESTROY has cleared it;
// MultiExportListProc gives up on a message then.
QilI* SceneOf(HWND dlg) { return reinterpret_cast<QilI*>(GetWindowLongPtr(dlg, GWLP_USERDATA)); }

// A field of any type other than DT_NOD counts as an empty list, so callers need no check of their
// own.
int Entries(QilI* s) {
  return s->GetSafeType(A_SCENE, ScnF::KeptEmpty77) == DT_NOD ? s->GetCount(A_SCENE, ScnF::KeptEmpty77) : 0;
}

void AppendEntry(QilI* s, const std::string& text) {
  // Taken before Insert, which changes the count: with 3 entries the new one goes to index 3.
  const int at = Entries(s);
  s->Insert(1, A_SCENE, ScnF::KeptEmpty77, at);
  s->SetString(text.c_str(), A_SCENE, ScnF::KeptEmpty77, at);
}

// The defaults' holder in the user's presets; created only with `create`.
WFPreset* Defaults(bool create) {
  // Callers must test the result: it is null without a store and, when `create` is false, also
  // when either level is missing.
  if (!TheWFPStore) return nullptr;
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_USER), "Current", "CompletePreset", !create);
  return current ? TheWFPStore->FindChild(current, kDefaultsName, kDefaultsType, !create) : nullptr;
}

// LB_GETCURSEL answers -1 when no row is selected, so each caller checks the range before using
// the index.
int Selected(HWND dlg) { return static_cast<int>(SendDlgItemMessage(dlg, kMultiExportEntries, LB_GETCURSEL, 0, 0)); }

void EditAddition(HWND dlg, QilI* s) {
  const int k = Selected(dlg);
  if (k < 0 || k >= Entries(s)) return;
  Str entry;
  s->GetString(&entry, A_SCENE, ScnF::KeptEmpty77, k);
  std::string name, added;
  SplitExportEntry(entry.Text(), &name, &added);
  Str addition(added.c_str());
  // Cancelling leaves before Begin, so no change is left open.
  if (!RunNameDialog(dlg, "Set Name", &addition)) return;
  s->Begin(QM_BEGIN_TAG);
  // The separator is written even for an emptied addition: "Name; " splits back into "Name" and an
  // empty addition.
  s->SetString((name + "; " + addition.Text()).c_str(), A_SCENE, ScnF::KeptEmpty77, k);
  s->Accept("Set export filename suffix");
  UpdateAllViews(s, 0);
  RefillMultiExportList(dlg, s);
}

void RemoveSelected(HWND dlg, QilI* s) {
  const int k = Selected(dlg);
  s->Begin(QM_BEGIN_TAG);
  // The range check sits inside the change, so Begin meets its Accept even with nothing selected.
  if (k >= 0 && k < Entries(s)) s->Delete(1, A_SCENE, ScnF::KeptEmpty77, k);
  s->Accept("Remove multi-export");
  UpdateAllViews(s, 0);
  RefillMultiExportList(dlg, s);
}

void AddPicked(HWND dlg, QilI* s) {
  const int k = static_cast<int>(SendDlgItemMessage(dlg, kMultiExportPicker, CB_GETCURSEL, 0, 0));
  s->Begin(QM_BEGIN_TAG);
  // Picker rows follow ExporterList. The hint is the row after the last exporter, so picking it
  // fails this test and adds nothing.
  if (k >= 0 && k < ExporterList.Count()) {
    AppendEntry(s, ExporterList[k]->title.Text());
    // The new entry is last in the scene too, so adding one row keeps both in step without a
    // refill.
    SendDlgItemMessage(dlg, kMultiExportEntries, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ExporterList[k]->title.Text()));
  }
  s->Accept("Add multi-export");
  UpdateAllViews(s, 0);
}

void ResetFromDefaults(HWND dlg, QilI* s) {
  s->Begin(QM_BEGIN_TAG);
  // Old entries go and default ones come within one change; an empty default list leaves the
  // scene's list empty.
  if (const int n = Entries(s)) s->Delete(n, A_SCENE, ScnF::KeptEmpty77, 0);
  for (const std::string& e : DefaultExportList()) AppendEntry(s, e);
  s->Accept("Set exports from prefs");
  RefillMultiExportList(dlg, s);
  UpdateAllViews(s, 0);
}

void Command(HWND dlg, QilI* s, int id, int code) {
  // Return and Escape close it as the window's close box does.
  if (id == IDOK || id == IDCANCEL) return static_cast<void>(EndDialog(dlg, 0));
  // The list box and the picker send several kinds of notification, so the code is tested along
  // with the id.
  if (id == kMultiExportEntries && code == LBN_DBLCLK) return EditAddition(dlg, s);
  if (id == kMultiExportEntries && code == kListDeleteNote) return RemoveSelected(dlg, s);
  if (id == kMultiExportPicker && code == CBN_SELCHANGE) return AddPicked(dlg, s);
  if (id == kMultiExportReset) return ResetFromDefaults(dlg, s);
  if (id == kMultiExportSaveDefault) SetDefaultExportList(SceneExportList(s));
}

void InitDialog(HWND dlg, QilI* s) {
  AdjustDialogOnOpen(dlg, kMultiExportListDialog);
  RefillMultiExportList(dlg, s);
  for (int i = 0; i < ExporterList.Count(); ++i)
    SendDlgItemMessage(dlg, kMultiExportPicker, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ExporterList[i]->title.Text()));
  // The hint must come after the exporters, or their rows would no longer equal their ExporterList
  // indexes. With 12 exporters it is row 12, which is then selected.
  SendDlgItemMessage(dlg, kMultiExportPicker, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kHint));
  SendDlgItemMessage(dlg, kMultiExportPicker, CB_SETCURSEL, static_cast<WPARAM>(ExporterList.Count()), 0);
  UIEventNotes::Post(kMultiExportListDialog, dlg, 4);
}

}  // namespace

void SplitExportEntry(const std::string& entry, std::string* name, std::string* addition) {
  // Only the first ";" splits: "A; _b;c" gives "A" and "_b;c". Without one, npos makes the whole
  // text the name.
  const size_t semi = entry.find(';');
  *name = entry.substr(0, semi);
  // Must leave here, as semi + 1 would wrap round to 0 and the name would come back as the
  // addition.
  if (semi == std::string::npos) return addition->clear();
  *addition = entry.substr(semi + 1 + (entry.size() > semi + 1 && entry[semi + 1] == ' '));
}

std::vector<std::string> SceneExportList(QilI* s) {
  std::vector<std::string> out;
  for (int i = 0; i < Entries(s); ++i) {
    Str text;
    // An entry that is no string yields an empty text instead of being left out, so later entries
    // keep their scene index.
    if (s->GetSafeType(A_SCENE, ScnF::KeptEmpty77, i) == DT_STR) s->GetString(&text, A_SCENE, ScnF::KeptEmpty77, i);
    out.push_back(text.Text());
  }
  return out;
}

std::vector<std::string> DefaultExportList() {
  std::vector<std::string> out;
  if (WFPreset* d = Defaults(false))
    for (int i = 0; i < d->ValueCount(); ++i)
      if (d->Value(i)->valuetype == WFVT_str && d->Value(i)->Text()) out.push_back(d->Value(i)->Text());
  return out;
}

void SetDefaultExportList(const std::vector<std::string>& entries) {
  if (!TheWFPStore) return;
  // Raised before Begin and lowered after Accept; the early return above comes before it, so the
  // counter stays balanced.
  TheWFPStore->noUndo++;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  // A locked preset keeps its old list. Otherwise the old values go, last first, and the new ones
  // get the keys "0", "1" and so on, in list order.
  if (WFPreset* d = Defaults(true); d && !d->IsLocked()) {
    while (d->ValueCount() > 0) d->DeleteValue(d->ValueCount() - 1);
    for (size_t i = 0; i < entries.size(); ++i)
      d->PutValue(WFValue::NewStr(std::to_string(i).c_str(), entries[i].c_str()));
  }
  TheWFPStore->Accept("Save multi-exports");
  TheWFPStore->noUndo--;
}

void RefillMultiExportList(HWND dlg, QilI* s) {
  SendDlgItemMessage(dlg, kMultiExportEntries, LB_RESETCONTENT, 0, 0);
  for (const std::string& e : SceneExportList(s))
    SendDlgItemMessage(dlg, kMultiExportEntries, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
}

INT_PTR MultiExportListProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Handled ahead of everything else, because the user data holds no scene until this message
  // stores it.
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
    InitDialog(dlg, reinterpret_cast<QilI*>(lParam));
    return 1;
  }
  INT_PTR answer = 0;
  // Comes before the scene test, so colour messages are answered even while the dialog has no
  // scene.
  if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
  QilI* s = SceneOf(dlg);
  if (!s) return 0;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), dlg, 1);
      Command(dlg, s, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), dlg, 2);
      return 1;
    case WM_CLOSE: EndDialog(dlg, 0); return 1;
    case WM_DESTROY:
      UIEventNotes::Post(kMultiExportListDialog, dlg, 5);
      // Messages arriving after this find no scene and are left to the default handling.
      SetWindowLongPtr(dlg, GWLP_USERDATA, 0);
      return 0;
    default: return 0;
  }
}

void ConfigureMultiExportList(QilI* scene, HWND owner) {
  DialogBoxParam(AppInstance, kMultiExportListDialog, owner, MultiExportListProc, reinterpret_cast<LPARAM>(scene));
}
