/*
 * Deletes the current layout's old panes from the last down, then appends the entry's panes in
 * order; without a current layout it does nothing.
 */
#include "legacy/layoutpresets.h"

#include "prefs/wfpreset.h"
#include "ui/vumgr.h"

void WriteLayoutPanes(ViewLayouts* c, const LayoutEntry& e) {
  if (!c->layout) return;
  while (c->layout->ValueCount() > 0) c->layout->DeleteValue(c->layout->ValueCount() - 1);
  for (const LayoutPane& p : e.panes) {
    const double placement[4] = {p.left, p.top, p.right, p.bottom};
    const double saved[4] = {p.savedLeft, p.savedTop, p.savedRight, p.savedBottom};
    ViewLayouts::AppendPane(c, p.kind, placement, saved);
  }
}
