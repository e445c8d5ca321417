/*
 * Adds a built-in pane arrangement, looked up by name in a fixed table, to the scene's layout set,
 * keeping a layout that already has that name.
 */
#include "panels/factorylayouts.h"

#include <cstring>

#include "prefs/wfpstore.h"
#include "ui/vumgr.h"

namespace {
struct FactoryPane {
  int type;
  // Two opposite corners as fractions of the area: {0, 0, 1, 1} fills it.
  double place[4];
};
struct FactoryLayout {
  const char* name;
  // Must match the panes listed, since only this many are appended.
  int count;
  FactoryPane panes[4];
};
// Pane types: 0 camera, 1 top, 5 front, 11 graph editor, 13 perspective,
// 17 phase view, 18 solver output.
const FactoryLayout kFactoryLayouts[] = {
    {"Camera", 1, {{0, {0, 0, 1, 1}}}},
    {"Perspective", 1, {{13, {0, 0, 1, 1}}}},
    {"Graph Editor", 1, {{11, {0, 0, 1, 1}}}},
    {"Solver Output", 1, {{18, {0, 0, 1, 1}}}},
    {"Phase Editor", 1, {{17, {0, 0, 1, 1}}}},
    {"Constrained Pts", 2, {{0, {0, 0, 0.5, 1}}, {13, {0.5, 0, 1, 1}}}},
    {"Quad", 4, {{0, {0, 0, 0.5, 0.5}}, {13, {0.5, 0, 1, 0.5}}, {1, {0, 0.5, 0.5, 1}}, {5, {0.5, 0.5, 1, 1}}}},
};
}  // namespace

bool AddFactoryLayout(const char* name) {
  if (!TheWFPStore || !name) return false;
  const FactoryLayout* found = nullptr;
  for (const FactoryLayout& l : kFactoryLayouts)
    if (std::strcmp(l.name, name) == 0) found = &l;
  ViewLayouts c;
  ViewLayouts::Open(&c);
  // Tested before the lock, so a name already present succeeds in a locked set too.
  if (c.set && ViewLayouts::FindLayout(&c, name) >= 0) return true;
  if (!found || (c.set && c.set->IsLocked())) return false;
  // A new scene may have no layout set yet: it is made here too.
  TheWFPStore->noUndo++;
  ViewLayouts::Open(&c);
  if (c.set && !c.set->IsLocked()) {
    ViewLayouts::AddLayout(&c, name);
    for (int i = 0; i < found->count; ++i)
      ViewLayouts::AppendPane(&c, found->panes[i].type, found->panes[i].place, found->panes[i].place);
  }
  // Pairs with the increment above; no return may come between them.
  TheWFPStore->noUndo--;
  return c.set != nullptr;
}
