/*
 * Runs a dialog whose lower part is rebuilt from the parameter table of the selected phase's kind.
 * Init creates the PanelState of the window, and later messages find it by window handle.
 * Refreshes go from the scene to the controls through BuildPhasePanelParams, FillPhaseChooser and
 * SetSwatch; edits go back through the panel's own handlers or through the GUIArea, whose WMU_AREA
 * messages the dialog procedure answers. The area is bound to addresses inside PanelState, so it
 * is cleared before the rows change or the state is erased.
 */
#include "panels/phasepanel.h"

#include <map>
#include <memory>
#include <vector>

#include "core/base/globals.h"
#include "panels/preffont.h"
#include "panels/swatch.h"
#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/panels/guiarea.h"
#include "ui/panels/translate.h"
#include "ui/panels/tooltip.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kDefaultPhaseColor = 0x818283;
constexpr int kColNormalRim = 244, kColUIBackground = 88, kColUIText = 89;
constexpr int kCbnSelChange = 1, kCbnEditChange = 5, kCbnDropDown = 7;
constexpr UINT kMsgEditText = 1471, kMsgSpinner = 1906;

const ToolTipRow kPhasePanelTips[] = {
    {kPhasePanelChooser, "Selector, name of the selected phase"},
    {kPhasePanelKind, "The kind name of the selected phase"},
    {kPhasePanelSwatch, "The (rim) color of the selected phase(s)"},
    {0, nullptr},
};
const ToolTipTable gPhasePanelTipTable("phasepan", kPhasePanelTips);

// What the panel keeps beside its controls: the scene, the kind the area was
// built for, and the area's rows (they point into the kind's static table).
struct PanelState {
  QilI* qi = nullptr;
  int kind = 0;
  int32_t row = -1;  // the area's one address entry
  std::vector<GuiRow> rows;
};

// Map nodes stay in place when other panels come and go, so addresses inside a PanelState, such as
// those handed to Bind, last as long as its entry. The map is never freed, so no static destructor
// runs on it at exit.
std::map<HWND, PanelState>& Panels() {
  static auto& panels = *new std::map<HWND, PanelState>();
  return panels;
}

PanelState* StateOf(HWND hwnd) {
  auto it = Panels().find(hwnd);
  return it == Panels().end() ? nullptr : &it->second;
}

// The selection is kept in RootPhases; a field that holds no list counts as nothing selected.
int SelectionCount(QilI* qi) {
  return qi->GetSafeType(A_SCENE, ScnF::RootPhases) == DT_LIS ? qi->GetCount(A_SCENE, ScnF::RootPhases) : 0;
}

// The one selected phase's row, -1 unless exactly one is selected.
int SelectedRow(QilI* qi) { return SelectionCount(qi) == 1 ? GetSelectedPhase(qi, 0) : -1; }

GUIArea* AreaOf(HWND hwnd) { return GUIAreaOf(GetDlgItem(hwnd, kPhasePanelArea)); }

// The area goes first because it was bound to the rows. Kind 0 then makes the next build for a
// selected phase start afresh, as the kinds no longer match.
void ClearArea(HWND hwnd, PanelState* st) {
  if (GUIArea* area = AreaOf(hwnd)) area->Clear();
  st->rows.clear();
  st->kind = 0;
}

// The parameter-definition table as the area's rows: each value lives in
// field `field` of the phase's row (the area's one extra).
void BuildRows(PanelState* st, const ParamDef* defs, int n) {
  st->rows.clear();
  for (int i = 0; i < n; ++i) {
    const ParamDef& d = defs[i];
    const char* name = d.name ? d.name : "";
    const bool valued = d.field >= 0;  // buttons and texts have no path
    st->rows.push_back(GuiRow{0, d.controlType, {valued ? A_PHASE : -1, valued ? -2 : -1, d.field, -1}, name,
                              d.label ? d.label : name,
                              d.controlText ? d.controlText : "", d.defText ? d.defText : "", d.tip ? d.tip : "",
                              d.group ? d.group : ""});
  }
}

// Shows the colour the selected phases have in common: red, red and blue end at the grey swatch,
// and so does an empty selection. The default marker becomes the preference colour after the
// comparison, so a default phase and one painted in that same preference colour still count as
// mixed.
void SetSwatch(QilI* qi, HWND hwnd) {
  const int n = SelectionCount(qi);
  int color = kPhaseGreySwatch;
  for (int i = 0; i < n; ++i) {
    const int r = GetSelectedPhase(qi, i);
    const int c = r >= 0 ? qi->GetInt(A_PHASE, r, PhzF::Color) : kPhaseGreySwatch;
    if (i == 0) {
      color = c;
    } else if (c != color) {
      color = kPhaseGreySwatch;
      break;
    }
  }
  if (color == kDefaultPhaseColor) color = PrefColor(kColNormalRim);
  if (HWND swatch = GetDlgItem(hwnd, kPhasePanelSwatch)) SetSwatchColor(swatch, static_cast<COLORREF>(color));
}

void OnSwatch(QilI* qi, HWND hwnd) {
  const COLORREF c = GetSwatchColor(GetDlgItem(hwnd, kPhasePanelSwatch));
  qi->Begin(QM_BEGIN_TAG);
  for (int i = 0; i < SelectionCount(qi); ++i)
    if (int r = GetSelectedPhase(qi, i); r >= 0) qi->SetInt(static_cast<int>(c), A_PHASE, r, PhzF::Color);
  qi->Accept("Change phase color");
  UpdateAllViews(qi, 0);
}

// Typing merges into one step: each change continues the one before it.
void OnNameEdited(QilI* qi, HWND combo) {
  const int row = SelectedRow(qi);
  if (row < 0) return;
  char text[1024] = "";
  GetWindowText(combo, text, sizeof text);
  Str name;
  qi->GetString(&name, A_PHASE, row, PhzF::Name);
  // Text equal to the stored name opens no hold and so leaves no empty step.
  if (name == text) return;
  qi->Continue("Change Name");
  SetPhaseName(qi, row, text);
  qi->Accept("Change Name");
  UpdateAllViews(qi, 0);
}

void OnChosen(QilI* qi, HWND combo) {
  const int item = static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0));
  // With exactly one phase selected the list has no heading and the item is the row. Otherwise
  // item 0 is the heading, so item 3 is row 2, and picking the heading gives -1, which changes no
  // selection.
  const int index = SelectionCount(qi) == 1 ? item : item - 1;
  if (index >= 0 && index < qi->GetCount(A_PHASE)) {
    qi->Begin(QM_BEGIN_TAG);
    ClearPhaseSelection(qi);
    SetPhaseSelected(qi, index, true);
    qi->Accept("Select phase");
  }
  UpdateAllViews(qi, 0);
}

// The Phase object lives just for the call, so act must not keep the pointer. Values reach act
// through wParam, since a plain function pointer carries no captures.
void WithSelectedPhase(QilI* qi, void (*act)(QilI*, int, Phase*, WPARAM), WPARAM wParam) {
  const int row = SelectedRow(qi);
  if (row < 0) return;
  std::unique_ptr<Phase> phase(GetPhaseObject(qi, row));
  if (phase) act(qi, row, phase.get(), wParam);
}

void OnPanelCommand(QilI* qi, HWND hwnd, WPARAM wParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  HWND combo = GetDlgItem(hwnd, kPhasePanelChooser);
  if (id == kPhasePanelSwatch) OnSwatch(qi, hwnd);
  if (id == kPhasePanelChooser && code == kCbnDropDown) FillPhaseChooser(qi, combo);
  if (id == kPhasePanelChooser && code == kCbnEditChange) OnNameEdited(qi, combo);
  if (id == kPhasePanelChooser && code == kCbnSelChange) OnChosen(qi, combo);
}

void Init(HWND hwnd, QilI* qi) {
  // The entry must exist before the calls below, as BuildPhasePanelParams does nothing for a
  // window without state.
  PanelState& st = Panels()[hwnd];
  st.qi = qi;
  AdjustDialogOnOpen(hwnd, kPhasePanelTemplate);
  if (HWND swatch = GetDlgItem(hwnd, kPhasePanelSwatch)) SetSwatchChooserOwner(swatch, qi->mainWindow);
  BuildPhasePanelParams(qi, hwnd, false);
  CreateDialogToolTips(qi, kPhasePanelTips, hwnd, 1);
  RefreshPhasePanel(qi, hwnd);
  UIEventNotes::Post(kPhasePanelTemplate, hwnd, 4);
}

}  // namespace

HWND OpenPhasePanel(QilI* scene, HWND parent) {
  return CreateDialogParam(AppInstance, kPhasePanelTemplate, parent, PhasePanelDlgProc,
                           reinterpret_cast<LPARAM>(scene));
}

int PhasePanelAreaKind(HWND hwnd) {
  const PanelState* st = StateOf(hwnd);
  return st ? st->kind : 0;
}

void FillPhaseChooser(QilI* qi, HWND combo) {
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  const int n = SelectionCount(qi);
  if (n == 0) {
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("(no phases)"));
  } else if (n > 1) {
    Str heading;
    heading.Printf("(%d phases)", n);
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(heading.Text()));
  }
  Str name;
  // Names go in by row order, because OnChosen turns the item index back into a row.
  for (int r = 0; r < qi->GetCount(A_PHASE); ++r) {
    qi->GetString(&name, A_PHASE, r, PhzF::Name);
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Text()));
  }
  const int row = SelectedRow(qi);
  // CB_SETCURSEL sends no CBN_SELCHANGE, so filling the list does not run OnChosen.
  SendMessage(combo, CB_SETCURSEL, n == 1 && row >= 0 ? row : 0, 0);
}

// Makes new controls when the kind differs from the one they were built for, or on force;
// otherwise they stay and are pointed at the new row. Going from row 2 to row 5 of one kind thus
// changes extras[0] and reloads the values. Unless exactly one phase is selected, the area is
// emptied.
void BuildPhasePanelParams(QilI* qi, HWND hwnd, bool force) {
  PanelState* st = StateOf(hwnd);
  if (!st) return;
  const int row = SelectedRow(qi);
  if (row < 0) {
    ClearArea(hwnd, st);
    return;
  }
  const int kind = qi->GetInt(A_PHASE, row, PhzF::Kind);
  std::unique_ptr<Phase> phase(CreatePhaseOfKind(kind, qi, row));
  st->row = row;
  GUIArea* area = AreaOf(hwnd);
  if (force || kind != st->kind) {
    ClearArea(hwnd, st);
    const ParamDef* defs = nullptr;
    const int n = phase ? phase->GetParamTable(&defs, qi->GetInt(A_SCENE, ScnF::AxisMode)) : 0;
    BuildRows(st, defs, n);
    if (area) {
      area->translationContext = defs;  // the kind's table, as the translations know it
      area->Bind(qi, st->rows.data(), static_cast<int>(st->rows.size()), &st->row, 1);
    }
    st->kind = kind;
  } else if (area && area->extraCount == 1) {
    area->extras[0] = st->row;  // the same kind at another row: the controls stay
  }
  if (area) area->UpdateControls(-1);
}

void RefreshPhasePanel(QilI* qi, HWND hwnd) {
  BuildPhasePanelParams(qi, hwnd, false);
  if (HWND combo = GetDlgItem(hwnd, kPhasePanelChooser)) FillPhaseChooser(qi, combo);
  Str title;
  if (int row = SelectedRow(qi); row >= 0) GetKindTitle(qi->GetInt(A_PHASE, row, PhzF::Kind), &title);
  SetDlgItemText(hwnd, kPhasePanelKind, title.Text());
  SetSwatch(qi, hwnd);
}

INT_PTR PhasePanelDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(hwnd, reinterpret_cast<QilI*>(lParam));
    return TRUE;
  }
  PanelState* st = StateOf(hwnd);
  // Messages that arrive before WM_INITDIALOG, or after WM_DESTROY has erased the state, find none
  // and get the default handling.
  if (!st) return FALSE;
  QilI* qi = st->qi;
  GUIArea* area = AreaOf(hwnd);
  switch (msg) {
    case WMU_PANELREFRESH: RefreshPhasePanel(qi, hwnd); return TRUE;
    case WM_ERASEBKGND: {
      RECT rc{};
      GetClientRect(hwnd, &rc);
      HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(PrefColor(kColUIBackground)));
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      DeleteObject(brush);
      return TRUE;
    }
    case WM_COMMAND: {
      UIEventNotes::Post(LOWORD(wParam), hwnd, 1);
      // The area sees a command first, and what it declines goes on to the panel's own controls.
      const bool byArea = area && area->OnCommand(wParam, lParam);
      if (!byArea) OnPanelCommand(qi, hwnd, wParam);
      UIEventNotes::Post(LOWORD(wParam), hwnd, 2);
      return TRUE;
    }
    case kMsgEditText:
      if (area) area->OnEditText(wParam, lParam);
      return TRUE;
    case kMsgSpinner:
      if (area) area->OnSpinner(wParam, lParam);
      return TRUE;
    case WMU_AREA_VALUE:
      WithSelectedPhase(qi, [](QilI* q, int row, Phase* p, WPARAM) {
        // A changed parameter makes the phase's earlier result stale, so the run mark is cleared
        // before the phase hears of the change.
        SetPhaseHasBeenRun(q, row, false);
        p->OnParamChanged();
      }, wParam);
      return TRUE;
    case WMU_AREA_ROW: UpdateAllViews(qi, 0); return TRUE;
    case WMU_AREA_BUTTON:
      WithSelectedPhase(qi, [](QilI*, int, Phase* p, WPARAM w) { p->OnParamButton(static_cast<int>(w)); }, wParam);
      SetFocus(nullptr);
      BuildPhasePanelParams(qi, hwnd, true);  // a button may change the kind's parameters
      return TRUE;
    case WM_DESTROY:
      UIEventNotes::Post(kPhasePanelTemplate, hwnd, 5);
      // The position is stored when the parent is not itself a child window; it is then the outer
      // window's screen position and not the dialog's.
      if (HWND top = GetParent(hwnd); top && !(GetWindowLong(top, GWL_STYLE) & WS_CHILD)) {
        RECT rc{};
        GetWindowRect(top, &rc);
        qi->floatPositions[kPhasePanelIndex] = POINT{rc.left, rc.top};
      }
      // The comparison keeps a different window that already took the slot from being cleared.
      if (qi->panelWindows[kPhasePanelIndex] == hwnd) qi->panelWindows[kPhasePanelIndex] = nullptr;
      if (qi->currentPanel == kPhasePanelIndex) qi->currentPanel = -1;
      // This comes before the erase because the rows the area was bound to go away with the state;
      // st must not be used after it.
      if (area) area->Clear();
      Panels().erase(hwnd);
      return FALSE;
    default: return FALSE;
  }
}
