// The layout manager: the modal "Viewport Layout Manager" (dialog 126) in
// which the scene's viewport layouts are picked, renamed, duplicated and
// deleted, their panes split, deleted, retyped and resized by dragging the
// gutters on the "VuMgr" canvas, and the whole set loaded from or saved as a
// preset collection. Every edit is written into the scene source's layout
// set at once as one undo step of the preset store (the dialog's Undo and
// Redo step through that history, not the scene's). Main thread only.
#pragma once

#include <array>
#include <vector>

#include "core/base/str.h"
#include "core/base/win32.h"


class QilI;

constexpr int kLayoutMgrDialog = 126, kPaneTypeDialog = 127, kLayoutNameDialog = 128;
enum : int {
  IDC_PREP_UNDO = 1406,
  IDC_PREP_REDO = 1407,
  IDC_VM_DUPL = 1190,
  IDC_VM_DEL = 1191,
  IDC_VM_SPLITH = 1192,
  IDC_VM_SPLITV = 1193,
  IDC_VM_DELWND = 1194,
  IDC_VM_VPT = 1188,
  IDC_VM_RESET = 1195,
  IDC_VM_SAVE = 1196,
  IDC_VM_LNAME = 1198,
  kLayoutBox = 1123,  // IDC_PB_VIEW, the id of the toolbar's layout box too
};

// One per open dialog, owned by OpenLayoutManager.
struct LayoutManager {
  QilI* scene = nullptr;
  HWND dialog = nullptr, canvas = nullptr, tooltip = nullptr;
  int largeFont = 0;
  Str edited;         // the layout shown on the canvas and in the name box
  int selected = -1;  // pane, -1 none
  int dragMode = 0;   // 0 none, 1 vertical gutter, 2 horizontal, 3 both
  POINT dragStart{0, 0};
  HCURSOR savedCursor = nullptr;
};

// Runs dialog 126 on the scene's layouts, then switches the view area to the
// layout it ended on and refreshes the toolbar.
void OpenLayoutManager(QilI* scene, HWND parent);
// The window class "VuMgr" of the canvas.
void RegisterVuMgr();
// The manager of the open dialog, or null.
LayoutManager* OpenLayoutManagerRecord();

// Bit 1: x within 3 pixels of an interior vertical edge of some pane; bit 2:
// y likewise of a horizontal one. 0 without a layout or panes.
int HitTestGutter(const LayoutManager* m, int x, int y);
// Splits the selected pane (the only one when none is selected) into top
// and bottom, or left and right, inside the caller's store transaction.
void SplitPane(LayoutManager* m, int horizontal);
// Refills the name box from the layout set.
void FillLayoutCombo(LayoutManager* m);
// The pixel rectangle of a placement (left, top, right, bottom fractions)
// on a w x h canvas: each coordinate to the nearest pixel.
RECT PanePixels(const double* placement, int w, int h);

// The canvases' drag rules, shared with the older build's layout list.
// A pane's placement: left, top, right, bottom fractions.
using PanePlacement = std::array<double, 4>;
// GutterBits: bit 1 when x lies within 3 pixels of an interior left or
// right edge, bit 2 likewise for y and the top and bottom edges.
int GutterBits(const std::vector<PanePlacement>& places, int w, int h, int x, int y);
// A drag from `press` to `mouse` on a w x h canvas: interior edges within
// the gutter of the press move to the mouse (with `individual`, only those
// of panes under the press). Refused, leaving the placements as they were,
// when a shrinking pane would fall below a tenth of the canvas (8 pixels
// with `control`) or two panes would overlap; true when they moved.
// The canvas's picture: light grey, each pane white inside its gutters with
// its type's name, the selected one outlined.
void PaintLayoutPanes(HDC dc, const RECT& client, const std::vector<PanePlacement>& places,
                      const std::vector<int>& kinds, int selected, HGDIOBJ font);
// The cursor of a gutter drag: 1 left-right, 2 up-down, 3 both ways.
HCURSOR DragCursor(int mode);
bool DragPaneEdges(std::vector<PanePlacement>* places, int w, int h, POINT press, POINT mouse, bool individual,
                   bool control);

