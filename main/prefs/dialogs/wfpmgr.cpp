// The preset manager window: opening, its controls, the Source and Actions
// lists, the pane headers and the window state kept in the view cache.
#include "prefs/dialogs/wfpmgr.h"

#include <cstdlib>
#include <cstring>

#include "core/base/assert.h"
#include "core/dlganchor.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/kernel.h"
#include "platform/menu.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/json.h"
#include "prefs/prefsdata.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/iconsheet.h"
#include "ui/filedlg.h"
#include "ui/shortcut.h"
#include "ui/uieventnotes.h"
#include "ui/vucache.h"

WFPMgr* TheWFPMgr = nullptr;
int PresetAlertCount = 0;

namespace {
// The right-click menus; the manager's popup is at position 23.
constexpr int kMenuTemplate = 152, kMenuPosition = 23;
int64_t gNextSerial = 1;

const char* const kActions[] = {
    "Actions:",
    "Info on source",
    "Unlock source",
    "Lock source",
    "Reload source",
    "Save source",
    "Save to file",
    "Save complete to file",
    "Create new preset library",
    "Add existing preset library",
    "Unload preset library",
};
constexpr int kActionCount = sizeof kActions / sizeof kActions[0];

const ToolTipRow kTips[] = {
    {kMgrActionsList, "Actions on the chosen source: its information, locking it and more."},
    {kMgrUndo, LPSTR_TEXTCALLBACK},
    {kMgrRedo, LPSTR_TEXTCALLBACK},
    {kMgrLeftBack,
     "Go back to the previously-visited preset in left pane. Right-click to go to the "
     "top-most preset. If it doesn't exist, go to the top-most preset instead."},
    {kMgrRightBack,
     "Go back to the previously-visited preset in right pane. Right-click to go to "
     "the top-most preset. If it doesn't exist, go to the top-most preset instead."},
    {kMgrLeftFwd,
     "After going back to a previously-visited preset in the left pane, go forward in "
     "the history to the same one. If it doesn't exist, go to the top-most preset "
     "instead."},
    {kMgrRightFwd,
     "After going back to a previously-visited preset in the right pane, go forward "
     "in the history to the same one. If it doesn't exist, go to the top-most preset "
     "instead."},
    {kMgrLeftUp, "Go up to the parent preset."},
    {kMgrRightUp, "Go up to the parent preset."},
    {kMgrPresetsRadio,
     "Show presets in the right portion of the view; you can adjust which section "
     "separately."},
    {kMgrValuesRadio,
     "Show the actual values specified by a preset in the right portion of the "
     "view; you can examine them or delete some to form a partial preset."},
    {0, nullptr},
};

// The resize anchors: one process-wide table, filled again at each opening.
DlgAnchor gAnchors[] = {
    {kMgrView, 3, 0, 0, 0, 0, 0, 0, 0},          {IDOK, 10, 0, 0, 0, 0, 0, 0, 0},
    {IDCANCEL, 10, 0, 0, 0, 0, 0, 0, 0},         {kMgrUndo, 10, 0, 0, 0, 0, 0, 0, 0},
    {kMgrRedo, 10, 0, 0, 0, 0, 0, 0, 0},         {kMgrRightPaneLabel, 10, 0, 0, 0, 0, 0, 0, 0},
    {kMgrPresetsRadio, 10, 0, 0, 0, 0, 0, 0, 0}, {kMgrValuesRadio, 10, 0, 0, 0, 0, 0, 0, 0},
};
constexpr int kAnchorCount = sizeof gAnchors / sizeof gAnchors[0];

WFPMgr* MgrOf(HWND dlg) { return reinterpret_cast<WFPMgr*>(GetWindowLongPtr(dlg, GWLP_USERDATA)); }

RECT ItemRect(HWND dlg, int id) {
  RECT r{0, 0, 0, 0};
  GetWindowRect(GetDlgItem(dlg, id), &r);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}
void MoveItem(HWND dlg, int id, const RECT& r) {
  MoveWindow(GetDlgItem(dlg, id), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// A decimal uid: an optional "-", then digits up to the first non-digit.
int64_t ParseUid(const char* text) {
  const char* s = text;
  bool negative = *s == '-';
  if (negative) ++s;
  int64_t v = 0;
  while (*s >= '0' && *s <= '9') v = v * 10 + (*s++ - '0');
  return negative ? -v : v;
}

// The elements of a stored JSON array; null when the text is no array.
WFJson* ReadList(const VuState& state, const char* name) {
  Str text, error;
  state.GetString(name, &text, "");
  WFJson* json = WFJSONread(text.Text(), &error);
  if (json && json->ty != WFJ_array) {
    delete json;
    return nullptr;
  }
  return json;
}

void ReadState(WFPMgr* m, VuState& state) {
  state.GetInt("bothPresets", &m->bothPresets, m->bothPresets);
  state.GetI64("leftRootID", &m->leftRoot, m->leftRoot);
  state.GetI64("rightRootID", &m->rightRoot, m->rightRoot);
  state.GetPoint("panL", &m->panL, m->panL);
  state.GetPoint("panR", &m->panR, m->panR);
  state.GetPoint("panV", &m->panV, m->panV);
  const struct {
    const char* name;
    double* field;
  } fractions[] = {{"gutter_frac_pp", &m->gutterPP},
                   {"gutter_frac_pv", &m->gutterPV},
                   {"gutter_frac_nv", &m->gutterNV}};
  for (const auto& f : fractions) state.GetDouble(f.name, f.field, *f.field);
  state.GetInt("display_src", &m->displaySource, m->displaySource);

  m->exposure.Clear();
  if (WFJson* list = ReadList(state, "exposureList")) {
    for (int i = 0; i < list->Count(); ++i)
      if (list->At(i)->ty == WFJ_str) m->exposure.Add(ParseUid(list->At(i)->text));
    delete list;
  }
  m->selection.Clear();
  if (WFJson* list = ReadList(state, "selectionList")) {
    for (int i = 0; i < list->Count(); ++i) {
      if (list->At(i)->ty != WFJ_str) continue;
      WFPreset* p = TheWFPStore->FindByUid(ParseUid(list->At(i)->text));
      if (p && p->parent)
        m->selection.Add(PresetPos{p->parent->uid, p->parent->IndexOfChild(p), 0, 0});
    }
    delete list;
  }
  state.GetI64("selvalues_id", &m->valuesPresetUid, m->valuesPresetUid);
  m->valueSelection.Clear();
  if (WFJson* list = ReadList(state, "selectedValuesList")) {
    for (int i = 0; i < list->Count(); ++i)
      if (list->At(i)->ty == WFJ_dbl)
        m->valueSelection.Add(static_cast<int>(NearInt(list->At(i)->dval)));
    delete list;
  }
}

void PutJson(VuState& state, const char* name, WFJson* json) {
  Str text, error;
  int rv = WFJSONToStr(json, &text, &error);
  QM_ASSERT(rv);
  delete json;
  state.SetString(name, text.Text());
}

void SaveState(WFPMgr* m, HWND dlg) {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, dlg)) return;
  state.SetInt("bothPresets", m->bothPresets);
  state.SetI64("leftRootID", m->leftRoot);
  state.SetPoint("panL", m->panL);
  state.SetI64("rightRootID", m->rightRoot);
  state.SetPoint("panR", m->panR);
  state.SetPoint("panV", m->panV);
  state.SetDouble("gutter_frac_pp", m->gutterPP);
  state.SetDouble("gutter_frac_pv", m->gutterPV);
  state.SetDouble("gutter_frac_nv", m->gutterNV);
  state.SetInt("display_src", m->displaySource);
  Str num;
  WFJson* exposure = WFJson::NewArray();
  for (int64_t uid : m->exposure) {
    num.Printf("%lld", static_cast<long long>(uid));
    exposure->Add(nullptr, WFJson::NewStr(num));
  }
  PutJson(state, "exposureList", exposure);
  WFJson* selection = WFJson::NewArray();
  for (int i = 0; i < m->selection.Count(); ++i) {
    WFPreset* p = m->GetSelectedPreset(i);
    if (!p) continue;
    num.Printf("%lld", static_cast<long long>(p->uid));
    selection->Add(nullptr, WFJson::NewStr(num));
  }
  PutJson(state, "selectionList", selection);
  state.SetI64("selvalues_id", m->valuesPresetUid);
  WFJson* values = WFJson::NewArray();
  for (int v : m->valueSelection) values->Add(nullptr, WFJson::NewDbl(v));
  PutJson(state, "selectedValuesList", values);
}

// `place`: the stored placement, null when there is none.
void Place(WFPMgr* m, HWND dlg, const RECT* place) {
  RECT self;
  GetWindowRect(dlg, &self);
  if (place && place->right > place->left) {
    MoveWindow(dlg, place->left, place->top, place->right - place->left, place->bottom - place->top,
               TRUE);
    return;
  }
  RECT main{0, 0, 0, 0};
  if (HWND owner = m->MainWnd()) GetWindowRect(owner, &main);
  const int w = self.right - self.left, h = self.bottom - self.top;
  const int cx = (main.left + main.right) / 2, cy = (main.top + main.bottom) / 2;
  RECT r;
  r.left = main.left > cx - w / 2 ? main.left : cx - w / 2;
  r.top = main.top > cy - h / 2 ? main.top : cy - h / 2;
  r.right = main.right < r.left + w ? main.right : r.left + w;
  r.bottom = main.bottom < r.top + h ? main.bottom : r.top + h;
  if (r.right <= r.left || r.bottom <= r.top) r = RECT{r.left, r.top, r.left + w, r.top + h};
  MoveWindow(dlg, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// The history and undo buttons show their icons in place of their texts;
// each pane's history buttons are named with their pane, for a reader who
// would otherwise hear two of each ("Up" and "Up").
struct IconButton {
  int id, cell;
  const char* pane;
};
const IconButton kIconButtons[] = {
    {kMgrUndo, kIconUndo, nullptr},
    {kMgrRedo, kIconRedo, nullptr},
    {kMgrLeftBack, kIconBackwards, "left pane"},
    {kMgrLeftFwd, kIconForwards, "left pane"},
    {kMgrLeftUp, kIconUp, "left pane"},
    {kMgrRightBack, kIconBackwards, "right pane"},
    {kMgrRightFwd, kIconForwards, "right pane"},
    {kMgrRightUp, kIconUp, "right pane"},
};

void NameByPane(HWND dlg, const IconButton& b) {
  HWND button = GetDlgItem(dlg, b.id);
  if (!b.pane || !button) return;
  char caption[128] = {};
  GetWindowText(button, caption, sizeof caption);
  Str name;
  name.AppendMany(caption, " (", b.pane);
  name.Append(")");
  SetAccessibleName(button, name.Text());
}

BOOL InitDialog(HWND dlg, WFPMgr* m) {
  SetWindowLongPtr(dlg, GWLP_USERDATA, reinterpret_cast<intptr_t>(m));
  AdjustDialogOnOpen(dlg, kPresetManagerDialog);
  m->dialog = dlg;
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, kPresetManagerDialog, 0, 1, dlg);
  ReadState(m, state);
  RECT place;
  const bool placed = state.GetPlacement(&place);
  state.End();  // the store is not held while the window sets itself up

  m->view = GetDlgItem(dlg, kMgrView);
  SetWindowLongPtr(m->view, GWLP_USERDATA, reinterpret_cast<intptr_t>(m));
  m->rowHeight = m->designRowHeight;
  m->indent = m->designIndent;
  m->boxWidth = m->designBoxWidth;
  RECT vr;
  GetClientRect(m->view, &vr);
  m->W = vr.right;
  m->H = vr.bottom;
  m->offscreen.Begin(m->view);

  CaptureAnchors(gAnchors, kAnchorCount, dlg);
  for (const IconButton& b : kIconButtons) {
    GivePanelIcon(dlg, b.id, b.cell);
    NameByPane(dlg, b);
  }
  FillSourceList(dlg);
  SendDlgItemMessage(dlg, kMgrActionsList, CB_RESETCONTENT, 0, 0);
  for (const char* a : kActions)
    SendDlgItemMessage(dlg, kMgrActionsList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(a));
  SendDlgItemMessage(dlg, kMgrActionsList, CB_SETCURSEL, 0, 0);
  // The view draws both panes' presets; no caption stands beside it.
  OfferPresetRowsToReaders(m->view);

  Place(m, dlg, placed ? &place : nullptr);
  m->LayoutPaneHeaders();
  m->UpdateControls();
  m->tooltips = CreateDialogToolTips(m->scene, kTips, dlg, 0);
  DebugLog("PrepUI InitDialog about to move window\n");
  ShowWindow(dlg, SW_SHOW);
  RECT wr;
  GetWindowRect(dlg, &wr);
  DebugLog("Minimum holder size %dx%d\n", wr.right - wr.left - m->W + 120,
           wr.bottom - wr.top - m->H + 120);
  UIEventNotes::Post(kPresetManagerDialog, dlg, 4);
  return 1;
}

char* Dup(const Str& s) { return strdup(s.Text()); }

// The undo and redo buttons' tips name the step they would take; the
// answers are heap strings that the tooltip takes over.
void AnswerTip(WFPMgr*, NMTTDISPINFO* req) {
  const int id = GetDlgCtrlID(req->hdr.hwndFrom);
  Str text, extra;
  if (id == kMgrUndo || id == kMgrRedo) {
    const bool undo = id == kMgrUndo;
    Str label;
    if (undo ? TheWFPStore->DescribeUndo(&label, 0) : TheWFPStore->DescribeRedo(&label, 0)) {
      text.Printf("%s %s", undo ? "Undo" : "Redo", label.Text());
      extra = text;
    } else {
      GetToolTipText(undo ? &TheUndoButtonTip : &TheRedoButtonTip, &text, &extra);
    }
    Str key;
    if (GetShortcutText(undo ? 40008 : 40009, -1, &key)) {
      text.AppendMany("  [", key, "]");
      extra.AppendMany("  [", key, "]");
    }
  } else {
    text = "tooltip???";
  }
  req->lpszText = Dup(text);
  req->lParam = reinterpret_cast<LPARAM>(Dup(extra));
}

void OnCommand(HWND dlg, WFPMgr* m, int id, int code) {
  UIEventNotes::Post(id, dlg, 1);
  switch (id) {
    case IDOK:
      EndDialog(dlg, 1);
      break;
    case IDCANCEL:
      EndDialog(dlg, 0);
      break;
    case kMgrUndo:
      TheWFPStore->Undo(0);
      break;
    case kMgrRedo:
      if (TheWFPStore->redoable.Count() > 0) TheWFPStore->Redo();
      break;
    case kMgrSourceList: {
      LRESULT k = SendDlgItemMessage(dlg, kMgrSourceList, CB_GETCURSEL, 0, 0);
      if (k >= 0) m->displaySource = static_cast<int>(k) - 1;
      break;
    }
    case kMgrPresetsRadio:
      m->bothPresets = 1;
      m->panR.y = 0;
      m->LayoutPaneHeaders();
      break;
    case kMgrValuesRadio:
      m->bothPresets = 0;
      m->panV.y = 0;
      m->LayoutPaneHeaders();
      break;
    case kMgrLeftBack:
    case kMgrRightBack: {
      PaneHistory pane = m->Pane(id == kMgrRightBack ? 2 : 1);
      if (code == kButtRightClick)
        PaneNavigateTo(pane, 0);
      else
        PaneNavigateBack(pane);
      break;
    }
    case kMgrLeftFwd:
      PaneNavigateForward(m->Pane(1));
      break;
    case kMgrRightFwd:
      PaneNavigateForward(m->Pane(2));
      break;
    case kMgrLeftUp:
      PaneNavigateUp(m->Pane(1));
      break;
    case kMgrRightUp:
      PaneNavigateUp(m->Pane(2));
      break;
    case kMgrActionsList:
      // The drop-down reports a pick as a selection change.
      if (code == kActionsPicked || code == CBN_SELCHANGE) {
        LRESULT k = SendDlgItemMessage(dlg, kMgrActionsList, CB_GETCURSEL, 0, 0);
        m->RunAction(static_cast<int>(k));
      }
      break;
  }
  if (TheWFPMgr == m && IsWindow(dlg)) m->UpdateControls();
  UIEventNotes::Post(id, dlg, 2);
}

void OnDestroy(HWND dlg, WFPMgr* m) {
  m->offscreen.End();
  DebugLog("Closing WFPMgr\n");
  VuCache::CloseWindowState(&TheVuCache, dlg);
  UIEventNotes::Post(kPresetManagerDialog, dlg, 5);
  if (m->tooltips) DestroyWindow(m->tooltips);
  SetWindowLongPtr(dlg, GWLP_USERDATA, 0);
  if (m->view) SetWindowLongPtr(m->view, GWLP_USERDATA, 0);
  delete m;
}
}  // namespace

void PresetAlert() {
  ++PresetAlertCount;
  MessageBeep(0);
}

WFPMgr::WFPMgr(QilI* s) : scene(s), serial(gNextSerial++) {
  leftHistory.Add(0);
  rightHistory.Add(0);
  // Its own copy of the right-click menus, so that the states it sets are
  // its own.
  menuBar = LoadMenu(AppInstance, kMenuTemplate);
  contextMenu = menuBar ? GetSubMenu(menuBar, kMenuPosition) : nullptr;
  TheWFPMgr = this;
}

WFPMgr::~WFPMgr() {
  if (menuBar) DestroyMenu(menuBar);
  if (TheWFPMgr == this) TheWFPMgr = nullptr;
}

HWND WFPMgr::MainWnd() const { return scene && scene->mainWindow ? scene->mainWindow : MainWindow; }

void WFPMgr::LayoutPaneHeaders() {
  if (!dialog || !view) return;
  RECT vc;
  GetClientRect(view, &vc);
  const int w = vc.right;
  const double f = bothPresets ? gutterPP : gutterPV;
  const int split = static_cast<int>(NearInt(w * f));
  RECT left = ItemRect(dialog, kMgrLeftHeader);
  POINT viewRight{w, 0};
  MapWindowPoints(view, dialog, &viewRight, 1);
  RECT right{left.left + split, left.top, viewRight.x, left.bottom};
  if (right.right - right.left < 10 || split < 10) return;
  // The split is a view x; the header starts at the view's left edge plus
  // its own offset, so both move together.
  MoveItem(dialog, kMgrRightHeader, right);
  left.right = left.left + split;
  MoveItem(dialog, kMgrLeftHeader, left);
  const int pairs[3][2] = {
      {kMgrLeftBack, kMgrRightBack}, {kMgrLeftFwd, kMgrRightFwd}, {kMgrLeftUp, kMgrRightUp}};
  for (const auto& p : pairs) {
    RECT r = ItemRect(dialog, p[0]);
    OffsetRect(&r, split, 0);
    MoveItem(dialog, p[1], r);
  }
  RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void WFPMgr::UpdateControls() {
  if (!dialog) return;
  auto limit = [&](int n) {
    int v = rowHeight > 0 ? H / rowHeight : 0;
    return n > v ? (v - n) * rowHeight : 0;
  };
  const int rowLimit = limit(rows.Count());
  if (panL.y < rowLimit) panL.y = rowLimit;
  if (bothPresets) {
    if (panR.y < rowLimit) panR.y = rowLimit;
  } else {
    WFPreset* s = GetSingleSelected();
    int vl = s ? limit(s->ValueCount()) : rowLimit;
    if (panV.y < vl) panV.y = vl;
  }
  SendDlgItemMessage(dialog, kMgrSourceList, CB_SETCURSEL, displaySource + 1, 0);
  SendDlgItemMessage(dialog, kMgrPresetsRadio, BM_SETCHECK, bothPresets == 1, 0);
  SendDlgItemMessage(dialog, kMgrValuesRadio, BM_SETCHECK, bothPresets == 0, 0);
  EnableWindow(GetDlgItem(dialog, kMgrLeftBack), leftPos > 0);
  EnableWindow(GetDlgItem(dialog, kMgrLeftFwd), leftPos < leftHistory.Count() - 1);
  EnableWindow(GetDlgItem(dialog, kMgrRightBack), bothPresets && rightPos > 0);
  EnableWindow(GetDlgItem(dialog, kMgrRightFwd),
               bothPresets && rightPos < rightHistory.Count() - 1);
  Str name;
  WFPreset::GetFullName(PaneRoot(1), &name);
  SetDlgItemText(dialog, kMgrLeftHeader, name);
  name.Empty();
  if (bothPresets) {
    WFPreset::GetFullName(PaneRoot(2), &name);
  } else if (WFPreset* s = GetSingleSelected()) {
    Str full;
    s->GetFullName(&full);
    name.AppendMany("Values: ", full);
  }
  SetDlgItemText(dialog, kMgrRightHeader, name);
  Redraw();
}

void FillSourceList(HWND dlg) {
  SendDlgItemMessage(dlg, kMgrSourceList, CB_RESETCONTENT, 0, 0);
  SendDlgItemMessage(dlg, kMgrSourceList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("(Any)"));
  for (int i = 0; i < TheWFPStore->NSource(); ++i)
    SendDlgItemMessage(dlg, kMgrSourceList, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(TheWFPStore->Source(i)->name.Text()));
}

INT_PTR PresetManagerDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  WFPMgr* m = MgrOf(dlg);
  if (msg == WM_INITDIALOG) return InitDialog(dlg, reinterpret_cast<WFPMgr*>(lParam));
  if (!m) return 0;
  INT_PTR answer = 0;
  if (msg != WM_PAINT && HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_SIZE:
      DebugLog("\nWFPMgr WM_SIZE %dx%d\n", LOWORD(lParam), HIWORD(lParam));
      ApplyAnchors(gAnchors, kAnchorCount, dlg);
      m->LayoutPaneHeaders();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(dlg, &ps);
      EndPaint(dlg, &ps);
      return 1;
    }
    case WM_CLOSE:
      PostMessage(dlg, WM_COMMAND, IDOK, 0);
      return 1;
    case WM_NOTIFY: {
      auto* req = reinterpret_cast<NMTTDISPINFO*>(lParam);
      if (req && req->hdr.code == kTipGetDispInfo) AnswerTip(m, req);
      return 0;
    }
    case WM_COMMAND:
      OnCommand(dlg, m, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case kMsgSaveWindowState:
      SaveState(m, dlg);
      return 0;
    case kMsgPanelRefresh:
      m->UpdateControls();
      return 0;
    case WM_DESTROY:
      OnDestroy(dlg, m);
      return 0;
  }
  return 0;
}

void OpenPresetManager(QilI* scene, HWND parent) {
  RegisterPresetManagerView();
  WFPMgr* m = new WFPMgr(scene);
  TheWFPStore->DlgStart(WFP_BEGIN_TAG);
  INT_PTR r = DialogBoxParam(AppInstance, kPresetManagerDialog, parent, PresetManagerDlgProc,
                             reinterpret_cast<LPARAM>(m));
  QM_ASSERT(!TheWFPStore->holding);
  if (r == 0) TheWFPStore->DlgCancel(WFP_BEGIN_TAG);
}

// ---- the source actions ----

namespace {
bool ValidSource(int s) { return s >= 0 && s < TheWFPStore->NSource(); }

void Failure(HWND dlg, const char* caption, const Str& error) {
  MessageBox(dlg, error.Text(), caption, 0x30);
}

void SaveToFile(HWND dlg, int s, int linkCopyMode) {
  Str path;
  if (!RunFileDialogStr(1, &path, 260, "JSON file\0*.json\0\0", "Save preset to file", dlg, -1))
    return;
  Str error;
  if (!TheWFPStore->WriteSourceFile(linkCopyMode, s, path, nullptr, &error, 0))
    Failure(dlg, "FAILURE saving source presets", error);
}

void AddLibrary(HWND dlg, bool create) {
  Str path;
  if (!RunFileDialogStr(create ? 1 : 0, &path, 260, "JSON file\0*.json\0\0",
                        create ? "Create new empty preset library" : "Add preset library", dlg, -1))
    return;
  Str error;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  int src = TheWFPStore->AddSource(nullptr, path, &error);
  if (ValidSource(src)) TheWFPStore->Source(src)->SetLocked(create ? 0 : 1);
  TheWFPStore->RecordCurrentSources();
  FillSourceList(dlg);
  TheWFPStore->Accept(create ? "Create new preset source library" : "Add preset source library");
  bool show = !error.IsEmpty() && !(create && strstr(error.Text(), "Couldn't open preset file."));
  if (show) MessageBox(dlg, error.Text(), "ERROR loading source presets", 0x30);
}
}  // namespace

void WFPMgr::RunAction(int action) {
  HWND dlg = dialog;
  EnableWindow(dlg, FALSE);
  const int s = displaySource;
  const bool valid = ValidSource(s);
  Str error;
  switch (action) {
    case 1:
      if (valid) {
        Str text;
        TheWFPStore->DescribeSource(s, &text);
        MessageBox(dlg, text.Text(), "Quillmere", 0x40);
      }
      break;
    case 2:
      if (!valid) break;
      if (s == WFSRC_BUILTIN) {
        PresetAlert();
        break;
      }
      TheWFPStore->Begin(WFP_BEGIN_TAG);
      TheWFPStore->SetSourceLocked(s, 0);
      TheWFPStore->Accept("Unlock source");
      break;
    case 3:
      if (!valid) break;
      if (!TheWFPStore->Source(s)->locked && !TheWFPStore->SaveSource(s, &error))
        Failure(dlg, "FAILURE saving source", error);
      TheWFPStore->Begin(WFP_BEGIN_TAG);
      TheWFPStore->Source(s)->SetLocked(1);
      TheWFPStore->Accept("Lock source");
      break;
    case 4:
      if (!valid) break;
      TheWFPStore->Begin(WFP_BEGIN_TAG);
      if (TheWFPStore->ReloadSource(s, &error)) {
        if (TheWFPStore->Source(s)->ChildCount() > 0) SyncPrefsWithBuiltin(s);
        TheWFPStore->Accept("Reload source");
      } else {
        TheWFPStore->Cancel();
        Failure(dlg, "FAILURE reloading source", error);
      }
      break;
    case 5:
      if (valid && !TheWFPStore->SaveSource(s, &error))
        Failure(dlg, "FAILURE saving source", error);
      break;
    case 6:
    case 7:
      if (valid) SaveToFile(dlg, s, action == 7 ? 1 : 0);
      break;
    case 8:
    case 9:
      AddLibrary(dlg, action == 8);
      break;
    case 10:
      if (s < WFSRC_OTHER || !valid) {
        PresetAlert();
        break;
      }
      if (MessageBox(dlg,
                     "This will unload the source library, possibly affecting other presets that "
                     "might refer to preferences in it. It won't delete the file itself. Proceed?",
                     "About to delete preset source library.", 0x21) == IDOK) {
        TheWFPStore->Begin(WFP_BEGIN_TAG);
        TheWFPStore->root.DeleteChild(s);
        TheWFPStore->RecordCurrentSources();
        TheWFPStore->Accept("Delete preset source library");
        FillSourceList(dlg);
        if (displaySource >= TheWFPStore->NSource()) displaySource = -1;
      }
      break;
  }
  UpdateControls();
  EnableWindow(dlg, TRUE);
  SendDlgItemMessage(dlg, kMgrActionsList, CB_SETCURSEL, 0, 0);
}
