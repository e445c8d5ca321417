// The Hierarchy View: the hierarchy tree in a window of class "HierView",
// floating ("Hierarchy View", from the main menu) or as the control of the
// "Hierarchy" panel (compact: rows without annotations). Rows are 16 pixels
// high and indented 16 per level; at the right each row has its
// visibility, colour, export and lock columns, and a scroll bar of 12
// pixels takes the rightmost strip while the tree is taller than the
// window. The middle button pans (with CONTROL it scrubs time), the wheel
// scrolls by rows; the left button selects, toggles, renames and drags rows
// onto new owners, each change one undo step. Main thread only.
#pragma once

#include "core/base/win32.h"
#include "tracker/hiertree.h"
#include "ui/rscroll.h"
#include "ui/timescrub.h"

class OffscreenDC;
class QilI;
class Str;

constexpr int IDM_LAUNCH_HIERVIEW = 40585;
constexpr int IDC_HIER_HIERVIEW = 2246;
constexpr int IDD_HIERVIEW_PANEL = 229;
// The wheel input the main window re-sends to the window under the cursor.
constexpr UINT kHierWheelMessage = 3840;

// Hit-test parts of a row.
enum : int {
  kHierPartExpand = 1,
  kHierPartVisibility = 2,
  kHierPartColor = 4,
  kHierPartLock = 8,
  kHierPartName = 16,
  kHierPartExport = 32,
};

// Services of higher floors, installed at start-up: the UI fonts (style bit
// 0 bold, bit 1 italic), the name dialog and the main title. Without them
// the default font is used, names cannot be edited and the title stays.
struct HierViewHooks {
  HFONT (*font)(int style) = nullptr;
  bool (*nameDialog)(HWND owner, const char* title, Str* text) = nullptr;
  void (*updateTitle)(QilI* scene) = nullptr;
  // Fits the time bar's zoom to the active shot after a switch that does
  // not keep it.
  void (*refitTimeBar)(QilI* scene) = nullptr;
  // Refreshes the main toolbar after a drop changed owners (rebuild 1).
  void (*updateToolbar)(QilI* scene, int rebuild) = nullptr;
  // Gives the "Hierarchy" panel the UI font and its texts' translation as
  // it opens (template 229).
  void (*adjustDialog)(HWND dialog, int templateId) = nullptr;
};
void InstallHierViewHooks(const HierViewHooks& hooks);

class HierView : public RScroll, public TimeScrub {
 public:
  HierView(QilI* scene, HWND window);
  ~HierView() override;

  LRESULT HandleMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  int BuildTree();
  // The row under a client point and its parts (kHierPart...), or null.
  HierNode* HitTest(POINT p, int* parts);
  // The right end of the row area: the client width less the scroll bar
  // while it is shown.
  int RowRight();
  void OnWheel(int delta);
  void Paint(HWND window);

  // RScroll
  int ScrollPosition() override { return -pan.y; }
  int VisibleHeight() override;
  int RebuildContentHeight() override { return ContentHeight(); }
  int ContentHeight() override { return CountHierRows(TimeScrub::scene) * rowHeight; }
  int ScrollStep() override { return 16; }
  RECT StripRect() override;
  void SetScrollPosition(int p) override { pan.y = -p; }
  void RedrawNow() override;
  // TimeScrub
  int GetFrame() override;
  void SetFrame(int frame) override;
  void Refresh() override;

  // Left-button commands (hiercmds.cpp).
  void OnLButtonDown(WPARAM keys, POINT p);
  void OnDragMove(WPARAM keys, POINT p);
  void OnLButtonUp(WPARAM keys, POINT p);
  void OnDoubleClick(POINT p);
  void CancelDrag();
  void SelectByColor(HierNode* row, int keys);

  QilI* Scene() { return TimeScrub::scene; }

  HWND hwnd;
  int floating = 0;
  int cursorVariant = 0;
  int compact = 0;
  HierNode root;
  int rows = 0;
  int rowHeight = 16, indent = 16, iconColumn = 16;
  OffscreenDC* offscreen = nullptr;
  int width = 0;
  int mouseMode = 0;  // 0 none, 1 dragging rows, 2 panning, 55 time scrub
  int dropAccepted = 0;
  POINT pan{0, 0};
  POINT panAtPress{0, 0};
  POINT pressPoint{0, 0};
  int dropTarget = -1;
  HCURSOR savedCursor = nullptr;
};

void RegisterHierViewClass();
LRESULT HierViewWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// The menu command: toggles with preference only1Misc, else opens one more
// floating view at its stored placement (280 × 600 without one).
HWND OpenHierarchyView(QilI* scene);
// The dialog procedure of the "Hierarchy" panel (IDD_HIERVIEW_PANEL).
INT_PTR HierPanelDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// The view of a "HierView" window, or null.
HierView* HierViewOf(HWND window);
// Process-wide remainder of wheel deltas below a whole step of 120.
extern int HierWheelRemainder;
