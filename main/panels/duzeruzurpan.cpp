/*
 * Shows the settings of one DuzeRuzur phase in a modeless panel with two control areas, and
 * handles its buttons. Each window has its own state in a map keyed by handle, created on
 * WM_INITDIALOG and erased on WM_DESTROY. The shown phase is worked out anew on each refresh, from
 * the lock if one is set and otherwise from the selection. Button actions change the scene, then
 * refresh the panel and update the views, so the title, row and controls follow. The lock and
 * instance number tie the window to its saved layout.
 */
#include "panels/duzeruzurpan.h"

#include <map>
#include <memory>
#include <vector>

#include "core/base/globals.h"
#include "core/base/str.h"
#include "image/writerchoice.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "phase/phduzeruzur.h"
#include "prefs/wfprefs.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/panels/guiarea.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

constexpr int kDuzeRuzurKind = 51;
constexpr int kColUIBackground = 88, kColUIText = 89;
constexpr UINT kMsgEditText = 1471, kMsgSpinner = 1906;
constexpr int kWindowKind = 40661;  // the main-menu command's id keys the view states
constexpr const char* kCaption = "DuzeRuzur";

// One bit for each panel number in use, shared by the open panels.
uint32_t gInstances = 0;

struct PanState {
  QilI* qi = nullptr;
  // The unique ID of the phase the panel is held to, or 0 to follow the selection. An ID is kept
  // rather than a row because rows can shift when phases are deleted.
  int64_t lock = 0;
  int instance = -1;
  int32_t row = -1;  // the areas' one extra
  // Init gives the areas pointers into these, so they are filled before Bind and not resized
  // afterwards.
  std::vector<GuiRow> viewRows, sourceRows;
};

std::map<HWND, PanState>& Panels() {
  // The map is allocated once and not destroyed, so no destructor runs at exit. A std::map also
  // keeps its elements in place when others come or go, which the bound row pointer and PanState
  // pointers rely on.
  static auto& panels = *new std::map<HWND, PanState>();
  return panels;
}

PanState* StateOf(HWND hwnd) {
  auto it = Panels().find(hwnd);
  return it == Panels().end() ? nullptr : &it->second;
}

GUIArea* ViewArea(HWND hwnd) { return GUIAreaOf(GetDlgItem(hwnd, kDuzeRuzurViewArea)); }
GUIArea* SourceArea(HWND hwnd) { return GUIAreaOf(GetDlgItem(hwnd, kDuzeRuzurSourceArea)); }

// A kind-51 table as an area's rows, each value in its field of the shown
// phase's row.
std::vector<GuiRow> RowsOf(const char* tableName) {
  std::vector<GuiRow> rows;
  const PhaseParamTable* t = FindPhaseParamTable(tableName);
  for (int i = 0; t && i < t->count; ++i) {
    const ParamDef& d = t->defs[i];
    const char* name = d.name ? d.name : "";
    // Field 7 gives the reference {A_PHASE, -2, 7, -1}; a negative field gives -1 for table and
    // row, so that entry names no phase value.
    const bool valued = d.field >= 0;
    rows.push_back(GuiRow{0, d.controlType, {valued ? A_PHASE : -1, valued ? -2 : -1, d.field, -1}, name,
                          d.label ? d.label : name, d.controlText ? d.controlText : "", d.defText ? d.defText : "",
                          d.tip ? d.tip : "", d.group ? d.group : ""});
  }
  return rows;
}

// A missing area is accepted, and so is a row without a control or a label.
void EnableArea(GUIArea* area, bool on) {
  if (!area) return;
  for (AreaRow* r : area->rows) {
    if (r->control) EnableWindow(r->control, on);
    if (r->label) EnableWindow(r->label, on);
  }
}

int Kind(QilI* qi, int row) { return qi->GetInt(A_PHASE, row, PhzF::Kind); }

// The lowest row of kind 51 in [from, to), -1 none.
int FirstDuzeRuzur(QilI* qi, int from, int to) {
  for (int i = from; i < to; ++i)
    if (Kind(qi, i) == kDuzeRuzurKind) return i;
  return -1;
}

void SelectOnly(QilI* qi, int row) {
  ClearPhaseSelection(qi);
  SetPhaseSelected(qi, row, true);
}

// The copy's box keeps its x and moves down by 1.25 box heights at a time
// until it overlaps no other box.
void PlaceCopy(QilI* qi, int from, int copy) {
  Point pos = GetPhasePosition(qi, from);
  const Point size = GetPhaseSize(qi, copy);
  do {
    pos.y += 1.25 * size.y;
  } while (FindOverlappingPhase(qi, &pos, &size, copy) >= 0);
  qi->Set(DT_POINT, &pos, sizeof pos, A_PHASE, copy, PhzF::Position);
}

void Compression(HWND hwnd, Phase* phase) {
  Str file, ext;
  phase->GetParamString(0, &file);
  // The extension picks the writer, so without one there is no type whose options could be shown.
  if (!ext.ExtensionOf(file.Text(), 0)) {
    MessageBox(hwnd, "You must set the file name and type to be able to set the compression options for the correct type.",
               kCaption, MB_OK);
    return;
  }
  std::unique_ptr<BaseMovieOutput> writer(CreateMovieOutput(ext.Text()));
  // An extension for which no writer is made ends the command without a message.
  if (!writer) return;
  if (!writer->HasSettings()) {
    MessageBox(hwnd, "This file type has no compression options", kCaption, MB_OK);
    return;
  }
  // The writer remembers the choice for its type; the phase's text stays.
  Str settings;
  phase->GetParamString(5, &settings);
  writer->EditSettings(hwnd, &settings);
}

void OnButton(HWND hwnd, PanState* st, int n) {
  QilI* qi = st->qi;
  const int p = DuzeRuzurPanPhase(qi, hwnd);
  if (p >= 0) {
    // This object is built for row p and lives until the end of the block, so a case that removes
    // the row has to release it first.
    std::unique_ptr<Phase> phase(CreatePhaseOfKind(Kind(qi, p), qi, p));
    const int rows = qi->GetCount(A_PHASE);
    switch (n) {
      case 7: DuzeRuzurChooseOutputFile(phase.get(), hwnd); break;
      // The button toggles: an unlocked panel is held to the phase it shows now, a locked one goes
      // back to following the selection.
      case 9: st->lock = st->lock ? 0 : GetPhaseUniqueID(qi, p); break;
      case 10: Compression(hwnd, phase.get()); break;
      case 11: {
        qi->Begin(QM_BEGIN_TAG);
        const int q = DuplicatePhase(qi, p);
        if (q >= 0) {
          SelectOnly(qi, q);
          PlaceCopy(qi, p, q);
          // A locked panel moves its lock to the copy; otherwise it would go on showing the
          // original although the copy is selected.
          if (st->lock) st->lock = GetPhaseUniqueID(qi, q);
        }
        qi->Accept("Duplicate duzeruzur");
        break;
      }
      case 12:
      case 13: {
        const int i = n == 12 ? FirstDuzeRuzur(qi, 0, p) : FirstDuzeRuzur(qi, p + 1, rows);
        if (i < 0) break;
        qi->Begin(QM_BEGIN_TAG);
        SelectOnly(qi, i);
        qi->Accept("Previous duzeruzur");
        break;
      }
      case 14: {
        phase.reset();  // nothing may read the row once it is gone
        qi->Begin(QM_BEGIN_TAG);
        ClearPhaseSelection(qi);
        DeletePhase(qi, p);
        // The count is read again because the one taken above still includes the deleted phase.
        const int first = FirstDuzeRuzur(qi, 0, qi->GetCount(A_PHASE));
        if (first >= 0) SetPhaseSelected(qi, first, true);
        qi->Accept("Delete duzeruzur");
        break;
      }
      default: phase->OnParamButton(n); break;
    }
  }
  // This runs even when no phase is shown, so the panel ends up matching the scene whatever the
  // button did.
  DuzeRuzurPanRefresh(qi, hwnd);
  UpdateAllViews(qi, 0);
}

void OnRightButton(HWND hwnd, PanState* st, int n) {
  QilI* qi = st->qi;
  const int p = DuzeRuzurPanPhase(qi, hwnd);
  if (p >= 0) {
    std::unique_ptr<Phase> phase(CreatePhaseOfKind(Kind(qi, p), qi, p));
    if (phase) phase->OnParamButton2(n);
  }
  DuzeRuzurPanRefresh(qi, hwnd);
  UpdateAllViews(qi, 0);
}

void Init(HWND hwnd, QilI* qi) {
  // The entry has to exist before anything below asks for the shown phase or refreshes, as both
  // look the state up by window.
  PanState& st = Panels()[hwnd];
  st.qi = qi;
  AdjustDialogOnOpen(hwnd, kDuzeRuzurPanTemplate);
  st.viewRows = RowsOf("vspan1spec");
  st.sourceRows = RowsOf("vspan2spec");
  // The number is taken before the saved state is opened, since it is part of the key that finds
  // that state.
  st.instance = TakePanelInstance(&gInstances);
  {
    // The lock and the placement come back with the window layout.
    VuState state;
    VuCache::OpenWindowState(&TheVuCache, &state, kWindowKind, st.instance, 0, hwnd);
    // The lock is restored before the shown phase is worked out below, because a lock overrides
    // the selection.
    state.GetI64("phaseID", &st.lock, 0);
    RECT place{};
    // Just the position is restored; the size stays as the template gives it. An empty or reversed
    // rectangle is ignored.
    if (state.GetPlacement(&place) && place.left < place.right)
      SetWindowPos(hwnd, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    state.End();
  }
  st.row = DuzeRuzurPanPhase(qi, hwnd);
  if (GUIArea* a = ViewArea(hwnd)) {
    a->translationContext = FindPhaseParamTable("vspan1spec") ? FindPhaseParamTable("vspan1spec")->defs : nullptr;
    a->Bind(qi, st.viewRows.data(), static_cast<int>(st.viewRows.size()), &st.row, 1);
  }
  if (GUIArea* a = SourceArea(hwnd)) {
    // The second area numbers its controls from its own first id, as both areas get their commands
    // through this one dialog.
    a->baseId = kDuzeRuzurSourceFirstId;
    a->translationContext = FindPhaseParamTable("vspan2spec") ? FindPhaseParamTable("vspan2spec")->defs : nullptr;
    a->Bind(qi, st.sourceRows.data(), static_cast<int>(st.sourceRows.size()), &st.row, 1);
  }
  DuzeRuzurPanRefresh(qi, hwnd);
  // Registered once the state and areas are complete; Destroy takes the window off again.
  AddViewWindow(qi, hwnd);
  UIEventNotes::Post(kDuzeRuzurPanTemplate, hwnd, 4);
}

void SaveState(HWND hwnd, PanState* st) {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, hwnd)) return;
  state.SetI64("phaseID", st->lock);
  state.End();
}

void Destroy(HWND hwnd, PanState* st) {
  // The recorded number is read before the window state is closed, and the panel's own number
  // serves when none is recorded.
  const int recorded = VuCache::GetInstanceNumber(hwnd);
  FreePanelInstance(&gInstances, recorded >= 0 ? recorded : st->instance);
  VuCache::CloseWindowState(&TheVuCache, hwnd);
  RemoveViewWindow(st->qi, hwnd);
  UIEventNotes::Post(kDuzeRuzurPanTemplate, hwnd, 5);
  // The areas are cleared while the rows they were bound to still exist; the erase below frees
  // those rows.
  if (GUIArea* a = ViewArea(hwnd)) a->Clear();
  if (GUIArea* a = SourceArea(hwnd)) a->Clear();
  // Comes last because st points into this entry and is invalid from here on.
  Panels().erase(hwnd);
}

void FillBackground(HWND hwnd, HDC dc) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(PrefColor(kColUIBackground)));
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}

}  // namespace

// Gives the lowest free number and marks it as taken: with bits 0, 1 and 3 set it answers 2, and
// the low four bits are then all set. The search stops at 31 to keep the shift within the 32 bits.
int TakePanelInstance(uint32_t* bits) {
  int n = 0;
  while (n < 31 && (*bits & (1u << n))) ++n;
  *bits |= 1u << n;
  return n;
}

void FreePanelInstance(uint32_t* bits, int number) {
  // The range check lets -1, the value of a panel without a number, pass without effect and keeps
  // the shift valid.
  if (number >= 0 && number < 32) *bits &= ~(1u << number);
}

int DuzeRuzurPanInstance(HWND hwnd) {
  const PanState* st = StateOf(hwnd);
  return st ? st->instance : -1;
}

int64_t DuzeRuzurPanLock(HWND hwnd) {
  const PanState* st = StateOf(hwnd);
  return st ? st->lock : 0;
}

int DuzeRuzurPanPhase(QilI* qi, HWND hwnd) {
  const PanState* st = StateOf(hwnd);
  if (!st) return -1;
  // A lock decides alone: the selection isn't consulted, even if the locked phase is not found.
  if (st->lock) return FindPhaseRow(qi, st->lock);
  // The type is checked first, so a scene without the list counts as 0. Anything but exactly one
  // entry shows no phase.
  const int n = qi->GetSafeType(A_SCENE, ScnF::RootPhases) == DT_LIS ? qi->GetCount(A_SCENE, ScnF::RootPhases) : 0;
  if (n != 1) return -1;
  const int row = GetSelectedPhase(qi, 0);
  return row >= 0 && Kind(qi, row) == kDuzeRuzurKind ? row : -1;
}

void DuzeRuzurPanRefresh(QilI* qi, HWND hwnd) {
  PanState* st = StateOf(hwnd);
  if (!st) return;
  const int p = DuzeRuzurPanPhase(qi, hwnd);
  GUIArea* areas[2] = {ViewArea(hwnd), SourceArea(hwnd)};
  // With nothing to show, the controls are greyed out and the row is left as it was.
  if (p < 0) {
    SetWindowText(hwnd, "DuzeRuzur Phase Settings");
    for (GUIArea* a : areas) EnableArea(a, false);
    return;
  }
  Str name, title;
  qi->GetString(&name, A_PHASE, p, PhzF::Name);
  title.Printf("DuzeRuzur %s Settings%s", name.Text(), st->lock ? " (locked)" : "");
  SetWindowText(hwnd, title.Text());
  st->row = p;
  for (GUIArea* a : areas) {
    if (!a) continue;
    // The area's own extra is set along with st->row, and before UpdateControls, which would
    // otherwise fill the controls from the row shown before.
    if (a->extraCount == 1) a->extras[0] = p;
    EnableArea(a, true);
    a->UpdateControls(-1);
  }
}

HWND OpenDuzeRuzurPan(QilI* qi) {
  // WM_INITDIALOG is handled inside this call, so the panel is already filled when it is shown.
  HWND hwnd = CreateDialogParam(AppInstance, kDuzeRuzurPanTemplate, qi->mainWindow, DuzeRuzurPanProc,
                                reinterpret_cast<LPARAM>(qi));
  if (hwnd) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

INT_PTR DuzeRuzurPanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(hwnd, reinterpret_cast<QilI*>(lParam));
    return TRUE;
  }
  PanState* st = StateOf(hwnd);
  // Messages sent before WM_INITDIALOG, or after the state is erased, are left to the default
  // handling.
  if (!st) return FALSE;
  QilI* qi = st->qi;
  GUIArea* left = ViewArea(hwnd);
  GUIArea* right = SourceArea(hwnd);
  switch (msg) {
    case WM_COMMAND: {
      UIEventNotes::Post(LOWORD(wParam), hwnd, 1);
      // The second area gets the command only if the first is missing or didn't take it; edit and
      // spinner messages below go to both.
      if (!(left && left->OnCommand(wParam, lParam)) && right) right->OnCommand(wParam, lParam);
      UIEventNotes::Post(LOWORD(wParam), hwnd, 2);
      return TRUE;
    }
    case kMsgEditText:
      if (left) left->OnEditText(wParam, lParam);
      if (right) right->OnEditText(wParam, lParam);
      return TRUE;
    case kMsgSpinner:
      if (left) left->OnSpinner(wParam, lParam);
      if (right) right->OnSpinner(wParam, lParam);
      return TRUE;
    case WMU_AREA_ROW: UpdateAllViews(qi, 0); return TRUE;
    case WMU_AREA_BUTTON: OnButton(hwnd, st, static_cast<int>(wParam)); return FALSE;
    case WMU_AREA_RBUTTON: OnRightButton(hwnd, st, static_cast<int>(wParam)); return FALSE;
    case WMU_SAVEVIEWSTATE: SaveState(hwnd, st); return FALSE;
    case WMU_PANELREFRESH: DuzeRuzurPanRefresh(qi, hwnd); return TRUE;
    // Neither st nor its contents may be used after this call, which erases them.
    case WM_DESTROY: Destroy(hwnd, st); return FALSE;
    case WM_CLOSE: DestroyWindow(hwnd); return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty paint pair marks the window as drawn; without it Windows would keep sending
      // WM_PAINT.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return TRUE;
    }
    case WM_ERASEBKGND: FillBackground(hwnd, reinterpret_cast<HDC>(wParam)); return TRUE;
    default:
      // These are the messages from WM_CTLCOLOREDIT to WM_CTLCOLORSTATIC. Their wParam is the
      // control's device context, and the answer is the brush for its background, so text and
      // background colours match the panel's.
      if (msg >= 307 && msg <= 312) {
        SetTextColor(reinterpret_cast<HDC>(wParam), static_cast<COLORREF>(PrefColor(kColUIText)));
        SetBkColor(reinterpret_cast<HDC>(wParam), static_cast<COLORREF>(PrefColor(kColUIBackground)));
        return reinterpret_cast<INT_PTR>(GetPrefBrush(kColUIBackground));
      }
      return FALSE;
  }
}
