// The selection bar: an editable list of every selectable thing of the
// scene, which shows the current selection, selects from the list and
// renames the selected thing.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "camview/pointerstatus.h"
#include "core/base/localefree.h"
#include "core/dlgstr.h"
#include "core/base/str.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "ui/actions.h"
#include "ui/panels/toolbar.h"
#include "ui/panels/toolbar_pvt.h"
#include "ui/panels/tooltip.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

NamedToolTip TheSelectTip("selectanobjectdropdown",
                          "Tracker/Object/Mesh/etc selection dropdown. Double-click the name to change it.");

// A plain range test, free of the locale and valid for negative char values, for which
// std::isdigit is undefined.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Compares the digit runs at *a and *b by value (any length, leading zeros
// ignored) and moves both past their runs.
int CompareNumbers(const char** a, const char** b) {
  while (**a == '0') ++*a;
  while (**b == '0') ++*b;
  // The runs are measured from their first digit that is not a leading zero; a number of zeros
  // only has length 0.
  const char* sa = *a;
  const char* sb = *b;
  while (IsDigit(**a)) ++*a;
  while (IsDigit(**b)) ++*b;
  // Without leading zeros the longer run is the larger number: 007 against 12 compares lengths 1
  // and 2 and answers -1. Nothing is converted to an integer, so long runs cannot overflow.
  const long la = *a - sa, lb = *b - sb;
  if (la != lb) return la < lb ? -1 : 1;
  // With equal lengths the order of the characters is the order of the values.
  const int c = std::strncmp(sa, sb, static_cast<size_t>(la));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The list owns its things, so they are deleted before the count drops to zero.
void ClearList(QilI* scene) {
  for (int i = 0; i < scene->selectionList.Count(); ++i) delete scene->selectionList[i];
  scene->selectionList.SetCount(0);
}

void AppendThings(QilI* scene) {
  // Leaves the scene a function that frees the list it holds.
  scene->releaseSelectionList = ClearList;
  Tab<Thing*>& list = scene->selectionList;
  for (int i = 0; i < scene->GetSafeCount(A_OBJ); ++i) list.Append(new ObjThing(scene, i));
  for (int i = 0; i < scene->GetSafeCount(A_MESH); ++i) list.Append(new MeshThing(scene, i));
  // The row goes into the upper bits above a low half of 0xFFFF; row 2 gives 0x2FFFF.
  for (int i = 0; i < scene->GetSafeCount(A_LIGHT); ++i) list.Append(new LightThing(scene, (i << 16) | 0xFFFF));
  for (int i = 0; i < scene->GetSafeCount(A_HELPER); ++i) list.Append(new ExtraThing(scene, i));
  const int obj = scene->activeObject.row;
  // Only the active object's trackers are listed, and none when there is no valid active object.
  if (obj >= 0 && obj < scene->GetSafeCount(A_OBJ)) {
    const int n = scene->GetSafeCount(A_OBJ, obj, ObjF::Trackers);
    for (int i = 0; i < n; ++i) list.Append(new TrackerThing(scene, scene->GetInt(A_OBJ, obj, ObjF::Trackers, i)));
  }
}

// A stable sort by name, so equal names keep the order they were listed in.
void SortList(QilI* scene) {
  // Each name is fetched once up front instead of at every comparison. Only pointers change
  // places, and all of them are written back, so the list still owns each thing once.
  Tab<Thing*>& list = scene->selectionList;
  struct Entry {
    Str name;
    Thing* thing;
  };
  std::vector<Entry> entries(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) {
    entries[static_cast<size_t>(i)].thing = list[i];
    list[i]->GetName(entries[static_cast<size_t>(i)].name);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
    return CompareThingNames(x.name.Text(), y.name.Text()) < 0;
  });
  for (int i = 0; i < list.Count(); ++i) list[i] = entries[static_cast<size_t>(i)].thing;
}

// The first case that applies wins: a single thing by its name, then a count of trackers, then a
// count of meshes, and last the text for no selection.
void ReadoutText(QilI* scene, Str* text) {
  scene->RefreshSelection();
  // Each call of GetSelectionThing hands over an object that the caller deletes, here and in
  // Rename and FillSelectionList.
  if (Thing* thing = GetSelectionThing(scene)) {
    thing->GetName(*text);
    delete thing;
    return;
  }
  if (const int trackers = scene->SelectedCount()) {
    text->Printf("(%d trackers)", trackers);
    return;
  }
  if (const int meshes = scene->GetSafeCount(A_SCENE, ScnF::MultiSelection)) {
    text->Printf("(%d meshes)", meshes);
    return;
  }
  text->Set("(no selection)");
}

// Runs at every change of the box's text, not just at the end of editing, and does nothing unless
// a single thing is selected.
void Rename(QilI* scene, HWND dlg) {
  Thing* thing = GetSelectionThing(scene);
  if (!thing) return;
  Str text, name;
  GetDlgItemStr(dlg, IDC_TB_SELECT, &text);
  thing->GetName(name);
  // Text equal to the present name changes nothing and leaves no undo step.
  if (!(name == text.Text())) {
    scene->Continue("Change Name");
    thing->SetName(text.Text());
    scene->Accept("Change Name");
    UpdateToolbar(scene, 0);
    UpdateAllViews(scene, kRefreshKeepSelection);  // the bar keeps its own text
  }
  delete thing;
}

void SelectFromList(QilI* scene, HWND dlg) {
  const int s = static_cast<int>(SendDlgItemMessage(dlg, IDC_TB_SELECT, CB_GETCURSEL, 0, 0));
  // The line number is an index into the list that FillSelectionList built in the same order; -1
  // means that no line is selected.
  if (s >= 0 && s < scene->selectionList.Count()) {
    scene->Begin(QM_BEGIN_TAG);
    SelectThing(scene, scene->selectionList[s]);
    scene->Accept("Select from toolbar");
  }
  UpdateAllViews(scene, 0);
}

void SelectorCommand(QilI* scene, HWND dlg, int id, int code) {
  if (id != IDC_TB_SELECT) {
    DoAction(scene, id, 0);
    return;
  }
  switch (code) {
    // The full list is built only when the box opens, so it reflects the scene at that moment.
    case CBN_DROPDOWN: FillSelectionList(scene, GetDlgItem(dlg, IDC_TB_SELECT)); return;
    case CBN_EDITCHANGE: Rename(scene, dlg); return;
    case CBN_SELCHANGE: SelectFromList(scene, dlg); return;
    default: return;
  }
}

}  // namespace

// Orders names as people read them: case is ignored and digit runs count by value, so Tracker2
// comes before Tracker10. Names such as a01 and A1 compare equal, and the stable sort then keeps
// their listing order. Null counts as an empty name.
int CompareThingNames(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  while (*a && *b) {
    if (IsDigit(*a) && IsDigit(*b)) {
      if (const int c = CompareNumbers(&a, &b)) return c;
      // Both pointers already stand behind their digit runs, so they must not be advanced again.
      continue;
    }
    const int ca = AsciiUpper(static_cast<unsigned char>(*a));
    const int cb = AsciiUpper(static_cast<unsigned char>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++a;
    ++b;
  }
  // One name has run out, and the one with text left sorts after it.
  if (*a) return 1;
  if (*b) return -1;
  return 0;
}

// Replaces the scene's list and the box's lines together, in one order, so that SelectFromList can
// use the line number as an index.
void FillSelectionList(QilI* scene, HWND dropdown) {
  if (!scene || !dropdown) return;
  ClearList(scene);
  AppendThings(scene);
  SortList(scene);
  Thing* cur = GetSelectionThing(scene);
  SendMessage(dropdown, CB_RESETCONTENT, 0, 0);
  int selected = -1;
  for (int i = 0; i < scene->selectionList.Count(); ++i) {
    Str name;
    scene->selectionList[i]->GetName(name);
    SendMessage(dropdown, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Text()));
    // The list holds newly made objects, so the current thing is found with IsSame and not by its
    // pointer.
    if (cur && scene->selectionList[i]->IsSame(cur)) selected = i;
  }
  if (selected >= 0) SendMessage(dropdown, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  delete cur;
}

void UpdateSelectionReadout(QilI* scene) {
  RefreshPointerStatus(scene);
  HWND bar = scene ? scene->selectorBar : nullptr;
  HWND box = bar && IsWindow(bar) ? GetDlgItem(bar, IDC_TB_SELECT) : nullptr;
  if (!box) return;
  // While the box is open it must keep the full list; putting the one-line readout in would take
  // the choices away from under the user.
  if (SendMessage(box, CB_GETDROPPEDSTATE, 0, 0)) {
    FillSelectionList(scene, box);
    return;
  }
  Str text;
  ReadoutText(scene, &text);
  const bool unchanged = SendMessage(box, CB_GETCOUNT, 0, 0) == 1 &&
                         SendMessage(box, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(text.Text())) == 0 &&
                         SendMessage(box, CB_GETCURSEL, 0, 0) == 0;
  if (unchanged) return;
  // A closed box holds the readout as its only line, selected so that the edit field shows it. The
  // full list returns at the next drop-down.
  SendMessage(box, CB_RESETCONTENT, 0, 0);
  SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.Text()));
  SendMessage(box, CB_SETCURSEL, 0, 0);
}

INT_PTR SelectorDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = 0;
  // Messages common to the bars are answered first; only what is left reaches the switch.
  if (BarCommonMessage(dlg, msg, wParam, lParam, IDD_SELECTOR, &result)) return result;
  switch (msg) {
    case WM_INITDIALOG:
      SetToolTipFromTable(GetDlgItem(dlg, IDC_TB_SELECT), &TheSelectTip);
      UIEventNotes::Post(IDD_SELECTOR, dlg, 4);
      return TRUE;
    case WM_COMMAND: BarCommand(dlg, wParam, lParam, SelectorCommand); return 0;
    default: return FALSE;
  }
}
