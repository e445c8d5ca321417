// The preset manager ("Workflow Presets Manager"): the modal window in
// which the user browses and edits the whole preset store. One WFPMgr
// object is behind the window (dialog 265) and its view (class
// "WFPMgrView", control 2527); it keeps the panes, the selection, the
// exposure list, the drag state and the view's metrics.
//
// The window runs inside one dialog span of the store, so Cancel takes back
// everything done in it. Every store change made in it is its own store
// transaction with a user-visible label; selection changes are recorded in
// those transactions too (WFPUndo*Selected*), so they undo with the edits.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/undo.h"
#include "core/base/win32.h"
#include "scene/offscreen.h"
#include "ui/panels/tooltip.h"
#include "ui/vucache.h"

class QilI;
class WFPreset;

// Dialog 265 and its controls.
enum {
  kPresetManagerDialog = 265,
  kMgrView = 2527,
  kMgrSourceList = 2528,
  kMgrActionsList = 2539,
  kMgrLeftBack = 2534,
  kMgrLeftFwd = 2535,
  kMgrLeftUp = 2540,
  kMgrLeftHeader = 2533,
  kMgrRightBack = 2537,
  kMgrRightFwd = 2538,
  kMgrRightUp = 2541,
  kMgrRightHeader = 2536,
  kMgrUndo = 1406,
  kMgrRedo = 1407,
  kMgrRightPaneLabel = 2532,
  kMgrPresetsRadio = 2530,
  kMgrValuesRadio = 2531,
};
// Private messages (and the view cache's kMsgSaveWindowState): the wheel over the
// view (from the main window), a request for the window's context menu, the
// panels' refresh, and the Actions list's pick.
constexpr UINT kMsgViewWheel = 3840;
constexpr UINT kMsgContextMenuRequest = 3872;
constexpr UINT kMsgPanelRefresh = 4013;
constexpr WORD kActionsPicked = 999;

// Context menu commands.
enum {
  kCmdDiscloseAll = 40755,
  kCmdUndiscloseAll = 40756,
  kCmdLocked = 40757,
  kCmdRename = 40758,
  kCmdDescription = 40759,
  kCmdMakeSelfContained = 40760,
  kCmdCopy = 40766,
  kCmdCut = 40768,
  kCmdPaste = 40769,
  kCmdDelete = 40772,
  kCmdSaveSelected = 40776,
  kCmdSaveSelectedComplete = 40777,
  kCmdSelectBuiltin = 40780,
  kCmdSelectFacility = 40781,
  kCmdSelectUser = 40783,
  kCmdSelectScene = 40784,
  kCmdPasteSelfContained = 40790,
  kCmdDeleteSelectedValues = 40792,
  kCmdDeleteUnselectedValues = 40793,
  kCmdGoBack = 40795,
  kCmdGoForward = 40796,
  kCmdGoUp = 40797,
  kCmdNewFolder = 40798,
  kCmdPasteLinks = 40799,
};

// A preset by its place in the tree: a linked preset shown under several
// parents has one position per place. Only the parent uid and the index
// identify a selection entry.
struct PresetPos {
  int64_t parentUid;
  int index;
  int depth;
  int row;
};

// Drag modes of the view.
enum {
  kDragNone = 0,
  kDragPresets = 1,
  kDragValues = 2,
  kDragGutterPresets = 20,
  kDragGutterValues = 21,
  kDragGutterNames = 22,
  kPanLeft = 30,
  kPanRight = 31,
  kPanValues = 32,
  kSweepPresets = 40,
  kSweepValues = 41,
};

// One browsing history of a pane.
struct PaneHistory {
  int64_t* root;
  Tab<int64_t>* history;
  int* position;
};
void PaneNavigateTo(PaneHistory pane, int64_t uid);
void PaneNavigateUp(PaneHistory pane);
void PaneNavigateForward(PaneHistory pane);
void PaneNavigateBack(PaneHistory pane);

class WFPMgr : public TTipBase {
 public:
  // Takes the context menu when a scene interface object is given (or, in
  // tests, when asked) and becomes the open manager.
  explicit WFPMgr(QilI* scene);
  ~WFPMgr() override;  // clears the open-manager pointer
  int GetTipText(HWND wnd, POINT pt, Str* out) override;

  // ---- the window (wfpmgr.cpp) ----
  void LayoutPaneHeaders();
  void UpdateControls();
  HWND MainWnd() const;
  void RunAction(int action);

  // ---- selection, exposure and history (wfpmgrsel.cpp) ----
  WFPreset* FindPreset(const PresetPos& pos) const;
  int CheckPosition(const PresetPos& pos) const;
  WFPreset* GetSelectedPreset(int i) const;
  WFPreset* GetSelectedParent(int i) const;
  int GetSelectedIndex(int i) const;
  WFPreset* GetSingleSelected() const;
  bool IsSelected(const PresetPos& pos) const;
  bool IsValuesPresetSelected() const;
  bool IsValueSelected(int value) const;
  bool IsExposed(const WFPreset* p) const;
  // Recorded: each runs inside a store transaction.
  void SetSelected(const PresetPos& pos, bool select);
  void ClearSelection();
  void SetValuesPreset(int64_t uid);
  void SetValueSelected(int value, bool select);
  void ClearSelectedValues();
  // Not recorded.
  void SetExposed(const WFPreset* p, bool expose);
  void SetExposedTree(const WFPreset* p, bool expose);
  void PruneSelection();
  void DeleteValues(bool selected);
  PaneHistory Pane(int pane);  // 1 left, 2 right

  // ---- the view (wfpmgrview.cpp) ----
  LRESULT HandleViewMessage(UINT msg, HWND wnd, WPARAM wParam, LPARAM lParam);
  int HitZone(int x) const;
  int HitRow(POINT pt, int* part, int* dropPos);
  // WM_CONTEXTPOINT: the keyboard's context menu opens on the left pane's
  // first selected row where it shows, else below the rows (a press there
  // changes no selection), else at the view's centre.
  LRESULT ContextPoint(LPARAM lParam);
  void BuildRows(int pane);
  int ScrollLimit(int zone, int* visible, int* count);
  // Up, Down, Home, End and Space on the rows of the pane under the mouse:
  // a single selection steps, or goes to the first or last row; with none
  // the first row is chosen (the last for End). The row chosen scrolls
  // into view.
  void StepSelection(WPARAM key);
  void OnWheel(int delta);
  void PaintView(HWND wnd);
  // `icons` holds the disclosure strip (hidden cell, then exposed cell).
  void DrawPane(HDC dc, const RECT& pane, int panY, HDC icons, int pane_);
  void AddRows(WFPreset* parent, int index, int depth);
  POINT* PanOfZone(int zone);
  int SplitX() const;                        // the left pane's right edge
  WFPreset* ShownPreset(WFPreset* p) const;  // a resolving link's target
  WFPreset* PaneRoot(int pane) const;
  void Redraw();
  // Mouse (the view's own handling).
  void OnLButtonDown(WPARAM keys, POINT pt);
  void StartItemDrag(int mode, POINT pt);
  void OnMouseMove(WPARAM keys, POINT pt);
  void OnLButtonUp(WPARAM keys, POINT pt);
  void OnLButtonDblClk(POINT pt);
  void OnRButtonOrCaptureLost(UINT msg, POINT pt);
  bool AutoScrollDrag(int x, int y);
  bool DropPresets(WPARAM keys, bool testOnly);
  bool DropValues(bool testOnly);
  void EndDragCursor();
  void RenamePreset(WFPreset* p, int line);
  // The single selected preset becomes the values preset when it is not.
  void FollowSingleSelected();
  // One step each: only this preset, or only this value, selected.
  void SelectOnly(const PresetPos& pos);
  void SelectOnlyValue(int value);

  // ---- the context menu (wfpmgrcmd.cpp) ----
  void UpdateContextMenu();
  void OnViewCommand(HWND view, int id);

  // Fields.
  int designRowHeight = 16, designIndent = 20, designBoxWidth = 16;
  QilI* scene;
  HWND dialog = nullptr;
  HWND view = nullptr;
  HWND tooltips = nullptr;
  HMENU menuBar = nullptr;  // owned: the loaded menu template
  HMENU contextMenu = nullptr;
  int bothPresets = 0;
  POINT panL{0, 0}, panR{0, 0}, panV{0, 0};
  double gutterPP = 0.5, gutterPV = 0.4, gutterNV = 0.7;
  int displaySource = -1;
  Tab<PresetPos> selection;
  Tab<int64_t> exposure;
  int64_t valuesPresetUid = 0;
  Tab<int> valueSelection;
  int64_t leftRoot = 0;
  Tab<int64_t> leftHistory;
  int leftPos = 0;
  int64_t rightRoot = 0;
  Tab<int64_t> rightHistory;
  int rightPos = 0;
  int rowHeight = 16, indent = 20, boxWidth = 16;
  int W = 0, H = 0;
  int dragMode = kDragNone;
  int moved = 0;
  double pressTime = 0;
  POINT press{0, 0};
  double savedFraction = 0;
  POINT savedPan{0, 0};
  int sweepAnchor = 0;
  int dropRow = -1, dropZone = 0, dropIndex = -1;
  POINT menuPoint{0, 0};
  int menuRow = -1, menuZone = 0, menuPart = 0;
  OffscreenDC offscreen;
  Tab<PresetPos> rows;
  int rowsPane = 0;
  POINT mouse{0, 0};  // client point of the last mouse message
  HCURSOR savedCursor = nullptr;
  int64_t serial;  // tells a later manager at the same address apart
};

// The open manager, or null.
extern WFPMgr* TheWFPMgr;

// Opens the manager modally over `parent` and returns when it is closed.
void OpenPresetManager(QilI* scene, HWND parent);
INT_PTR PresetManagerDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
void FillSourceList(HWND dialog);
void RegisterPresetManagerView();
LRESULT PresetManagerViewProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The view reads to a screen reader as the list "Presets" of the left
// pane's rows, each selected as drawn.
void OfferPresetRowsToReaders(HWND view);
// True when `p`, its followed link target or a descendant has the uid;
// depth 100 or more counts as true.
bool PresetContains(const WFPreset* p, int64_t uid, int depth);
// Refusals play the user's alert sound; counted for tests.
void PresetAlert();
extern int PresetAlertCount;

// The selection records.
class WFPUndoAddSelected : public IUndo {
 public:
  WFPUndoAddSelected(WFPMgr* m, int pos) : mgr(m), serial(m->serial), position(pos) {}
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;  // "PresetAddSelected"
  int64_t Size() override { return sizeof *this; }
  WFPMgr* mgr;
  int64_t serial;
  int position;
  PresetPos entry{};
};
class WFPUndoRemSelected : public IUndo {
 public:
  WFPUndoRemSelected(WFPMgr* m, int pos, const PresetPos& e)
      : mgr(m), serial(m->serial), position(pos), entry(e) {}
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;  // "PresetRemSelected"
  int64_t Size() override { return sizeof *this; }
  WFPMgr* mgr;
  int64_t serial;
  int position;
  PresetPos entry;
};
class WFPUndoClearSelected : public IUndo {
 public:
  WFPUndoClearSelected(WFPMgr* m, const Tab<PresetPos>& before)
      : mgr(m), serial(m->serial), copy(before) {}
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;  // "PresetClearSelected"
  int64_t Size() override { return sizeof *this; }
  WFPMgr* mgr;
  int64_t serial;
  Tab<PresetPos> copy;
};
class WFPUndoSelectedValues : public IUndo {
 public:
  WFPUndoSelectedValues(WFPMgr* m, int64_t uid, const Tab<int>& before)
      : mgr(m), serial(m->serial), uidBefore(uid), before(before) {}
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;  // "PresetSelectedValues"
  int64_t Size() override { return sizeof *this; }
  WFPMgr* mgr;
  int64_t serial;
  int64_t uidBefore, uidAfter = 0;
  Tab<int> before, after;
};
