// The older build's viewport layouts: a list in memory read from and
// written to "layout14.ini" (the user's, or the factory one in the support
// folder), and the edits its layout manager makes to a working copy:
// splitting, deleting and retyping panes and dragging the gutters between
// them by the same rules as the newer manager's canvas. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/base/win32.h"
#include "legacy/layoutfile.h"

namespace legacy {

// The process-wide list and the main window's index of its layout.
std::vector<LayoutEntry>& LayoutList();
int& CurrentLayoutIndex();

std::string UserLayoutFile();
std::string FactoryLayoutFile();
// Reads the user's file (the factory one with `factory`, or when the
// user's cannot be opened). The list is replaced only when at least one
// layout was read, so a damaged file never leaves it empty; the current
// index is kept inside the list. True when replaced.
bool LoadLayoutList(bool factory);
// Writes the list to the user's file through a temporary one; a failure is
// reported over `owner`. True when written.
bool SaveLayoutList(HWND owner);

// Pane kinds a layout may hold more than once (bit mask over the kinds).
constexpr unsigned kRepeatablePanes = 0x6001C7E;
bool IsRepeatablePane(int kind);

// The working copy of one manager run.
struct LayoutEditor {
  std::vector<LayoutEntry> working;
  int selectedLayout = 0;
  int selectedPane = -1;
  std::vector<LayoutPane> dragBackup;
  int dragMode = 0;  // 0 none, 1 vertical gutter, 2 horizontal, 3 both
  POINT last{0, 0};

  LayoutEntry* Layout();
  // Splits the selected pane in two at its middle (top and bottom with
  // `horizontal`); the new half is "Front" when its kind may not repeat.
  void SplitPane(bool horizontal);
  // Not the last pane of a layout; the selection stays inside the list.
  void DeletePane();
  // Not the last layout.
  void DeleteLayout();
  // False (nothing changes) when the kind may not repeat and another pane
  // of the layout has it.
  bool SetPaneKind(int kind);
  // Every pane of the layout back to its rectangle as read.
  void RestoreSaved();
  // The gutters near (x, y) on a w x h canvas, bits 1 and 2.
  int Gutters(int w, int h, int x, int y);
  // Moves the gutters from `last` to (x, y) unless the shared rules refuse;
  // `last` follows the mouse either way. True when the panes moved.
  bool DragTo(int w, int h, POINT to, bool individual, bool control);
};

}  // namespace legacy
