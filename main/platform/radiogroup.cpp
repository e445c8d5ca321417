// Radio groups as the keyboard meets them: a group is one Tab stop, at its
// chosen radio button, and the arrows move the choice within it. A group is
// a run of sibling radio buttons (those answering DLGC_RADIOBUTTON), native
// or drawn, that a WS_GROUP member or any other control begins.
#include "platform/view_pvt.h"

#include <vector>

#include "platform/controls.h"
#include "platform/window.h"

namespace {

bool IsRadio(HWND w) { return IsWindow(w) && (SendMessage(w, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON); }

bool CanTakeFocus(HWND w) { return (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED); }

std::vector<HWND> GroupOf(HWND radio) {
  HWND first = radio;
  while (!(first->style & WS_GROUP)) {
    HWND before = GetWindow(first, GW_HWNDPREV);
    if (!IsRadio(before)) break;
    first = before;
  }
  std::vector<HWND> group{first};
  for (HWND w = GetWindow(first, GW_HWNDNEXT); IsRadio(w) && !(w->style & WS_GROUP); w = GetWindow(w, GW_HWNDNEXT))
    group.push_back(w);
  return group;
}

}  // namespace

bool IsRadioControl(HWND w) { return IsRadio(w); }

HWND RadioGroupStop(HWND radio) {
  if (!IsRadio(radio)) return nullptr;
  const std::vector<HWND> group = GroupOf(radio);
  bool anyStop = false;
  for (HWND w : group) anyStop = anyStop || (w->style & WS_TABSTOP);
  if (!anyStop) return nullptr;  // a group the template keeps out of the Tab order
  HWND first = nullptr;
  for (HWND w : group) {
    if (!CanTakeFocus(w)) continue;
    if (SendMessage(w, BM_GETCHECK, 0, 0) == BST_CHECKED) return w;
    if (!first) first = w;
  }
  return first;
}

bool IsTabStopWindow(HWND w) { return IsRadio(w) ? RadioGroupStop(w) == w : (w->style & WS_TABSTOP) != 0; }

bool MoveRadioChoice(HWND radio, bool back) {
  if (!IsRadio(radio)) return false;
  const std::vector<HWND> group = GroupOf(radio);
  const int n = static_cast<int>(group.size());
  int at = 0;
  while (at < n && group[static_cast<size_t>(at)] != radio) ++at;
  for (int step = 1; step < n; ++step) {
    HWND next = group[static_cast<size_t>(((back ? at - step : at + step) % n + n) % n)];
    if (!CanTakeFocus(next)) continue;
    SetFocus(next);
    // As a click: an automatic radio takes the check, and the owner hears it.
    SendMessage(next, BM_CLICK, 0, 0);
    // An owner may refuse the choice (a question cancelled) and check the
    // old radio again: the keyboard goes back with it, so Tab and a reader
    // stay on what is current.
    if (IsWindow(next) && GetFocus() == next && SendMessage(next, BM_GETCHECK, 0, 0) != BST_CHECKED) {
      HWND stop = RadioGroupStop(next);
      if (stop && stop != next && SendMessage(stop, BM_GETCHECK, 0, 0) == BST_CHECKED) SetFocus(stop);
    }
    return true;
  }
  return true;  // alone in its group: the arrow stays with it
}
