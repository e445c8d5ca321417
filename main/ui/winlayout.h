// Pieces of the main window's layout: the names its layout file gives the
// main window's children, their natural sizes, the size expressions and the
// cut of a rectangle by a split element. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;
class Str;

// What the layout asks of the floors above, installed at start-up; null
// ones answer as if there were no rooms and no tabs.
struct LayoutHooks {
  // The current room's name, empty when none (the room manager's).
  void (*currentRoomName)(QilI* scene, Str* out) = nullptr;
  // The sum of the room tab bar's tab widths.
  int (*roomTabsWidth)(QilI* scene, HWND tabBar) = nullptr;
};
void InstallLayoutHooks(const LayoutHooks& hooks);

struct LayoutSize {
  int width = 0;
  int height = 0;
};

// The child named in the layout file ("toptab", "toolbar", "unredo",
// "support", "selector", "panel", "playbar", "timebar", "content",
// "status", "error"), or null. The open docked panel stands for its carrier.
HWND LayoutWindowByName(QilI* scene, const char* name);
// The window's client size; (0, 0) for no window. The room tab bar is as
// wide as its tabs; the play bar's size is measured once per process (again
// while it measures 0 wide).
LayoutSize LayoutNaturalSize(QilI* scene, const char* name);
// The size conditions of expressions: "unredo", "panel", "playbar",
// "timebar"; any other name is false.
bool LayoutSizeCondition(QilI* scene, const char* name);
// Terms joined by + and -, each a number, "this" (the size of r) or a window
// name, optionally with ?condition or ~condition; %percent scales the sum so
// far. Blanks are ignored. Example: toolbar+unredo?unredo-4.
LayoutSize EvalLayoutSize(QilI* scene, const char* expression, const RECT& r);

// Cuts r for a split element: side "left" and "top" give `first` the size,
// "right" and "bottom" give it to `second`; the gutter lies between. Any
// other side leaves both parts r.
void SplitLayoutRect(const RECT& r, const char* side, int size, int gutter, RECT* first, RECT* second);
// The size a split's "frac" percentage gives along the cut.
int LayoutFracSize(const RECT& r, const char* side, int gutter, double percent);

class XmlNode;

// Whether the condition attributes of a Layout or ifelse element hold for r.
// Room conditions never hold while no room is known.
bool LayoutConditionsMet(QilI* scene, const XmlNode* element, const RECT& r);
// Lays the element out into r. With `out`, only asks where the view area
// goes: nothing moves (hide attributes still hide). `tagged` elements are
// looked up in the scene's layout document. A split or ifelse element
// without exactly two children places nothing below it, nor does a tagged
// element nested too deep (one that names itself); the answer is false when
// any element reached was such a one.
bool LayoutElement(QilI* scene, const XmlNode* element, RECT r, RECT* out);
// Whether every split and ifelse element the element can reach has exactly
// two children and every tagged one it reaches ends.
bool LayoutIsWhole(QilI* scene, const XmlNode* element);

// Lays the main window's children out by the first Layout element of the
// document whose conditions hold for its client rectangle, hides the
// windows its hide children name and repaints the main window. With `query`
// nothing moves: *query (the client rectangle to ask about) becomes the
// view area's rectangle. A layout that cannot be applied (no document, no
// Layout holds, an empty Layout, a malformed element) leaves every window
// where it is and is logged once per document.
void LayoutMainWindow(QilI* scene, RECT* query);

// Brings the scene's layout document up to date from "winlayout14.xml" in the
// user folder, else the support folder. A file whose stamp is the one read
// last is not parsed again; a user file that does not parse, or whose
// layout passes would take more work than any layout should, falls back to
// the support folder's with a message, once: the same file is not tried
// again until it changes. When none parses the document kept stays in use.
void ReadWindowLayout(QilI* scene);
