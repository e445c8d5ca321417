// Viewport layouts: the layout set ("Viewport Layouts", a child of the
// scene source's "Current"), its layouts ("ViewLayout" presets named by the
// user) and their panes (WFVT_octet values named by the pane type: the
// placement in doubles 0-3, the saved placement in 4-7, as fractions of the
// view area). ViewLayouts is the cursor through which layouts are read and
// written; changes need an open store transaction. Also the safe-area
// rectangles the camera views draw. Main thread only.
#pragma once

#include "core/base/str.h"

class WFPreset;

constexpr int kPaneTypeCount = 27;

struct PaneType {
  const char* stored;   // the value name of a pane (matched ignoring case)
  const char* display;  // shown in the layout manager
  int single;           // at most one such pane in a layout
  const char* windowClass;
  int param;  // creation parameter of the pane's window
};
extern const PaneType kPaneTypes[kPaneTypeCount];
// The type of a pane value name: the first stored name equal ignoring
// case; 0 when none is.
int PaneTypeOfName(const char* name);

struct ViewPane {
  int type = 0;
  double placement[4] = {0, 0, 0, 0};  // left, top, right, bottom
  double saved[4] = {0, 0, 0, 0};      // what restoring the placements gives
};

struct ViewLayouts {
  int source = -1;             // source of the layout set; 3 the scene's
  WFPreset* set = nullptr;     // the layout set; null when there is none
  WFPreset* layout = nullptr;  // the current layout of the pane operations

  // The scene source's layout set, created where the store allows.
  static void Open(ViewLayouts* c);
  // Any layout set (a saved collection); the source by climbing to the root.
  static void Attach(ViewLayouts* c, WFPreset* preset);
  static int FindLayout(const ViewLayouts* c, const char* name);
  static WFPreset* SelectLayout(ViewLayouts* c, const char* name);
  static void GetLayoutName(const ViewLayouts* c, int index, Str* out);
  static const char* LayoutName(const ViewLayouts* c, int index);
  static int LayoutCount(const ViewLayouts* c);
  // Appends a new empty layout and makes it current; needs a set.
  static int AddLayout(ViewLayouts* c, const char* name);

  // Pane operations on the current layout. Outside the scene source the
  // saved placement is always the placement.
  static bool GetPane(const ViewLayouts* c, int index, ViewPane* out);
  static int GetPaneType(const ViewLayouts* c, int index);
  static int PaneCount(const ViewLayouts* c);
  static void SetPane(ViewLayouts* c, int index, const ViewPane& pane);
  static int AppendPane(ViewLayouts* c, int type, const double* placement, const double* saved);
  // The panes of dst's current layout replaced by src's.
  static void CopyPanes(ViewLayouts* dst, const ViewLayouts* src);
  // dst's whole layout set replaced by a copy of src's, every pane's saved
  // placement equal to its placement. Nothing when both name one set.
  static void CopyFrom(ViewLayouts* dst, const ViewLayouts* src);
};

// Safe area `index` of the "Safe Areas" holder: "x0", "y0", "x1", "y1" in
// percent of the image. `out` is first the empty box (1e30, 1e30, -1e30,
// -1e30) and keeps its edge for every value that is absent; false for a
// null holder or an index out of range.
bool GetSafeAreaRect(const WFPreset* holder, int index, double* out);
// The same as 1 or 0.
int ReadSafeArea(const WFPreset* holder, int index, double* out);
